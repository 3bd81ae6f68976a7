/*
 * Wraps one engine transaction on a Database: StartTransaction turns the parameter lines in
 * TRParams into a transaction parameter buffer and stores the handle the engine returns, and that
 * handle marks the transaction active until Commit, Rollback, EndOnClose or the destructor clears
 * it. SetDefaultDatabase registers the object with its Database and may change it only while no
 * handle is held. BeforeStart runs before the buffer is built, and AfterEnd runs after the handle
 * is cleared, with force set only by EndOnClose.
 */
#include "platform/db/Transaction.h"

#include <ibase.h>

#include "platform/db/Database.h"
#include "platform/rtl/Text.h"

namespace db {

namespace {

// Lines are trimmed and lower-cased before matching, so "  NoWait " gives isc_tpb_nowait, and
// blank lines are skipped. The result is the version byte followed by one item byte per line, in
// the given order and with duplicates kept, so {"read_committed", "rec_version"} gives three
// bytes.
std::string BuildTpb(const std::vector<std::string>& lines) {
  std::string tpb;
  // StartTransaction passes an empty buffer as a null pointer with length zero.
  if (lines.empty()) return tpb;  // the engine's defaults
  tpb += static_cast<char>(isc_tpb_version3);
  for (const std::string& raw : lines) {
    const std::string line = rtl::AsciiLower(rtl::Trim(raw));
    if (line.empty()) continue;
    static const struct {
      const char* name;
      char item;
    } kItems[] = {
        {"read_committed", isc_tpb_read_committed},
        {"rec_version", isc_tpb_rec_version},
        {"no_rec_version", isc_tpb_no_rec_version},
        {"nowait", isc_tpb_nowait},
        {"wait", isc_tpb_wait},
        {"read", isc_tpb_read},
        {"write", isc_tpb_write},
        {"concurrency", isc_tpb_concurrency},
        {"consistency", isc_tpb_consistency},
        {"shared", isc_tpb_shared},
        {"protected", isc_tpb_protected},
        {"exclusive", isc_tpb_exclusive},
        {"no_auto_undo", isc_tpb_no_auto_undo},
    };
    bool found = false;
    for (const auto& it : kItems) {
      if (line == it.name) {
        tpb += it.item;
        found = true;
        break;
      }
    }
    // The message quotes the line as written, before trimming.
    if (!found) throw DbError("Unknown transaction parameter \"" + raw + "\"");
  }
  return tpb;
}

}  // namespace

Transaction::Transaction(Database* db) {
  SetDefaultDatabase(db);
}

Transaction::~Transaction() {
  if (handle_) {
    ISC_STATUS_ARRAY st;
    isc_rollback_transaction(st, &handle_);
    handle_ = 0;
  }
  if (db_) db_->DetachTransaction(this);
}

void Transaction::SetDefaultDatabase(Database* db) {
  // Setting the same database again does nothing, even while active.
  if (db == db_) return;
  if (handle_) throw DbError("Cannot change the database of an active transaction");
  if (db_) db_->DetachTransaction(this);
  db_ = db;
  if (db_) db_->AttachTransaction(this);
}

void Transaction::StartTransaction() {
  if (!db_) throw DbError("Transaction " + Name + " has no database");
  if (handle_) throw DbError("Transaction " + Name + " is already active");
  db_->CheckOpen();
  if (BeforeStart) BeforeStart(*this);
  const std::string tpb = BuildTpb(TRParams);
  ISC_STATUS_ARRAY st;
  // On failure the handle is reset to zero before the status is handled, so InTransaction stays
  // false.
  if (isc_start_transaction(st, &handle_, 1, db_->Handle(), static_cast<unsigned short>(tpb.size()),
                            tpb.empty() ? nullptr : tpb.data())) {
    handle_ = 0;
    db_->RaiseStatus(st);
  }
}

void Transaction::Commit() {
  if (!handle_) throw DbError("Transaction " + Name + " is not active");
  ISC_STATUS_ARRAY st;
  if (isc_commit_transaction(st, &handle_)) db_->RaiseStatus(st);
  db_->Answered();
  handle_ = 0;
  if (AfterEnd) AfterEnd(*this, EndAction::Commit, false);
}

void Transaction::Rollback() {
  // Rolling back an inactive transaction does nothing and calls no handler.
  if (!handle_) return;
  ISC_STATUS_ARRAY st;
  if (isc_rollback_transaction(st, &handle_)) {
    DbError e = MakeError(st, db_);
    // On a lost connection the database is marked lost, and the handle is then cleared and
    // AfterEnd called as usual.
    if (!e.IsConnectionLost()) {
      db_->RaiseStatus(st);
    }
    db_->MarkLost();
  }
  handle_ = 0;
  if (AfterEnd) AfterEnd(*this, EndAction::Rollback, false);
}

void Transaction::EndOnClose() {
  if (!handle_) return;
  ISC_STATUS_ARRAY st;
  // The rollback's status is not checked.
  isc_rollback_transaction(st, &handle_);
  handle_ = 0;
  if (AfterEnd) {
    try {
      AfterEnd(*this, EndAction::Rollback, true);
    } catch (...) {
      // The connection is closing; a handler's failure changes nothing.
    }
  }
}

}  // namespace db
