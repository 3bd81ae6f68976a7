/*
 * Implements a navigable dataset cached in memory over one select: Open prepares the statement,
 * builds fields from its columns, fetches every row and filters them into a list of visible row
 * indexes that navigation moves over. Edits work on a copy of the current row, with orig_ and
 * assigned_ tracking old values and assigned fields; Post writes it through a set or generated
 * statement inside WriteUnit, then stores it in the cached rows. Calculated fields are filled by
 * OnCalcFields under the dsCalcFields state. Changed bumps a version and, unless controls are
 * disabled, lets detail datasets of every attached source reopen when their master's key values
 * changed.
 */
#include "platform/db/DataSet.h"

#include <algorithm>

#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/SqlText.h"
#include "platform/db/Transaction.h"
#include "platform/rtl/Text.h"

namespace db {

namespace {

// A shared Null returned by reference when there is no row or field to read.
const rtl::Variant kNull;

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  // Strictly longer: a name equal to the prefix has no field part and does not match.
  return s.size() > prefix.size() && rtl::SameText(s.substr(0, prefix.size()), prefix);
}

// Restores the dataset's state and evaluated record when a handler throws.
template <typename F>
struct Finally {
  F f;
  // Runs on normal exit and during unwinding alike.
  ~Finally() { f(); }
};
template <typename F>
Finally(F) -> Finally<F>;

}  // namespace

bool SameValue(const rtl::Variant& a, const rtl::Variant& b) {
  // Two Nulls are equal and a Null never equals a value; a comparison that throws counts as
  // different.
  if (a.IsNull() || b.IsNull()) return a.IsNull() && b.IsNull();
  try {
    return a == b;
  } catch (const std::exception&) {
    return false;
  }
}

// ---- DataSet ----

DataSet::DataSet(Database* db) {
  SetDatabase(db);
}

DataSet::~DataSet() {
  // Leaves the master's detail list, so the master's Changed never reaches a destroyed dataset.
  if (master_) {
    auto& v = master_->details_;
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
  }
  // Through SetDataSet, so their views move on to a version never shown.
  for (DataSource* s : std::vector<DataSource*>(sources_)) s->SetDataSet(nullptr);
  // Iterating a copy keeps the loop valid while SetDataSet changes sources_.
  if (db_) db_->DetachDataSet(this);
}

void DataSet::SetDatabase(Database* db) {
  // The same database keeps the cached statements.
  if (db == db_) return;
  if (active_) throw DbError(Name + ": cannot change the database of an open dataset");
  if (db_) db_->DetachDataSet(this);
  db_ = db;
  if (db_) db_->AttachDataSet(this);
  // Statements are built for one database, so the select and every cached write statement are
  // dropped.
  select_.reset();
  writes_.clear();
}

void DataSet::SetSelectSQL(std::string sql) {
  params_.SetOwner(Name);
  params_.SetSQL(std::move(sql));
}

void DataSet::SetAutoWrite(std::string table, std::string keyField,
                           std::vector<std::string> columns) {
  // Names are upper-cased and columns trimmed, so the generated statements use one spelling.
  auto_.table = rtl::AsciiUpper(table);
  auto_.key = rtl::AsciiUpper(keyField);
  auto_.columns.clear();
  for (const std::string& c : columns) auto_.columns.push_back(rtl::AsciiUpper(rtl::Trim(c)));
}

void DataSet::SetGenerator(std::string generator, std::string keyField) {
  generator_ = std::move(generator);
  generatorKey_ = std::move(keyField);
}

void DataSet::SetDataSource(DataSource* master) {
  // Moves this dataset between the masters' detail lists; it is not reopened here.
  if (master_ == master) return;
  if (master_) {
    auto& v = master_->details_;
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
  }
  master_ = master;
  if (master_) master_->details_.push_back(this);
}

Database& DataSet::Db() const {
  if (!db_) throw DbError(Name + ": dataset has no database");
  return *db_;
}

Transaction& DataSet::ReadTr() const {
  if (!tr_) throw DbError(Name + ": dataset has no transaction");
  return *tr_;
}

void DataSet::CheckActive() const {
  if (!active_) throw DbError(Name + ": cannot perform this operation on a closed dataset");
}

DataSet::Handler& DataSet::HandlerOf(TKindDataSetEvent kind) {
  switch (kind) {
    case deBeforeOpen:
      return BeforeOpen;
    case deAfterOpen:
      return AfterOpen;
    case deBeforeClose:
      return BeforeClose;
    case deAfterClose:
      return AfterClose;
    case deBeforeInsert:
      return BeforeInsert;
    case deAfterInsert:
      return AfterInsert;
    case deBeforeEdit:
      return BeforeEdit;
    case deAfterEdit:
      return AfterEdit;
    case deBeforePost:
      return BeforePost;
    case deAfterPost:
      return AfterPost;
    case deBeforeCancel:
      return BeforeCancel;
    case deAfterCancel:
      return AfterCancel;
    case deBeforeDelete:
      return BeforeDelete;
    case deAfterDelete:
      return AfterDelete;
    case deBeforeScroll:
      return BeforeScroll;
    case deAfterScroll:
      return AfterScroll;
    case deOnNewRecord:
      return OnNewRecord;
    case deOnCalcFields:
      return OnCalcFields;
    case deBeforeRefresh:
      return BeforeRefresh;
    case deAfterRefresh:
      return AfterRefresh;
  }
  // Reached only for a value outside the enumeration.
  return BeforeOpen;
}

