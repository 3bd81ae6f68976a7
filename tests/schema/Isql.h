// Preparing and running statement texts through isql on a demo database.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "DemoDb.h"

namespace schema_test {

struct Column {
  std::string name;  // the output name (alias), upper case
  std::string type;  // isql's type word, e.g. "INT64", "VARYING"
  int scale = 0;
};

struct Prepared {
  bool ok = false;
  std::string output;
  std::vector<Column> columns;
};

// Prepares one statement (named parameters become "?") without running it.
Prepared Prepare(const std::string& database, const std::string& sql);

using Row = std::map<std::string, std::string>;  // upper-case column -> text ("<null>" = Null)

struct QueryResult {
  bool ok = false;
  std::string output;
  std::vector<Row> rows;
};

// Runs setup statements (if any) and then one statement, committing at the end.
QueryResult Query(const std::string& database, const std::string& sql,
                  const std::string& setup = "");

// Runs a script of statements separated by ";" and commits.
fixtures::IsqlResult Exec(const std::string& database, const std::string& script);

}  // namespace schema_test
