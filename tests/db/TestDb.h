#pragma once
// One scratch database per test binary, created with the embedded engine, with the small
// tables the data-layer tests need.
#include <memory>
#include <string>

#include "platform/db/Database.h"

namespace testdb {

// The database file (created on first use, removed at exit).
const std::string& Path();
// A fresh connection to it with the given connection character set.
std::unique_ptr<db::Database> Connect(const std::string& charset = "UTF8");
// A file path in the scratch folder.
std::string Temp(const std::string& name);

}  // namespace testdb