void DataSet::Fire(TKindDataSetEvent kind) {
  // The container's hook runs before the dataset's own handler, for every event kind.
  if (Container && Container->OnDataSetEvent) Container->OnDataSetEvent(*this, kind);
  Handler& h = HandlerOf(kind);
  if (h) h(*this);
}

// ---- fields ----

Field* DataSet::FindField(std::string_view name) const {
  for (Field* f : fieldList_) {
    // Linear, case-insensitive search; the first field in list order wins.
    if (rtl::SameText(f->FieldName(), name)) return f;
  }
  return nullptr;
}

Field& DataSet::FieldByName(std::string_view name) const {
  Field* f = FindField(name);
  if (!f) throw DbError(Name + ": Field '" + std::string(name) + "' not found");
  return *f;
}

Field& DataSet::AddCalcField(const std::string& name, FieldType type, int size) {
  // Calculated fields are added only while closed.
  if (active_) throw DbError(Name + ": cannot add a field to an open dataset");
  if (FindField(name)) throw DbError(Name + ": duplicate field name '" + name + "'");
  ColumnInfo c;
  c.name = name;
  c.type = type;
  c.size = size;
  // Kept in calcInfo_, so BuildFields adds the field again after each new statement.
  calcInfo_.push_back(c);
  auto f = std::make_unique<Field>(*this, c, static_cast<int>(fieldList_.size()), true);
  fieldList_.push_back(f.get());
  fields_.push_back(std::move(f));
  return *fieldList_.back();
}

void DataSet::BuildFields(const std::vector<ColumnInfo>& cols) {
  // Fields of the same name are kept (handlers and the UI hold them); their kind follows the
  // new statement.
  std::vector<Field*> old = fieldList_;
  std::vector<Field*> next;
  auto take = [&](const ColumnInfo& c, bool calculated) {
    Field* reuse = nullptr;
    for (Field*& f : old) {
      // A field is reused only when name and calculated-ness both match.
      if (f && rtl::SameText(f->FieldName(), c.name) && f->Calculated() == calculated) {
        reuse = f;
        // Clearing the slot keeps one old field from serving two columns.
        f = nullptr;
        break;
      }
    }
    const int index = static_cast<int>(next.size());
    if (reuse) {
      // The reused object is overwritten in place with a field for the new column, keeping only
      // the formats and flags set on it, so pointers held elsewhere stay valid.
      Field fresh(*this, c, index, calculated);
      fresh.DisplayFormat = reuse->DisplayFormat;
      fresh.EditFormat = reuse->EditFormat;
      fresh.Required = reuse->Required;
      fresh.HtmlText = reuse->HtmlText;
      *reuse = std::move(fresh);
      next.push_back(reuse);
    } else {
      auto f = std::make_unique<Field>(*this, c, index, calculated);
      next.push_back(f.get());
      // fields_ owns every Field created; old fields left out of the list are not freed here.
      fields_.push_back(std::move(f));
    }
  };
  for (ColumnInfo c : cols) {
    // A second column of the same name gets a suffix, so every field stays reachable.
    std::string base = c.name;
    // Tries NAME_1, NAME_2 and so on until no earlier field has the name: two columns ID give ID
    // and ID_1.
    for (int n = 1; std::any_of(next.begin(), next.end(),
                                [&](Field* f) { return rtl::SameText(f->FieldName(), c.name); });
         ++n) {
      c.name = base + "_" + std::to_string(n);
    }
    take(c, false);
    // With MarkNotNullRequired, a non-nullable column that has a relation becomes required;
    // columns with no relation stay optional.
    if (MarkNotNullRequired && !c.nullable && !c.relation.empty()) next.back()->Required = true;
  }
  // Data fields hold indexes 0 to dataFieldCount_ - 1 and calculated fields follow; Calc relies on
  // this order.
  dataFieldCount_ = static_cast<int>(next.size());
  for (const ColumnInfo& c : calcInfo_) take(c, true);
  fieldList_ = std::move(next);
}

void DataSet::ApplyDefaultFormats() {
  for (Field* f : fieldList_) {
    std::string fmt;
    switch (f->DataType()) {
      case FieldType::BCD:
      case FieldType::Float:
        fmt = DefaultFormats.NumericDisplayFormat;
        break;
      case FieldType::Time:
        fmt = DefaultFormats.TimeDisplayFormat;
        break;
      case FieldType::DateTime:
        fmt = DefaultFormats.DateTimeDisplayFormat;
        break;
      default:
        break;
    }
    // Every field gets a default, empty for types other than the listed ones.
    f->SetDefaultDisplayFormat(fmt);
  }
}

