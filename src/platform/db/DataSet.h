#pragma once
// A dataset: a select read whole into memory, with its fields, current record and states, and
// the insert/update/delete/refresh statements that write a posted record back. Every event is
// raised first to the container (when the dataset has one), then to the dataset's own handler.
//
// Post: before-post, required fields, the insert or update statement in the update
// transaction, auto-commit, the record stored, refresh after post (before/after-refresh),
// after-post. New record: before-insert, before-scroll, the key from the generator, new-record,
// after-insert, after-scroll. Delete: before-delete, before-scroll, the delete statement,
// auto-commit, after-delete, after-scroll. Cancel: before-cancel, changes discarded,
// after-cancel.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/db/DataSetsContainer.h"
#include "platform/db/DataSource.h"
#include "platform/db/Field.h"
#include "platform/db/Param.h"
#include "platform/db/Statement.h"

namespace db {

class Database;
class Transaction;

enum TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert, dsCalcFields, dsFilter };

enum LocateOption { loCaseInsensitive = 1, loPartialKey = 2 };

struct DisplayFormatDefaults {
  std::string NumericDisplayFormat;   // exact and floating numbers with decimals
  std::string TimeDisplayFormat;      // TIME fields
  std::string DateTimeDisplayFormat;  // TIMESTAMP fields
};

class DataSet : public FieldOwner {
 public:
  explicit DataSet(Database* db = nullptr);
  ~DataSet() override;
  DataSet(const DataSet&) = delete;
  DataSet& operator=(const DataSet&) = delete;

  std::string Name;
  Database* GetDatabase() const { return db_; }
  void SetDatabase(Database* db);
  // Reads run in the read transaction; posts and deletes in the update transaction (the read
  // one when none is set). Both start when needed.
  Transaction* ReadTransaction() const { return tr_; }
  Transaction* UpdateTransaction() const { return utr_ ? utr_ : tr_; }
  void SetTransaction(Transaction* tr) { tr_ = tr; }
  void SetUpdateTransaction(Transaction* tr) { utr_ = tr; }

  // Statements. Parameters ":name"/"?name" of the write statements take the field of that
  // name ("OLD_name": the value before the edit); the select's parameters are the dataset's.
  void SetSelectSQL(std::string sql);
  const std::string& SelectSQL() const { return params_.SQL(); }
  std::string InsertSQL;
  std::string UpdateSQL;
  std::string DeleteSQL;
  std::string RefreshSQL;
  // Without insert/update/delete statements: write `table` keyed by `keyField`, an insert
  // listing the columns set on the new record, an update the columns changed, each among
  // `columns`.
  void SetAutoWrite(std::string table, std::string keyField, std::vector<std::string> columns);
  // A new record takes its key from the generator before the new-record event.
  void SetGenerator(std::string generator, std::string keyField);
  bool AutoCommit = false;
  // Runs in the update transaction after a post's or delete's statement, before the
  // auto-commit, so that what it writes (a document's totals) commits with the record. When the
  // statement or this step fails, the work of the post or delete is undone (the transaction
  // rolled back when the post started it, else rolled back to where the post began), the error
  // is raised, and the record stays as it was: in edit, or not deleted.
  std::function<void(DataSet&)> BeforeCommit;
  bool RefreshAfterPost = false;
  // Fields of table columns declared NOT NULL become required.
  bool MarkNotNullRequired = false;
  DisplayFormatDefaults DefaultFormats;
  DataSetsContainer* Container = nullptr;
  void SetDataSource(DataSource* master);
  DataSource* GetDataSource() const { return master_; }

  // Own event handlers, called after the container.
  using Handler = std::function<void(DataSet&)>;
  Handler BeforeOpen, AfterOpen, BeforeClose, AfterClose, BeforeInsert, AfterInsert, BeforeEdit,
      AfterEdit, BeforePost, AfterPost, BeforeCancel, AfterCancel, BeforeDelete, AfterDelete,
      BeforeScroll, AfterScroll, OnNewRecord, OnCalcFields, BeforeRefresh, AfterRefresh;
  std::function<bool(DataSet&)> OnFilterRecord;

  // Parameters and macros of the select.
  const std::vector<Param*>& Params() { return params_.Params(); }
  Param& ParamByName(std::string_view name) { return params_.ByName(name); }
  Param* FindParam(std::string_view name) { return params_.Find(name); }

  // Fields: data fields in select order (names upper case), then calculated fields.
  Field& AddCalcField(const std::string& name, FieldType type = FieldType::String, int size = 0);
  const std::vector<Field*>& Fields() const { return fieldList_; }
  int FieldCount() const { return static_cast<int>(fieldList_.size()); }
  Field* FindField(std::string_view name) const;
  Field& FieldByName(std::string_view name) const;

  // Describes the select's fields without running it.
  void Prepare();
  void Open();
  void Close();
  void SetActive(bool on) { on ? Open() : Close(); }
  bool Active() const { return active_; }
  TDataSetState State() const { return state_; }
  bool Modified() const { return modified_; }

