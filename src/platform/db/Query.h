#pragma once
// One statement with named parameters and macros, run in a transaction of its own choosing:
// selects and selectable blocks give rows, executable blocks and procedures one row of
// outputs, other statements none. Rows are read whole when the statement runs.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/db/Field.h"
#include "platform/db/Param.h"
#include "platform/db/Statement.h"

namespace db {

class Database;
class Transaction;

class Query : public FieldOwner {
 public:
  explicit Query(Database* db = nullptr, Transaction* tr = nullptr);
  ~Query() override;
  Query(const Query&) = delete;
  Query& operator=(const Query&) = delete;

  std::string Name;
  Database* GetDatabase() const { return db_; }
  void SetDatabase(Database* db);
  Transaction* GetTransaction() const { return tr_; }
  void SetTransaction(Transaction* tr) { tr_ = tr; }
  // Start the transaction when it is not active; commit it after a successful run.
  bool AutoStartTransaction = true;
  bool AutoCommit = false;

  void SetSQL(std::string sql);
  const std::string& SQL() const { return params_.SQL(); }
  const std::vector<Param*>& Params() { return params_.Params(); }
  Param& ParamByName(std::string_view name) { return params_.ByName(name); }
  Param* FindParam(std::string_view name) { return params_.Find(name); }

  // Prepares the statement (and describes its fields) without running it.
  void Prepare();
  void ExecQuery();
  void Close();
  bool Open() const { return open_; }
  bool Eof() const { return !open_ || cur_ >= rows_.size(); }
  void Next();
  int RecordCount() const { return static_cast<int>(rows_.size()); }
  int64_t RowsAffected() const { return rowsAffected_; }

  const std::vector<Field*>& Fields() const { return fieldList_; }
  Field* FindField(std::string_view name) const;
  Field& FieldByName(std::string_view name) const;

  const rtl::Variant& FieldValue(const Field& f) const override;
  const rtl::Variant& FieldOldValue(const Field& f) const override { return FieldValue(f); }
  void SetFieldValue(Field& f, rtl::Variant v) override;

 private:
  Database* db_ = nullptr;
  Transaction* tr_ = nullptr;
  ParamSet params_;
  std::unique_ptr<Statement> stmt_;
  std::vector<std::unique_ptr<Field>> fields_;
  std::vector<Field*> fieldList_;
  std::string fieldsText_;
  std::vector<std::vector<rtl::Variant>> rows_;
  size_t cur_ = 0;
  bool open_ = false;
  int64_t rowsAffected_ = 0;
};

using TpFIBQuery = Query;

}  // namespace db