const DataSet::Row* DataSet::CurrentRow() const {
  // A row under evaluation (calc or filter) wins over the edit buffer, which wins over the cursor
  // row.
  if (evalRow_) return evalRow_;
  if (state_ == dsEdit || state_ == dsInsert) return &edit_;
  if (!active_ || cur_ < 0 || cur_ >= static_cast<int>(visible_.size())) return nullptr;
  return &rows_[visible_[cur_]];
}

const rtl::Variant& DataSet::FieldValue(const Field& f) const {
  const Row* r = CurrentRow();
  // Null when there is no current row or the row is narrower than the field's index.
  if (!r || f.Index() >= static_cast<int>(r->size())) return kNull;
  return (*r)[f.Index()];
}

const rtl::Variant& DataSet::FieldOldValue(const Field& f) const {
  // While editing, old values are the copy taken by Edit; an inserted record has none.
  if (state_ == dsEdit)
    return f.Index() < static_cast<int>(orig_.size()) ? orig_[f.Index()] : kNull;
  if (state_ == dsInsert) return kNull;
  return FieldValue(f);
}

void DataSet::SetFieldValue(Field& f, rtl::Variant v) {
  // Inside OnCalcFields only calculated fields may be written, into the row being calculated.
  if (state_ == dsCalcFields) {
    if (!f.Calculated()) throw DbError(Name + ": only calculated fields can be set here");
    (*calcRow_)[f.Index()] = std::move(v);
    return;
  }
  if (state_ != dsEdit && state_ != dsInsert) {
    throw DbError(Name + ": dataset not in edit or insert mode");
  }
  edit_[f.Index()] = std::move(v);
  // Marks the field assigned, so a generated insert or update includes it.
  assigned_[f.Index()] = 1;
  modified_ = true;
  ++version_;
  // Only a data field triggers a recalculation, so writing a calculated field never runs
  // OnCalcFields again.
  if (!f.Calculated()) Calc(edit_);
}

void DataSet::Calc(Row& row) {
  // No calculated fields: nothing to do.
  if (static_cast<int>(fieldList_.size()) == dataFieldCount_) return;
  const TDataSetState saved = state_;
  const Row* savedEval = evalRow_;
  Row* savedCalc = calcRow_;
  // The guard restores state, evaluated row and calc row even if the handler throws, so the
  // dataset is never left in dsCalcFields.
  Finally restore{[&] {
    state_ = saved;
    evalRow_ = savedEval;
    calcRow_ = savedCalc;
  }};
  // Calculated slots are cleared first, so every value comes from this run of the handler.
  for (size_t i = dataFieldCount_; i < row.size(); ++i) row[i] = rtl::Variant();
  state_ = dsCalcFields;
  evalRow_ = &row;
  calcRow_ = &row;
  Fire(deOnCalcFields);
}

// ---- open, close ----

void DataSet::Prepare() {
  Database& db = Db();
  Transaction& tr = ReadTr();
  if (!select_ || &db != db_) select_ = std::make_unique<Statement>(db);
  const std::string& text = params_.Prepared();
  // Already prepared for this text, with fields built from it: nothing to do.
  if (select_->PreparedFor(text) && fieldsText_ == text) return;
  if (!tr.InTransaction()) tr.StartTransaction();
  select_->Prepare(tr, text);
  // Fields are rebuilt only for a new text, so preparing the same text again keeps them and their
  // settings.
  if (fieldsText_ != text) {
    BuildFields(select_->Columns());
    fieldsText_ = text;
  }
}

std::vector<rtl::Variant> DataSet::MasterValues() const {
  std::vector<rtl::Variant> out;
  DataSet* m = master_ ? master_->GetDataSet() : nullptr;
  if (!m) return out;
  for (Param* p : const_cast<ParamSet&>(params_).Params()) {
    // One value per parameter named like a master field; Null while the master is closed.
    if (Field* f = m->FindField(p->Name())) out.push_back(m->active_ ? f->Value() : rtl::Variant());
  }
  return out;
}

void DataSet::ApplyMasterParams() {
  DataSet* m = master_ ? master_->GetDataSet() : nullptr;
  if (!m) return;
  for (Param* p : params_.Params()) {
    if (Field* f = m->FindField(p->Name())) p->SetValue(m->active_ ? f->Value() : rtl::Variant());
  }
  // Kept so MasterChanged can tell whether the master's key values really changed.
  masterValues_ = MasterValues();
}

void DataSet::RunSelect() {
  Prepare();
  Transaction& tr = ReadTr();
  if (!tr.InTransaction()) tr.StartTransaction();
  std::vector<const rtl::Variant*> binds;
  for (Param* p : params_.Positional()) binds.push_back(&p->Value());
  // On a failure the partial fetch is dropped and the cursor closed.
  rows_.clear();
  try {
    select_->Execute(tr, binds);
    const size_t width = fieldList_.size();
    // Each row is as wide as the field list; Fetch fills it and Calc fills its calculated slots.
    Row row(width);
    while (select_->Fetch(row)) {
      rows_.push_back(std::move(row));
      Calc(rows_.back());
      // The moved-from row gets a clean width before the next fetch.
      row.assign(width, rtl::Variant());
    }
  } catch (...) {
    select_->CloseCursor();
    rows_.clear();
    throw;
  }
}

