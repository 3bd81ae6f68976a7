// The statement texts of the datasets, query components and one-off statements, as the
// server sends them (macros and named parameters still in place).
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "SqlText.h"

namespace schema_test {

struct Statement {
  std::string name;  // dataset or operation, then the statement's role
  std::string sql;
  Values macros;  // macro values of this variant; unset macros take their defaults
};

// Test names print the statement's name instead of its bytes.
inline void PrintTo(const Statement& s, std::ostream* os) {
  *os << s.name;
}

const std::vector<Statement>& AllStatements();

// The statement of the given name, with its macros expanded.
std::string Sql(const std::string& name);

// Column lists of the write statements.
std::string InsertSql(const std::string& table, const std::vector<std::string>& columns);
std::string UpdateSql(const std::string& table, const std::vector<std::string>& columns,
                      const std::string& where);

extern const std::vector<std::string> kInvoice03Columns;
extern const std::vector<std::string> kDealership03Columns;
extern const std::vector<std::string> kInventoryDataColumns;
extern const std::vector<std::string> kDealership05Columns;
extern const std::vector<std::string> kDealership04Columns;
extern const std::vector<std::string> kDealership01Columns;

}  // namespace schema_test
