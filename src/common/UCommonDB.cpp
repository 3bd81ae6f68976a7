/*
 * Helpers that connect a database and close, copy into or reopen datasets. Errors they catch go to
 * the log through WriteLog and come back to the caller only as a Boolean or an error text.
 * CopyFieldValues is the exception: it catches nothing.
 */
#include "common/UCommonDB.h"

#include <exception>

#include "common/Ucommon.h"
#include "platform/rtl/Text.h"

bool ConnectDatabase(db::TpFIBDatabase& DB, std::string* error) {
  if (DB.Connected()) return true;
  try {
    // Close runs before Open even though Connected() was false, so Open always starts from a
    // closed database.
    DB.Close();
    DB.Open();
    WriteLog("Database Open");
    return true;
  } catch (const std::exception& e) {
    WriteLog(std::string(e.what()) + "\t" + DB.DatabaseName);
    if (error) *error = e.what();
    return false;
  }
}

void CopyFieldValues(db::TDataSet& Source, db::TDataSet& Target, const std::string& ExceptField,
                     bool DisableControls) {
  if (DisableControls) Target.DisableControls();
  // Re-enables the controls on every way out, including when SetValue throws, and only if this
  // call disabled them.
  struct Enable {
    db::TDataSet& ds;
    bool on;
    ~Enable() {
      if (on) ds.EnableControls();
    }
  } enable{Target, DisableControls};
  const std::string except = rtl::AsciiUpper(ExceptField);
  for (db::Field* f : Source.Fields()) {
    if (rtl::AsciiUpper(f->FieldName()) == except) continue;
    db::Field* t = Target.FindField(f->FieldName());
    if (!t) continue;
    t->SetValue(f->Value());
  }
}

bool CloseDataSetList(const std::vector<db::TpFIBDataSet*>& DataSets) {
  for (db::TpFIBDataSet* ds : DataSets) {
    if (!ds) continue;
    ds->Close();
    if (ds->Filtered()) ds->SetFiltered(false);
  }
  return true;
}

bool ReopenDataSets(const std::vector<db::TDataSet*>& DataSets, bool OnlyActive) {
  for (db::TDataSet* ds : DataSets) {
    if (!ds) continue;
    if (OnlyActive && !ds->Active()) continue;
    try {
      ds->Close();
      ds->Open();
    } catch (const std::exception& e) {
      WriteLog("ReOpen DataSet " + ds->Name + " " + e.what());
      // Closes every dataset of the list, including those already reopened and those skipped as
      // inactive, so none is left refreshed while the rest are not.
      for (db::TDataSet* other : DataSets) {
        if (!other) continue;
        try {
          other->Close();
        } catch (const std::exception&) {
          // Closing the rest goes on; the first error is the one reported.
        }
      }
      return false;
    }
  }
  return true;
}