void DataSet::Open() {
  if (active_) return;
  // Master parameters are set before BeforeOpen, so its handlers see them.
  ApplyMasterParams();
  Fire(deBeforeOpen);
  Prepare();
  ApplyDefaultFormats();
  RunSelect();
  active_ = true;
  state_ = dsBrowse;
  modified_ = false;
  // rowSet_ numbers the row sets; ReopenLocate keeps the number so the reopen counts as the same
  // rows.
  if (!keepRowSet_) ++rowSet_;
  RebuildVisible();
  cur_ = visible_.empty() ? -1 : 0;
  bof_ = true;
  eof_ = visible_.empty();
  Changed(true);
  Fire(deAfterOpen);
  // An AfterOpen handler may have closed the dataset again; AfterScroll fires only when a current
  // row exists.
  if (active_ && !IsEmpty()) Fire(deAfterScroll);
}

void DataSet::Close() {
  if (!active_) return;
  Fire(deBeforeClose);
  // An open edit is dropped, not posted.
  Discard();
  rows_.clear();
  visible_.clear();
  active_ = false;
  state_ = dsInactive;
  cur_ = -1;
  eof_ = bof_ = true;
  Fire(deAfterClose);
  // Details hear of the change after AfterClose and close in turn.
  Changed(true);
}

// ---- navigation ----

bool DataSet::IsEmpty() const {
  // A pending insert counts as a record even when no stored row is visible.
  return !active_ || (visible_.empty() && state_ != dsInsert);
}

int DataSet::RecordCount() const {
  return active_ ? static_cast<int>(visible_.size()) : 0;
}

void DataSet::First() {
  CheckActive();
  // Each move first posts a modified edit or cancels an unmodified one.
  CheckBrowseMode();
  Fire(deBeforeScroll);
  cur_ = visible_.empty() ? -1 : 0;
  bof_ = true;
  eof_ = visible_.empty();
  Changed(true);
  Fire(deAfterScroll);
}

void DataSet::Last() {
  CheckActive();
  CheckBrowseMode();
  Fire(deBeforeScroll);
  // -1 on an empty set.
  cur_ = static_cast<int>(visible_.size()) - 1;
  eof_ = true;
  bof_ = visible_.empty();
  Changed(true);
  Fire(deAfterScroll);
}

void DataSet::Next() {
  CheckActive();
  CheckBrowseMode();
  // Past the end Next does nothing; the first Next from the last row only sets eof_.
  if (eof_) return;
  Fire(deBeforeScroll);
  if (cur_ + 1 < static_cast<int>(visible_.size())) {
    ++cur_;
    bof_ = false;
  } else {
    eof_ = true;
  }
  Changed(true);
  Fire(deAfterScroll);
}

void DataSet::Prior() {
  CheckActive();
  CheckBrowseMode();
  // From the first row Prior only sets bof_.
  if (bof_) return;
  Fire(deBeforeScroll);
  if (cur_ > 0) {
    --cur_;
    eof_ = false;
  } else {
    bof_ = true;
  }
  Changed(true);
  Fire(deAfterScroll);
}

void DataSet::MoveTo(int row) {
  CheckActive();
  if (row < 0 || row >= static_cast<int>(visible_.size())) {
    throw DbError(Name + ": no row " + std::to_string(row));
  }
  // Leaving an edit may post a new record and shift the rows: follow the record, not the index.
  const int record = visible_[row];
  CheckBrowseMode();
  auto it = std::find(visible_.begin(), visible_.end(), record);
  // Posting removed the record from view: the cursor stays where posting left it.
  if (it == visible_.end()) return;
  const int target = static_cast<int>(it - visible_.begin());
  if (target == cur_) return;
  Fire(deBeforeScroll);
  cur_ = target;
  bof_ = eof_ = false;
  Changed(true);
  Fire(deAfterScroll);
}

const rtl::Variant& DataSet::RowValue(int row, const Field& f) const {
  if (!active_ || row < 0 || row >= static_cast<int>(visible_.size())) return kNull;
  // The row being edited shows its edit buffer, so grids see values not yet posted.
  const Row& r = state_ == dsEdit && row == cur_ ? edit_ : rows_[visible_[row]];
  return f.Index() < static_cast<int>(r.size()) ? r[f.Index()] : kNull;
}

std::vector<Field*> DataSet::KeyFields(std::string_view names) const {
  std::vector<Field*> keys;
  // <= so the name after the last ';' is read too: "ID; NAME" gives two fields, "" none, and an
  // unknown name throws.
  for (size_t start = 0; start <= names.size();) {
    size_t semi = names.find(';', start);
    if (semi == std::string_view::npos) semi = names.size();
    std::string name = rtl::Trim(names.substr(start, semi - start));
    if (!name.empty()) keys.push_back(&FieldByName(name));
    start = semi + 1;
  }
  return keys;
}

