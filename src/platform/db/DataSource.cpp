#include "platform/db/DataSource.h"

#include <algorithm>

#include "platform/db/DataSet.h"
#include "platform/db/DbError.h"

namespace db {

namespace {

void Assign(DataSet& ds, Field& f, const rtl::Variant& v) {
  // Converted first: a value the field cannot take raises before the dataset changes state.
  const rtl::Variant value = f.Convert(v);
  if (SameValue(value, f.Value())) return;
  if (ds.State() != dsEdit && ds.State() != dsInsert) ds.Edit();
  f.SetValue(value);
}

}  // namespace

DataSource::DataSource(DataSet* ds) {
  SetDataSet(ds);
}

DataSource::~DataSource() {
  SetDataSet(nullptr);
  for (DataSet* d : details_) d->master_ = nullptr;
}

void DataSource::SetDataSet(DataSet* ds) {
  if (ds_ == ds) return;
  if (ds_) {
    versionBase_ += ds_->Version() + 1;
    auto& v = ds_->sources_;
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
  } else {
    ++versionBase_;
  }
  ds_ = ds;
  ++attached_;
  found_.clear();
  if (ds_) ds_->sources_.push_back(this);
}

Field* DataSource::Find(const std::string& field) const {
  if (!ds_) return nullptr;
  const std::vector<Field*>& fields = ds_->Fields();
  for (auto it = found_.begin(); it != found_.end(); ++it) {
    if (it->first != field) continue;
    Field* f = it->second;
    // Fields made again for another statement may have moved or gone.
    if (f->Index() < static_cast<int>(fields.size()) && fields[f->Index()] == f) return f;
    f = ds_->FindField(field);
    if (f)
      it->second = f;
    else
      found_.erase(it);
    return f;
  }
  Field* f = ds_->FindField(field);
  if (f) found_.emplace_back(field, f);
  return f;
}

Field& DataSource::Writable(const std::string& field) const {
  if (!ds_) throw DbError(Name + ": data source has no dataset");
  Field* f = Find(field);
  if (!f) return ds_->FieldByName(field);  // raises "not found"
  if (f->Calculated()) {
    throw DbError(ds_->Name + ": Field '" + f->FieldName() + "' cannot be modified");
  }
  return *f;
}

uint64_t DataSource::ViewVersion() const {
  return versionBase_ + (ds_ ? ds_->ControlsVersion() : 0);
}

uint64_t DataSource::ViewRowSet() const {
  return (attached_ << 40) + (ds_ ? ds_->ControlsRowSetVersion() : 0);
}

web::DataState DataSource::ViewState() const {
  if (!ds_) return web::DataState::Inactive;
  switch (ds_->State()) {
    case dsInactive:
      return web::DataState::Inactive;
    case dsEdit:
      return web::DataState::Edit;
    case dsInsert:
      return web::DataState::Insert;
    default:
      return web::DataState::Browse;
  }
}

int DataSource::ViewRowCount() const {
  return ds_ ? ds_->RecordCount() : 0;
}

std::string DataSource::ViewRowText(int row, const std::string& field) const {
  Field* f = Find(field);
  return f ? f->DisplayTextOf(ds_->RowValue(row, *f)) : std::string();
}

int DataSource::ViewCurrentRow() const {
  // A new record is not among the rows until posted.
  if (!ds_ || !ds_->Active() || ds_->State() == dsInsert) return -1;
  return ds_->RecNo() - 1;
}

void DataSource::ViewMoveTo(int row) {
  if (!ds_) throw DbError(Name + ": data source has no dataset");
  ds_->MoveTo(row);
}

bool DataSource::ViewHasField(const std::string& field) const {
  return Find(field) != nullptr;
}

std::string DataSource::ViewFieldText(const std::string& field) const {
  Field* f = Find(field);
  return f ? f->EditText() : std::string();
}

std::optional<rtl::DateTime> DataSource::ViewFieldDate(const std::string& field) const {
  Field* f = Find(field);
  if (!f || f->IsNull()) return std::nullopt;
  if (f->IsDateTime()) return f->AsDateTime();
  try {
    return f->AsDateTime();
  } catch (const std::exception&) {
    return std::nullopt;  // a text that is no date shows as no date
  }
}

void DataSource::ViewSetFieldText(const std::string& field, const std::string& text) {
  Field& f = Writable(field);
  Assign(*ds_, f, text.empty() ? rtl::Variant() : rtl::Variant(text));
}

void DataSource::ViewSetFieldDate(const std::string& field, std::optional<rtl::DateTime> value) {
  Field& f = Writable(field);
  if (!value) {
    Assign(*ds_, f, rtl::Variant());
    return;
  }
  rtl::DateTime d = *value;
  // The picker chooses a day: a timestamp keeps its time of day.
  if (f.DataType() == FieldType::DateTime && !f.IsNull()) d.ticks = f.AsDateTime().ticks;
  Assign(*ds_, f, rtl::Variant::TimeStamp(d));
}

bool DataSource::ViewFieldIsHtml(const std::string& field) const {
  Field* f = Find(field);
  return f && f->HtmlText;
}

bool DataSource::ViewFieldReadOnly(const std::string& field) const {
  // Calculated fields are made by the dataset, never typed.
  Field* f = Find(field);
  return f && f->Calculated();
}

}  // namespace db