  void First();
  void Last();
  void Next();
  void Prior();
  bool Eof() const { return eof_; }
  bool Bof() const { return bof_; }
  bool IsEmpty() const;
  int RecordCount() const;
  int RecNo() const { return cur_ + 1; }
  // Makes the visible row `row` (0-based) current with the scroll events, leaving an edited
  // record first as any navigation does; nothing happens when it is current already.
  void MoveTo(int row);
  // A field's value in a visible row, for the UI binding; the row being edited shows its
  // edited values.
  const rtl::Variant& RowValue(int row, const Field& f) const;
  bool Locate(std::string_view keyFields, const std::vector<rtl::Variant>& values, int options = 0);
  bool Locate(std::string_view keyField, const rtl::Variant& value, int options = 0) {
    return Locate(keyField, std::vector<rtl::Variant>{value}, options);
  }
  // Closes, opens and goes back to the record whose key fields ("A;B" for several) hold the
  // values the current record held; stays on the first row when it is gone. A pending edit is
  // dropped as Close drops it. A closed dataset just opens. Bound lists see the same row set
  // with its changed rows, not a new one. Returns whether the record was found.
  bool ReopenLocate(std::string_view keyFields);

  void Append();
  void Insert();
  void Edit();
  void Post();
  void Cancel();
  void Delete();
  // Posts a changed record, drops an unchanged one.
  void CheckBrowseMode();
  // Re-reads the current record through the refresh statement (the whole select without one).
  void Refresh();
  // Runs the select again, keeping the position.
  void FullRefresh();

  bool Filtered() const { return filtered_; }
  void SetFiltered(bool on);

  // While disabled, details and the UI binding are not told of changes; they are told once
  // when enabled again.
  void DisableControls() {
    if (controlsDisabled_++ == 0) {
      shownVersion_ = version_;
      shownRowSet_ = rowSet_;
    }
  }
  void EnableControls();
  bool ControlsDisabled() const { return controlsDisabled_ > 0; }
  // Grows with every change of data, position or state: the UI binding compares it.
  uint64_t Version() const { return version_; }
  // The version the UI binding sees: held while controls are disabled.
  uint64_t ControlsVersion() const { return controlsDisabled_ > 0 ? shownVersion_ : version_; }
  // Moves when the rows become another set: each open (a reopen with another statement or
  // parameters, a detail following its master) and each filter change. Posts, deletes,
  // refreshes and ReopenLocate keep it.
  uint64_t RowSetVersion() const { return rowSet_; }
  uint64_t ControlsRowSetVersion() const { return controlsDisabled_ > 0 ? shownRowSet_ : rowSet_; }

  // FieldOwner
  const rtl::Variant& FieldValue(const Field& f) const override;
  const rtl::Variant& FieldOldValue(const Field& f) const override;
  void SetFieldValue(Field& f, rtl::Variant v) override;

  // Used by the database when it goes away first.
  void ForgetDatabase() { db_ = nullptr; }

 private:
  using Row = std::vector<rtl::Variant>;
  struct AutoWrite {
    std::string table, key;
    std::vector<std::string> columns;
  };

  void Fire(TKindDataSetEvent kind);
  std::vector<Field*> KeyFields(std::string_view names) const;
  Handler& HandlerOf(TKindDataSetEvent kind);
  void CheckActive() const;
  Database& Db() const;
  Transaction& ReadTr() const;
  const Row* CurrentRow() const;
  void BuildFields(const std::vector<ColumnInfo>& cols);
  void ApplyDefaultFormats();
  void ApplyMasterParams();
  void RunSelect();
  void Calc(Row& row);
  void RebuildVisible();
  void Changed(bool recordMoved);
  void MasterChanged();
  std::vector<rtl::Variant> MasterValues() const;
  void DoInsert(bool append);
  void Discard();
  Statement& WriteStatement(const std::string& text);
  // The write statement and BeforeCommit as one unit of work, then the auto-commit.
  void WriteUnit(const std::function<bool()>& write);
  void RunWrite(const std::string& sql, bool forRefresh, std::vector<rtl::Variant>* refreshed);
  bool WriteRecord(bool inserting);
  void RefreshRow();
  rtl::Variant ResolveParam(const std::string& name, bool forRefresh) const;

  Database* db_ = nullptr;
  Transaction* tr_ = nullptr;
  Transaction* utr_ = nullptr;
  DataSource* master_ = nullptr;
  std::vector<DataSource*> sources_;  // sources showing this dataset
  friend class DataSource;

  ParamSet params_;
  std::unique_ptr<Statement> select_;
  std::unordered_map<std::string, std::unique_ptr<Statement>> writes_;
  AutoWrite auto_;
  std::string generator_, generatorKey_;

  std::vector<std::unique_ptr<Field>> fields_;  // every field ever made (pointers stay valid)
  std::vector<Field*> fieldList_;               // the current ones, by index
  std::vector<ColumnInfo> calcInfo_;
  int dataFieldCount_ = 0;
  std::string fieldsText_;

  std::vector<Row> rows_;
  std::vector<int> visible_;
  int cur_ = -1;
  bool eof_ = true, bof_ = true;
  bool active_ = false;
  TDataSetState state_ = dsInactive;
  Row edit_, orig_;
  std::vector<char> assigned_;
  bool modified_ = false;
  int insertPos_ = 0, prevCur_ = -1;
  const Row* evalRow_ = nullptr;  // record being calculated or filtered
  Row* calcRow_ = nullptr;
  bool filtered_ = false;
  int controlsDisabled_ = 0;
  bool pendingNotify_ = false;
  uint64_t version_ = 0;
  uint64_t shownVersion_ = 0;
  uint64_t rowSet_ = 0;
  uint64_t shownRowSet_ = 0;
  bool keepRowSet_ = false;
  std::vector<rtl::Variant> masterValues_;
};

using TpFIBDataSet = DataSet;
using TDataSet = DataSet;

// Null equals Null; values of different kinds that do not compare are unequal.
bool SameValue(const rtl::Variant& a, const rtl::Variant& b);

}  // namespace db