bool DataSet::Locate(std::string_view keyFields, const std::vector<rtl::Variant>& values,
                     int options) {
  CheckActive();
  CheckBrowseMode();
  const std::vector<Field*> keys = KeyFields(keyFields);
  if (keys.size() != values.size()) throw DbError(Name + ": Locate needs one value per field");
  auto matches = [&](const Row& r) {
    for (size_t k = 0; k < keys.size(); ++k) {
      const rtl::Variant& a = r[keys[k]->Index()];
      const rtl::Variant& b = values[k];
      // Null matches only Null.
      if (a.IsNull() || b.IsNull()) {
        if (a.IsNull() != b.IsNull()) return false;
        continue;
      }
      const bool text = a.Type() == rtl::VarType::Text || b.Type() == rtl::VarType::Text;
      // With options, text compares with ASCII-only upper-casing, and a partial key means the row
      // value starts with the given one.
      if (text && (options & (loCaseInsensitive | loPartialKey))) {
        std::string x = a.AsString(), y = b.AsString();
        if (options & loCaseInsensitive) {
          x = rtl::AsciiUpper(x);
          y = rtl::AsciiUpper(y);
        }
        // rfind(y, 0) tests a prefix: with both options "Milk 2.5" matches "MILK".
        if (options & loPartialKey ? x.rfind(y, 0) != 0 : x != y) return false;
        continue;
      }
      // Otherwise values must be equal; a text against another type falls back to their string
      // forms, so 12 matches "12".
      if (!SameValue(a, b)) {
        if (!text) return false;
        try {
          if (a.AsString() != b.AsString()) return false;
        } catch (const std::exception&) {
          return false;
        }
      }
    }
    return true;
  };
  // Only visible rows, first to last; the first match becomes current, and no match leaves the
  // cursor and fires nothing.
  for (size_t i = 0; i < visible_.size(); ++i) {
    if (matches(rows_[visible_[i]])) {
      Fire(deBeforeScroll);
      cur_ = static_cast<int>(i);
      eof_ = bof_ = false;
      Changed(true);
      Fire(deAfterScroll);
      return true;
    }
  }
  return false;
}

bool DataSet::ReopenLocate(std::string_view keyFields) {
  // A closed dataset is only opened; there is no row to return to.
  if (!active_) {
    Open();
    return false;
  }
  const std::vector<Field*> keys = KeyFields(keyFields);
  if (keys.empty()) throw DbError(Name + ": ReopenLocate needs a key field");
  const bool had = !IsEmpty();
  std::vector<rtl::Variant> values;
  // Key values come from the current row before closing.
  for (Field* f : keys) values.push_back(f->Value());
  // Controls and details see the end result once, as one change of the same rows.
  DisableControls();
  // The pending notification is sent once even if Open or Locate throws.
  Finally enable{[this] {
    keepRowSet_ = false;
    EnableControls();
  }};
  Close();
  keepRowSet_ = true;
  Open();
  keepRowSet_ = false;
  // A set that was empty before has nothing to find again.
  return had && Locate(keyFields, values);
}

// ---- filter ----

void DataSet::RebuildVisible() {
  visible_.clear();
  visible_.reserve(rows_.size());
  // A filter needs both the flag and a handler; otherwise every row is visible.
  const bool filter = filtered_ && OnFilterRecord;
  for (size_t i = 0; i < rows_.size(); ++i) {
    if (filter) {
      const TDataSetState saved = state_;
      Finally restore{[&] {
        state_ = saved;
        evalRow_ = nullptr;
      }};
      // The handler reads the tested row through FieldValue while in dsFilter.
      state_ = dsFilter;
      evalRow_ = &rows_[i];
      // continue still restores state through the guard's destructor.
      if (!OnFilterRecord(*this)) continue;
    }
    visible_.push_back(static_cast<int>(i));
  }
}

void DataSet::SetFiltered(bool on) {
  if (!active_) {
    // While closed only the flag changes; it applies at the next Open.
    filtered_ = on;
    return;
  }
  CheckBrowseMode();
  filtered_ = on;
  // A new filter is a new row set, and the cursor returns to the first visible row.
  ++rowSet_;
  RebuildVisible();
  cur_ = visible_.empty() ? -1 : 0;
  bof_ = true;
  eof_ = visible_.empty();
  Changed(true);
}

// ---- change notification, master/detail ----

void DataSet::Changed(bool recordMoved) {
  // Every change bumps version_; only record moves reach the details.
  ++version_;
  if (!recordMoved) return;
  if (controlsDisabled_ > 0) {
    // While controls are disabled, notifications fold into one sent by the last EnableControls.
    pendingNotify_ = true;
    return;
  }
  for (DataSource* s : std::vector<DataSource*>(sources_)) {
    // Copies, as a detail's reopen may change these lists.
    for (DataSet* d : std::vector<DataSet*>(s->details_)) d->MasterChanged();
  }
}

void DataSet::EnableControls() {
  // The counter never goes below zero, so nested pairs balance.
  if (controlsDisabled_ > 0) --controlsDisabled_;
  if (controlsDisabled_ == 0 && pendingNotify_) {
    pendingNotify_ = false;
    Changed(true);
  }
}

