#pragma once
// A transaction of one connection, started with its parameter lines ("read_committed",
// "rec_version", "nowait", "read", ...). Handlers may hang on its start and its end: the bill
// claim releases and retakes its row lock around the session's own write transactions.
#include <functional>
#include <string>
#include <vector>

namespace db {

class Database;

enum class EndAction { Commit, Rollback };

class Transaction {
 public:
  explicit Transaction(Database* db = nullptr);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  std::string Name;
  Database* DefaultDatabase() const { return db_; }
  void SetDefaultDatabase(Database* db);
  // Parameter lines; an unknown line makes the start fail.
  std::vector<std::string> TRParams;

  bool InTransaction() const { return handle_ != 0; }
  bool Active() const { return InTransaction(); }
  void StartTransaction();
  void Commit();
  // Never fails on a connection that is already gone: the work is lost either way.
  void Rollback();

  // Called before every start, and after every commit or rollback (force: the end was not
  // asked for by the caller, e.g. the connection closed).
  std::function<void(Transaction&)> BeforeStart;
  std::function<void(Transaction&, EndAction, bool force)> AfterEnd;

  // The engine's handle; starts nothing.
  unsigned int* Handle() { return &handle_; }
  // Ends the transaction as a connection closes (rolled back, AfterEnd with force).
  void EndOnClose();
  // Forgets the handle of a connection that was lost (no event: nothing was ended here).
  void Forget() { handle_ = 0; }

 private:
  Database* db_ = nullptr;
  unsigned int handle_ = 0;
};

using TpFIBTransaction = Transaction;

}  // namespace db
