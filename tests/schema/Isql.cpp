/*
 * Runs isql against a database file and turns its text output into structures. Prepare turns on
 * SQLDA display and plan-only mode, so the statement is prepared but not executed, and it collects
 * each output column's name, type word and scale. Query runs the optional setup and then one
 * statement in list mode, and splits the listing into rows. Exec runs a script and commits. Each
 * ok flag needs both a zero exit status and no "Statement failed" in the output.
 */
#include "Isql.h"

#include <sstream>

#include "SqlText.h"

namespace schema_test {

namespace {

std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

// Switching the terminator to ^ keeps any semicolons inside the text as part of one statement.
std::string AsOneStatement(const std::string& sql) {
  return "SET TERM ^ ;\n" + sql + "\n^\nSET TERM ; ^\n";
}

}  // namespace

Prepared Prepare(const std::string& database, const std::string& sql) {
  Prepared p;
  auto r = fixtures::RunIsql(
      database, "SET SQLDA_DISPLAY ON;\nSET PLANONLY ON;\n" + AsOneStatement(ToPositional(sql)));
  p.output = r.output;
  p.ok = r.status == 0 && r.output.find("Statement failed") == std::string::npos;
  std::istringstream in(r.output);
  std::string line;
  bool output = false;
  while (std::getline(in, line)) {
    if (line.rfind("OUTPUT message field count", 0) == 0) {
      output = true;
      continue;
    }
    // The INPUT section lists parameters, not result columns, so its lines are skipped until
    // another OUTPUT header.
    if (line.rfind("INPUT message", 0) == 0) output = false;
    if (!output) continue;
    size_t t = line.find(": sqltype: ");
    if (t != std::string::npos && t <= 3) {
      Column c;
      std::istringstream words(line.substr(t + 11));
      std::string code;
      words >> code >> c.type;
      size_t sc = line.find("scale: ");
      // stoi reads only the leading number, so text starting "-6 " gives -6.
      if (sc != std::string::npos) c.scale = std::stoi(line.substr(sc + 7));
      p.columns.push_back(c);
      continue;
    }
    size_t a = line.find("alias: ");
    // The alias names the column added most recently; a name line before any column is ignored.
    if (a != std::string::npos && line.find("name:") != std::string::npos && !p.columns.empty())
      p.columns.back().name = Upper(Trim(line.substr(a + 7)));
  }
  return p;
}

QueryResult Query(const std::string& database, const std::string& sql, const std::string& setup) {
  QueryResult q;
  auto r = fixtures::RunIsql(
      database, setup + "\nSET LIST ON;\nSET BLOB OFF;\n" + AsOneStatement(sql) + "COMMIT;\n");
  q.output = r.output;
  q.ok = r.status == 0 && r.output.find("Statement failed") == std::string::npos;
  std::istringstream in(r.output);
  std::string line;
  Row row;
  while (std::getline(in, line)) {
    std::string t = Trim(line);
    // In list mode a blank line ends a record, so several blank lines in a row add no empty rows.
    if (t.empty()) {
      if (!row.empty()) q.rows.push_back(row);
      row.clear();
      continue;
    }
    size_t sp = t.find(' ');
    std::string name = Upper(t.substr(0, sp));
    std::string value = sp == std::string::npos ? "" : Trim(t.substr(sp));
    // A repeated name in one record keeps its first value.
    if (!row.count(name)) row[name] = value;
  }
  if (!row.empty()) q.rows.push_back(row);
  return q;
}

fixtures::IsqlResult Exec(const std::string& database, const std::string& script) {
  return fixtures::RunIsql(database, script + "\nCOMMIT;\n");
}

}  // namespace schema_test