void DataSet::MasterChanged() {
  DataSet* m = master_ ? master_->GetDataSet() : nullptr;
  if (!m) return;
  if (!m->Active()) {
    Close();
    return;
  }
  if (!active_) return;
  std::vector<rtl::Variant> now = MasterValues();
  // Only a difference from the values the detail opened with reopens it.
  bool same = now.size() == masterValues_.size();
  for (size_t i = 0; same && i < now.size(); ++i) same = SameValue(now[i], masterValues_[i]);
  if (same) return;
  Close();
  Open();
}

// ---- editing ----

void DataSet::Discard() {
  if (state_ == dsInsert) {
    // A dropped insert returns the cursor to its earlier row, clamped in case rows went away.
    cur_ = std::min(prevCur_, static_cast<int>(visible_.size()) - 1);
  }
  if (state_ == dsEdit || state_ == dsInsert) state_ = dsBrowse;
  edit_.clear();
  orig_.clear();
  assigned_.clear();
  modified_ = false;
}

void DataSet::DoInsert(bool append) {
  CheckActive();
  CheckBrowseMode();
  Fire(deBeforeInsert);
  Fire(deBeforeScroll);
  prevCur_ = cur_;
  // Append, or Insert with no current row, places the record at the end, otherwise at the cursor;
  // Post uses this position.
  insertPos_ = append || cur_ < 0 ? static_cast<int>(visible_.size()) : cur_;
  edit_.assign(fieldList_.size(), rtl::Variant());
  orig_.clear();
  assigned_.assign(fieldList_.size(), 0);
  state_ = dsInsert;
  eof_ = bof_ = false;
  try {
    // A configured generator fills the key field before OnNewRecord runs.
    if (!generator_.empty()) {
      const int64_t key = Db().Gen_Id(generator_);
      FieldByName(generatorKey_).SetValue(rtl::Variant(key));
    }
    Calc(edit_);
    Fire(deOnNewRecord);
  } catch (...) {
    // A failure leaves no half-made record: the insert is dropped and views are told.
    Discard();
    eof_ = visible_.empty();
    bof_ = true;
    Changed(true);
    throw;
  }
  // Values set by the generator or OnNewRecord do not count as modified, so an untouched new
  // record is cancelled, not posted, on leaving.
  modified_ = false;
  Changed(true);
  Fire(deAfterInsert);
  Fire(deAfterScroll);
}

void DataSet::Append() {
  DoInsert(true);
}
void DataSet::Insert() {
  DoInsert(false);
}

void DataSet::Edit() {
  CheckActive();
  if (state_ == dsEdit || state_ == dsInsert) return;
  // Edit on an empty set starts an insert.
  if (visible_.empty()) {
    Insert();
    return;
  }
  Fire(deBeforeEdit);
  // Edits work on a copy; orig_ keeps the values compared by updates and bound as OLD_ parameters.
  edit_ = rows_[visible_[cur_]];
  orig_ = edit_;
  assigned_.assign(fieldList_.size(), 0);
  modified_ = false;
  state_ = dsEdit;
  // Only the version moves: the current record did not change, so details are not told.
  Changed(false);
  Fire(deAfterEdit);
}

void DataSet::CheckBrowseMode() {
  if (state_ != dsEdit && state_ != dsInsert) return;
  if (modified_) {
    Post();
  } else {
    Cancel();
  }
}

void DataSet::Cancel() {
  if (state_ != dsEdit && state_ != dsInsert) return;
  Fire(deBeforeCancel);
  Discard();
  eof_ = visible_.empty();
  bof_ = cur_ <= 0;
  Changed(true);
  Fire(deAfterCancel);
}

void DataSet::Post() {
  CheckActive();
  if (state_ != dsEdit && state_ != dsInsert) return;
  Fire(deBeforePost);
  if (state_ != dsEdit && state_ != dsInsert) return;  // a handler ended the edit
  // Required data fields must be non-Null before anything is written.
  for (Field* f : fieldList_) {
    if (f->Required && !f->Calculated() && edit_[f->Index()].IsNull()) {
      throw DbError(Name + ": Field '" + f->FieldName() + "' must have a value");
    }
  }
  const bool inserting = state_ == dsInsert;
  // The database write comes before the cached rows change, so a failed write leaves the edit
  // open.
  WriteUnit([&] { return WriteRecord(inserting); });
  if (inserting) {
    rows_.push_back(std::move(edit_));
    // Clamped, as rows may have left the view since Insert.
    insertPos_ = std::min(insertPos_, static_cast<int>(visible_.size()));
    visible_.insert(visible_.begin() + insertPos_, static_cast<int>(rows_.size()) - 1);
    cur_ = insertPos_;
  } else {
    rows_[visible_[cur_]] = std::move(edit_);
  }
  edit_.clear();
  orig_.clear();
  assigned_.clear();
  modified_ = false;
  state_ = dsBrowse;
  eof_ = bof_ = false;
  // Calculated fields are recomputed on the stored row.
  Calc(rows_[visible_[cur_]]);
  // The re-read may also remove the row from view.
  if (RefreshAfterPost && !RefreshSQL.empty()) RefreshRow();
  Changed(true);
  Fire(deAfterPost);
}

