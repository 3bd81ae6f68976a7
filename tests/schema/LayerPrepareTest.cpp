// The same statement texts prepared through the data layer itself: its macro and
// parameter handling, over a WIN1251 connection (the system's default) and UTF8.
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "DemoDb.h"
#include "Statements.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"

namespace schema_test {
namespace {

class LayerPrepare : public ::testing::TestWithParam<std::string> {
 protected:
  // One connection per character set, on a database file of its own (the embedded engine
  // holds an open file for its process).
  static db::Database& Connection(const std::string& charset) {
    static std::map<std::string, std::unique_ptr<db::Database>> open;
    auto& d = open[charset];
    if (!d) {
      d = std::make_unique<db::Database>();
      d->DatabaseName = fixtures::CreateDemoDatabase();
      d->DBParams = {"user_name=SYSDBA", "lc_ctype=" + charset};
      d->Open();
    }
    return *d;
  }
};

TEST_P(LayerPrepare, EveryStatementPrepares) {
  db::Database& d = Connection(GetParam());
  db::Transaction tr(&d);
  tr.TRParams = {"read_committed", "rec_version", "nowait"};
  for (const Statement& s : AllStatements()) {
    db::Query q(&d, &tr);
    q.SetSQL(s.sql);
    for (const auto& [name, value] : s.macros) q.ParamByName(name).SetAsString(value);
    try {
      q.Prepare();
    } catch (const db::DbError& e) {
      ADD_FAILURE() << s.name << ": " << e.what();
    }
  }
  if (tr.InTransaction()) tr.Rollback();
}

INSTANTIATE_TEST_SUITE_P(Charsets, LayerPrepare, ::testing::Values("WIN1251", "UTF8"));

}  // namespace
}  // namespace schema_test
