#pragma once
// Dataset helpers used by every screen and the session module. Their failures go to the log;
// the callers only see the Boolean results.
#include <string>
#include <vector>

#include "platform/db/DataSet.h"
#include "platform/db/Database.h"

// Opens DB unless it is connected. Logs "Database Open" on success, or the error's message, a
// TAB and the database name on failure (which is not raised; `error` gets the message).
bool ConnectDatabase(db::TpFIBDatabase& DB, std::string* error = nullptr);

// Sets each field of Target that has a same-named field in Source (letter case ignored) to that
// value, in Source's field order, except the field named ExceptField. Assignment errors reach
// the caller.
void CopyFieldValues(db::TDataSet& Source, db::TDataSet& Target, const std::string& ExceptField,
                     bool DisableControls);

// Closes each dataset and switches its filter off. Always true.
bool CloseDataSetList(const std::vector<db::TpFIBDataSet*>& DataSets);

// Closes and opens each dataset again (with OnlyActive, only those open now). On the first
// failure: logs "ReOpen DataSet <name> <message>", closes every dataset of the list, returns
// false.
bool ReopenDataSets(const std::vector<db::TDataSet*>& DataSets, bool OnlyActive);