void DataSet::Delete() {
  CheckActive();
  if (state_ == dsInsert) {
    // Deleting an unposted insert only cancels it; nothing is written.
    Cancel();
    return;
  }
  if (state_ == dsEdit) Discard();
  if (visible_.empty()) throw DbError(Name + ": cannot perform this operation on an empty dataset");
  Fire(deBeforeDelete);
  Fire(deBeforeScroll);
  std::string sql = DeleteSQL;
  if (sql.empty() && !auto_.table.empty()) {
    // Binds OLD_ of the key, which in browse state is the current row's value.
    sql = "delete from " + auto_.table + " where " + auto_.key + " = :OLD_" + auto_.key;
  }
  if (sql.empty()) throw DbError(Name + ": dataset has no delete statement");
  WriteUnit([&] {
    RunWrite(sql, false, nullptr);
    return true;
  });
  // The row leaves visible_ only; rows_ keeps it, so indexes in visible_ stay valid.
  visible_.erase(visible_.begin() + cur_);
  // The cursor keeps its index and steps back at the end: deleting row 2 of 3 leaves it on row 1.
  if (cur_ >= static_cast<int>(visible_.size())) cur_ = static_cast<int>(visible_.size()) - 1;
  eof_ = visible_.empty();
  bof_ = cur_ <= 0;
  Changed(true);
  Fire(deAfterDelete);
  Fire(deAfterScroll);
}

// ---- writing ----

void DataSet::WriteUnit(const std::function<bool()>& write) {
  Transaction* utr = UpdateTransaction();
  // Whether the update transaction already held work before this write.
  const bool wasActive = utr && utr->InTransaction();
  bool savepoint = false;
  auto run = [this, utr](const char* sql) {
    Statement& st = WriteStatement(sql);
    st.Prepare(*utr, sql);
    st.Execute(*utr, {});
  };
  bool wrote = false;
  try {
    // A statement undoes itself when it fails; only what follows it needs the savepoint, and
    // only work of others already in the transaction needs one at all.
    if (BeforeCommit && wasActive) {
      run("SAVEPOINT DATASET_WRITE");
      savepoint = true;
    }
    // false means nothing to write: BeforeCommit and the commit are skipped.
    wrote = write();
    if (!wrote) return;
    // BeforeCommit runs inside the unit, so its failure undoes the write too.
    if (BeforeCommit) BeforeCommit(*this);
  } catch (...) {
    try {
      // Without a savepoint, a written unit rolls back the whole transaction, which then held only
      // this write.
      if (savepoint)
        run("ROLLBACK TO SAVEPOINT DATASET_WRITE");
      else if (wrote && utr->InTransaction())
        utr->Rollback();
    } catch (...) {
      // The first error is the one to report; a transaction that cannot even roll back
      // belongs to a lost connection, whose work is gone anyway.
    }
    throw;
  }
  if (savepoint) run("RELEASE SAVEPOINT DATASET_WRITE");
  // AutoCommit commits everything the update transaction holds.
  if (AutoCommit && utr->InTransaction()) utr->Commit();
}

Statement& DataSet::WriteStatement(const std::string& text) {
  auto it = writes_.find(text);
  if (it != writes_.end()) return *it->second;
  // Keyed by statement text; past 32 texts the cache starts over.
  if (writes_.size() >= 32) writes_.clear();
  auto& slot = writes_[text];
  slot = std::make_unique<Statement>(Db());
  return *slot;
}

rtl::Variant DataSet::ResolveParam(const std::string& name, bool forRefresh) const {
  // OLD_ and NEW_ bind the old and current value of the named field; an unknown field falls
  // through with the full name.
  for (const char* prefix : {"OLD_", "NEW_"}) {
    if (StartsWithNoCase(name, prefix)) {
      if (Field* f = FindField(std::string_view(name).substr(4))) {
        return prefix[0] == 'O' ? FieldOldValue(*f) : f->Value();
      }
    }
  }
  if (forRefresh) {
    // A refresh re-reads the row under the dataset's own conditions.
    if (Param* p = const_cast<ParamSet&>(params_).Find(name); p && !p->IsMacro()) return p->Value();
  }
  // Otherwise fields first, then parameters that are not macros, then the master's current fields.
  if (Field* f = FindField(name)) return f->Value();
  if (Param* p = const_cast<ParamSet&>(params_).Find(name); p && !p->IsMacro()) return p->Value();
  if (DataSet* m = master_ ? master_->GetDataSet() : nullptr) {
    if (Field* f = m->FindField(name)) return f->Value();
  }
  throw DbError(Name + ": no field or parameter for \"" + name + "\"");
}

