#pragma once
// One prepared statement of the classic API: positional parameters in, rows of Variants out.
// Used by Query, DataSet and Database; the callers deal with names, macros and events.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/Variant.h"

namespace db {

class Database;
class Transaction;

enum class FieldType {
  Unknown,
  Smallint,
  Integer,
  Largeint,
  BCD,     // NUMERIC/DECIMAL with decimals: exact, kept with its scale
  Float,   // FLOAT, DOUBLE PRECISION
  String,  // CHAR, VARCHAR
  Date,
  Time,
  DateTime,  // TIMESTAMP
  Memo,      // BLOB SUB_TYPE TEXT
  Blob,      // other blobs
  Boolean,
};

struct ColumnInfo {
  std::string name;      // the column's alias, upper case
  std::string relation;  // table the column comes from, "" for an expression
  std::string column;    // its name in that table
  FieldType type = FieldType::Unknown;
  int size = 0;   // characters of a text column
  int scale = 0;  // decimals of an exact number
  bool nullable = true;
};

class Statement {
 public:
  explicit Statement(Database& db);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // Prepares `text` (UTF-8, parameters as "?") unless it is already prepared on the current
  // attachment.
  void Prepare(Transaction& tr, const std::string& text);
  bool PreparedFor(const std::string& text) const;
  const std::string& Text() const { return text_; }
  const std::vector<ColumnInfo>& Columns() const { return columns_; }
  size_t ParamCount() const;
  // A statement whose rows are fetched (select, selectable block) as opposed to one that runs
  // once (insert, update, an executable block or procedure with one row of outputs).
  bool IsSelect() const;

  // Binds the values in order and runs. A select opens its cursor; an executable block or
  // procedure has its one row of outputs ready for Fetch.
  void Execute(Transaction& tr, const std::vector<const rtl::Variant*>& params);
  // The next row into the first columns of `row` (grown when shorter); false at the end.
  bool Fetch(std::vector<rtl::Variant>& row);
  void CloseCursor();
  // Rows touched by the last insert, update or delete.
  int64_t RowsAffected();

 private:
  struct Impl;
  void Drop();
  rtl::Variant Read(size_t i);
  void Bind(size_t i, const rtl::Variant& v);

  Database& db_;
  std::unique_ptr<Impl> impl_;
  std::string text_;
  std::vector<ColumnInfo> columns_;
};

}  // namespace db
