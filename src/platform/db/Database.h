#pragma once
// One attachment to a Firebird database (SQL dialect 3) through the client library, with the
// conversion between the connection character set and UTF-8, the program's only encoding.
// Towards the connection the conversion is lossy ("?" for a character the set lacks); from it
// it is exact.
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/db/DbError.h"
#include "platform/db/Transaction.h"
#include "platform/rtl/SteadyClock.h"
#include "platform/rtl/Variant.h"

namespace db {

class DataSet;
class Statement;

class Database {
 public:
  Database();
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  std::string Name;
  // A file path opens through the embedded engine; "host:path" through a server.
  std::string DatabaseName;
  // "user_name=...", "password=...", "sql_role_name=...", "lc_ctype=..." (default WIN1251).
  std::vector<std::string> DBParams;

  // Attaches. On a lost attachment it attaches again with the same settings and keeps the
  // datasets as they are (their rows, positions and pending edits; their statements are
  // prepared again); a failed attempt leaves the connection lost.
  void Open();
  // Closes the attached datasets, rolls back active transactions, detaches. Never fails.
  void Close();
  // Attached and not known to be lost. A lost connection is found on its next use.
  bool Connected() const { return handle_ != 0 && !lost_; }
  // The attachment was lost and has not been made again: every use raises an error that
  // IsConnectionLost() recognises until Open succeeds.
  bool Lost() const { return lost_; }
  // Grows each time a call fails because the connection is lost (or was found lost).
  uint64_t LostUses() const { return lostUses_; }
  // Asks the server whether the attachment still lives; marks it lost when not.
  bool Ping();
  // When the server last answered a call on this attachment (rtl::SteadyNow; the epoch: never).
  rtl::SteadyTime LastAnswer() const { return lastAnswer_; }
  // For the layer: a call on the attachment has just succeeded.
  void Answered() { lastAnswer_ = rtl::SteadyNow(); }

  // Runs and commits one statement in the internal transaction. Reports failure only by its
  // result: it never raises and logs nothing.
  bool Execute(const std::string& sql);
  // The same with parameter values given in the order of the distinct parameter names; rolls
  // back and raises on failure.
  void ExecSQL(const std::string& sql, const std::vector<rtl::Variant>& values = {});
  // Column `column` of the first row (Null when no row); commits on success, rolls back and
  // raises on failure.
  rtl::Variant QueryValue(const std::string& sql, int column = 0);
  rtl::Variant QueryValueWithParams(const std::string& sql, const std::vector<rtl::Variant>& values,
                                    int column = 0);
  // Next value of a generator (not transactional).
  int64_t Gen_Id(const std::string& generator, int64_t step = 1);

  // Datasets working on this connection, in creation order.
  const std::vector<DataSet*>& DataSets() const { return dataSets_; }

  // Connection character set as given by lc_ctype, upper case.
  const std::string& CharSet() const { return charset_; }
  std::string ToConnection(std::string_view utf8) const;
  std::string FromConnection(std::string_view bytes) const;

  // For the layer: the engine's handle, a counter that changes with every attachment (so
  // statements prepared on an older one are prepared again), error checks.
  unsigned int* Handle() { return &handle_; }
  uint64_t Generation() const { return generation_; }
  int CharSetId() const { return charsetId_; }
  int BytesPerChar() const { return bytesPerChar_; }
  // Raises the error of a failed call; a lost connection is marked lost first.
  [[noreturn]] void RaiseStatus(const intptr_t* status);
  [[noreturn]] void Raise(DbError e);
  void CheckOpen() const;
  void MarkLost();
  void AttachDataSet(DataSet* ds);
  void DetachDataSet(DataSet* ds);
  void AttachTransaction(Transaction* tr);
  void DetachTransaction(Transaction* tr);
  Transaction& InternalTransaction() { return internalTr_; }

 private:
  Statement& Cached(const std::string& sql);
  rtl::Variant RunInternal(const std::string& sql, const std::vector<rtl::Variant>& values,
                           int column, bool cache);

  unsigned int handle_ = 0;
  bool lost_ = false;
  mutable uint64_t lostUses_ = 0;
  uint64_t generation_ = 0;
  rtl::SteadyTime lastAnswer_{};
  std::string charset_ = "WIN1251";
  std::string iconvName_;
  // Single-byte sets convert through tables built at connect time (no iconv per value).
  std::vector<std::string> decode_;            // byte -> UTF-8
  std::unordered_map<uint32_t, char> encode_;  // code point -> byte
  int charsetId_ = 0;
  int bytesPerChar_ = 1;
  std::vector<DataSet*> dataSets_;
  std::vector<Transaction*> transactions_;
  Transaction internalTr_;
  std::unordered_map<std::string, std::unique_ptr<Statement>> cache_;
};

// Builds an error from a failed call's status, its text converted from `db`'s character set
// when given.
DbError MakeError(const intptr_t* status, const Database* db);

using TpFIBDatabase = Database;

}  // namespace db