void DataSet::RunWrite(const std::string& sql, bool forRefresh,
                       std::vector<rtl::Variant>* refreshed) {
  const sqltext::Parsed parsed = sqltext::ParseParams(params_.ExpandOther(sql));
  std::vector<rtl::Variant> values;
  values.reserve(parsed.params.size());
  // Each :name is resolved in the order ParseParams lists them and bound by position.
  for (const std::string& n : parsed.params) values.push_back(ResolveParam(n, forRefresh));
  std::vector<const rtl::Variant*> binds;
  for (const rtl::Variant& v : values) binds.push_back(&v);
  Transaction* utr = UpdateTransaction();
  Transaction* tr = utr;
  // A refresh with no update in progress reads through the read transaction.
  if (forRefresh && !(utr && utr->InTransaction())) tr = &ReadTr();
  if (!tr) throw DbError(Name + ": dataset has no transaction");
  if (!tr->InTransaction()) tr->StartTransaction();
  Statement& st = WriteStatement(parsed.text);
  st.Prepare(*tr, parsed.text);
  st.Execute(*tr, binds);
  if (refreshed) {
    refreshed->clear();
    std::vector<rtl::Variant> row;
    // Only the first row is kept; no row leaves refreshed empty.
    if (st.Fetch(row)) *refreshed = std::move(row);
    st.CloseCursor();
  }
}

bool DataSet::WriteRecord(bool inserting) {
  std::string sql = inserting ? InsertSQL : UpdateSQL;
  if (sql.empty() && !auto_.table.empty()) {
    std::string cols, vals, sets;
    for (const std::string& c : auto_.columns) {
      Field* f = FindField(c);
      // Only assigned data columns of the list go into the statement.
      if (!f || f->Calculated() || !assigned_[f->Index()]) continue;
      if (inserting) {
        cols += (cols.empty() ? "" : ", ") + c;
        // Columns CODE and NAME give "insert into T (CODE, NAME) values (:CODE, :NAME)".
        vals += (vals.empty() ? ":" : ", :") + c;
      } else if (!SameValue(edit_[f->Index()], orig_[f->Index()])) {
        sets += (sets.empty() ? "" : ", ") + c + " = :" + c;
      }
    }
    if (inserting) {
      if (cols.empty()) throw DbError(Name + ": nothing to insert");
      sql = "insert into " + auto_.table + " (" + cols + ") values (" + vals + ")";
    } else {
      if (sets.empty()) return false;  // nothing changed: nothing to write
      sql =
          "update " + auto_.table + " set " + sets + " where " + auto_.key + " = :OLD_" + auto_.key;
    }
  }
  if (sql.empty()) {
    throw DbError(Name + ": dataset has no " + (inserting ? "insert" : "update") + " statement");
  }
  RunWrite(sql, false, nullptr);
  return true;
}

void DataSet::RefreshRow() {
  Fire(deBeforeRefresh);
  if (!active_ || visible_.empty() || cur_ < 0) return;
  std::vector<rtl::Variant> got;
  std::string sql = RefreshSQL;
  RunWrite(sql, true, &got);
  // Parsed again to find the cached statement and name its result columns.
  const sqltext::Parsed parsed = sqltext::ParseParams(params_.ExpandOther(sql));
  if (got.empty()) {
    // The row no longer meets the dataset's conditions: it leaves the dataset as a reopen would.
    visible_.erase(visible_.begin() + cur_);
    if (cur_ >= static_cast<int>(visible_.size())) cur_ = static_cast<int>(visible_.size()) - 1;
    eof_ = visible_.empty();
    bof_ = cur_ <= 0;
  } else {
    Row& row = rows_[visible_[cur_]];
    const std::vector<ColumnInfo>& cols = WriteStatement(parsed.text).Columns();
    // Result columns match fields by name; unknown and calculated ones are ignored.
    for (size_t i = 0; i < cols.size() && i < got.size(); ++i) {
      if (Field* f = FindField(cols[i].name); f && !f->Calculated())
        row[f->Index()] = std::move(got[i]);
    }
    Calc(row);
  }
  Changed(true);
  Fire(deAfterRefresh);
}

void DataSet::Refresh() {
  CheckActive();
  CheckBrowseMode();
  // Without a RefreshSQL the whole select runs again.
  if (RefreshSQL.empty()) {
    FullRefresh();
    return;
  }
  if (visible_.empty()) return;
  RefreshRow();
}

void DataSet::FullRefresh() {
  CheckActive();
  CheckBrowseMode();
  Fire(deBeforeRefresh);
  // The cursor's index, not its record, is kept across the re-run.
  const int pos = cur_;
  ApplyMasterParams();
  try {
    RunSelect();
  } catch (...) {
    // RunSelect cleared rows_ on failure, so visible_ must go too.
    visible_.clear();
    cur_ = -1;
    eof_ = bof_ = true;
    Changed(true);
    throw;
  }
  RebuildVisible();
  // Clamped: at index 7 with 5 rows left the cursor goes to 4.
  cur_ = visible_.empty() ? -1 : std::clamp(pos, 0, static_cast<int>(visible_.size()) - 1);
  bof_ = cur_ <= 0;
  eof_ = visible_.empty();
  Changed(true);
  Fire(deAfterRefresh);
}

}  // namespace db
