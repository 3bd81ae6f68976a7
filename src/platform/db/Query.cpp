/*
 * Query runs one statement through a Statement, keeps every result row in memory, and serves the
 * values to its Field objects as their FieldOwner. Prepare checks for a database and a
 * transaction, starts the transaction when allowed, prepares the parameter set's expanded text,
 * and rebuilds the field list only when that text changed. ExecQuery then binds the positional
 * parameters, fetches all rows and positions on the first. Results cannot be changed through the
 * fields.
 */
#include "platform/db/Query.h"

#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/Transaction.h"
#include "platform/rtl/Text.h"

namespace db {

namespace {
// Shared Null, returned by reference when there is no current row or the row is shorter than the
// field's index.
const rtl::Variant kNull;
}

Query::Query(Database* db, Transaction* tr) : db_(db), tr_(tr) {}

Query::~Query() = default;

// The Statement was built for the previous database, so it is dropped and Prepare creates a new
// one for db_.
void Query::SetDatabase(Database* db) {
  if (db == db_) return;
  Close();
  db_ = db;
  stmt_.reset();
}

void Query::SetSQL(std::string sql) {
  // The owner name is passed each time, so errors raised by the parameter set carry this query's
  // current name.
  params_.SetOwner(Name);
  params_.SetSQL(std::move(sql));
}

void Query::Prepare() {
  if (!db_) throw DbError(Name + ": query has no database");
  if (!tr_) throw DbError(Name + ": query has no transaction");
  Close();
  if (!tr_->InTransaction()) {
    if (!AutoStartTransaction) throw DbError(Name + ": transaction is not active");
    tr_->StartTransaction();
  }
  if (!stmt_) stmt_ = std::make_unique<Statement>(*db_);
  const std::string& text = params_.Prepared();
  stmt_->Prepare(*tr_, text);
  // Fields are described again only when the prepared text changed, so a rerun of the same text
  // keeps the same Field objects.
  if (fieldsText_ != text) {
    fieldList_.clear();
    int i = 0;
    for (const ColumnInfo& c : stmt_->Columns()) {
      fields_.push_back(std::make_unique<Field>(*this, c, i++, false));
      fieldList_.push_back(fields_.back().get());
    }
    fieldsText_ = text;
  }
}

void Query::ExecQuery() {
  Prepare();
  std::vector<const rtl::Variant*> binds;
  // One pointer per "?" in prepared order, so a name used twice is bound twice.
  for (Param* p : params_.Positional()) binds.push_back(&p->Value());
  try {
    stmt_->Execute(*tr_, binds);
    std::vector<rtl::Variant> row;
    while (stmt_->Fetch(row)) rows_.push_back(std::move(row));
    // For a select this is the number of rows fetched; otherwise it is the engine's insert, update
    // and delete counts.
    rowsAffected_ = stmt_->IsSelect() ? static_cast<int64_t>(rows_.size()) : stmt_->RowsAffected();
  } catch (...) {
    stmt_->CloseCursor();
    rows_.clear();
    throw;
  }
  open_ = true;
  cur_ = 0;
  // The commit comes only after all rows were fetched into memory, so the rows remain readable
  // after it.
  if (AutoCommit && tr_->InTransaction()) tr_->Commit();
}

void Query::Close() {
  if (stmt_) stmt_->CloseCursor();
  rows_.clear();
  cur_ = 0;
  open_ = false;
}

void Query::Next() {
  // cur_ may reach rows_.size(), which is Eof, but never goes past it.
  if (cur_ < rows_.size()) ++cur_;
}

Field* Query::FindField(std::string_view name) const {
  for (Field* f : fieldList_) {
    if (rtl::SameText(f->FieldName(), name)) return f;
  }
  return nullptr;
}

Field& Query::FieldByName(std::string_view name) const {
  Field* f = FindField(name);
  if (!f) throw DbError(Name + ": Field '" + std::string(name) + "' not found");
  return *f;
}

const rtl::Variant& Query::FieldValue(const Field& f) const {
  if (!open_ || cur_ >= rows_.size()) return kNull;
  const auto& r = rows_[cur_];
  return f.Index() < static_cast<int>(r.size()) ? r[f.Index()] : kNull;
}

void Query::SetFieldValue(Field&, rtl::Variant) {
  throw DbError(Name + ": query results cannot be changed");
}

}  // namespace db
