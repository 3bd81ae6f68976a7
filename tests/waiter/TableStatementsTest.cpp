// The statements of the hall plan, the seat choice and the menu-group fills, as the session
// module holds them, prepare against the back-office schema on both connection character sets.
#include <gtest/gtest.h>

#include "DemoDb.h"
#include "WaiterHarness.h"
#include "platform/db/Query.h"

namespace waitertest {
namespace {

TEST(TableStatements, PrepareOnEitherCharacterSet) {
  shelltest::WriteSettings({});
  shelltest::ShellSession s;
  auto texts = s.Run([](TUniMainModule& m) {
    return std::vector<std::pair<std::string, std::string>>{
        {"xf_halls", m.xf_halls.SelectSQL()},
        {"xf_tables", m.xf_tables.SelectSQL()},
        {"xf_table", m.xf_table.SelectSQL()},
        {"xf_tableseat", m.xf_tableseat.SelectSQL()},
        {"ChiarSQL", m.ChiarSQL.SelectSQL()},
        {"DynSQL root groups", TUniMainModule::DynSQLRootGroups},
        {"DynSQL child groups", TUniMainModule::DynSQLChildGroups},
    };
  });
  ASSERT_FALSE(texts.empty());
  for (const char* charset : {"UTF8", "WIN1251"}) {
    db::Database database;
    database.DatabaseName = fixtures::DemoDatabasePath();
    database.DBParams = {"user_name=SYSDBA", std::string("lc_ctype=") + charset};
    database.Open();
    db::Transaction tr;
    tr.SetDefaultDatabase(&database);
    for (const auto& [name, sql] : texts) {
      SCOPED_TRACE(std::string(charset) + " " + name);
      ASSERT_FALSE(sql.empty());
      db::Query q(&database, &tr);
      q.SetSQL(sql);
      EXPECT_NO_THROW(q.Prepare());
    }
  }
}

}  // namespace
}  // namespace waitertest
