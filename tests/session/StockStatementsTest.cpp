// Every statement of the stock datasets prepares against the back-office schema, in each form
// its macros take, on the two connection character sets.
#include <gtest/gtest.h>

#include <functional>

#include "DemoDb.h"
#include "PrepareName.h"
#include "StockSession.h"
#include "common/Ucommon.h"

namespace stocktest {
namespace {

// One named check: prepare runs against a fresh session and records a test failure if the
// statement does not prepare.
struct Statement {
  std::string name;
  std::function<void(StockSession&)> prepare;
};

// The text is only prepared, never executed, on the write transaction. An empty text fails the
// assertion, so a dataset that has no statement for a role cannot pass.
void PrepareText(StockSession& s, const std::string& sql) {
  ASSERT_FALSE(sql.empty());
  db::Query q(&s.webdatabase, &s.TrWrite);
  q.SetSQL(sql);
  q.Prepare();
}

using Member = db::DataSet TStockDocuments::*;

std::vector<Statement> AllStatements() {
  std::vector<Statement> all;
  // Macro parameters are set before Prepare because the final select text depends on them; with no
  // macros, the select is prepared in its plain form.
  auto select = [&all](const std::string& name, Member ds,
                       std::vector<std::pair<const char*, std::string>> macros = {}) {
    all.push_back({name + ".select", [ds, macros](StockSession& s) {
                     for (const auto& [macro, text] : macros)
                       (s.Stock().*ds).ParamByName(macro).SetAsString(text);
                     (s.Stock().*ds).Prepare();
                   }});
  };
  // A pointer to a string member picks one statement of the dataset, such as InsertSQL, which is
  // then prepared apart from the dataset.
  auto text = [&all](const std::string& name, Member ds, std::string db::DataSet::*member,
                     const char* role) {
    all.push_back({name + "." + role,
                   [ds, member](StockSession& s) { PrepareText(s, (s.Stock().*ds).*member); }});
  };
  // Used for datasets that post changes: each one yields five checks, its select plus refresh,
  // insert, update and delete.
  auto written = [&](const std::string& name, Member ds) {
    select(name, ds);
    text(name, ds, &db::DataSet::RefreshSQL, "refresh");
    text(name, ds, &db::DataSet::InsertSQL, "insert");
    text(name, ds, &db::DataSet::UpdateSQL, "update");
    text(name, ds, &db::DataSet::DeleteSQL, "delete");
  };
  written("Inventory", &TStockDocuments::Inventory);
  written("Invoice05", &TStockDocuments::Invoice05);
  written("Invoice04", &TStockDocuments::Invoice04);
  written("Invoice01", &TStockDocuments::Invoice01);
  select("Depots", &TStockDocuments::Depots);
  select("DepotsAdd", &TStockDocuments::DepotsAdd);
  select("Supplier", &TStockDocuments::Supplier);
  written("InventoryData", &TStockDocuments::InventoryData);
  written("InvRec", &TStockDocuments::InvRec);
  written("Dealership05Data", &TStockDocuments::Dealership05Data);
  written("Inv05Rec", &TStockDocuments::Inv05Rec);
  written("Dealership04Data", &TStockDocuments::Dealership04Data);
  written("Inv04Rec", &TStockDocuments::Inv04Rec);
  written("Inv01Rec", &TStockDocuments::Inv01Rec);
  // This dataset gets only its select and its refresh statement.
  select("Dealership01Data", &TStockDocuments::Dealership01Data);
  text("Dealership01Data", &TStockDocuments::Dealership01Data, &db::DataSet::RefreshSQL, "refresh");
  const Member receiptSearch = &TStockDocuments::ItemsSearch_Inv01;
  select("ItemsSearch_Inv01", receiptSearch);
  // The barcode, weight and name cases feed BuildItemSearchFilter those kinds of input. The
  // apostrophe in the name case makes the built filter's quoting part of the prepared text.
  select("ItemsSearch_Inv01.barcode", receiptSearch,
         {{"SearchMacro", BuildItemSearchFilter("4820000000031")}});
  select("ItemsSearch_Inv01.weight", receiptSearch,
         {{"SearchMacro", BuildItemSearchFilter("2900123004350")}});
  const Member search = &TStockDocuments::ItemsSearch_Inv;
  select("ItemsSearch_Inv", search);
  select("ItemsSearch_Inv.barcode", search,
         {{"SearchMacro", BuildItemSearchFilter("4820000000031")}, {"EmptyRem", " and 1=0"}});
  select("ItemsSearch_Inv.name", search, {{"SearchMacro", BuildItemSearchFilter("O'Neil 2")}});
  select("ItemsSearch_Inv.weight", search,
         {{"SearchMacro", BuildItemSearchFilter("2900123004350")}});
  // Each kind's totals statement comes from its names table and is prepared as plain text.
  for (int kind : {DocTypeInventory, DocTypeTransfer, DocTypeWriteOff, DocTypeGoodsReceipt}) {
    all.push_back({"total" + std::to_string(kind), [kind](StockSession& s) {
                     PrepareText(s, TStockDocuments::NamesOf(kind)->TotalStatement);
                   }});
  }
  return all;
}

class StockStatementPrepares : public ::testing::TestWithParam<std::tuple<std::string, Statement>> {
};

TEST_P(StockStatementPrepares, AgainstTheSchema) {
  const auto& [charset, statement] = GetParam();
  // Every case opens its own connection in the case's charset, so the cases start from the same
  // state.
  StockSession s(fixtures::DemoDatabasePath(), charset);
  statement.prepare(s);
}

// Combine pairs every statement with both charsets, so the suite has twice as many cases as
// AllStatements returns.
INSTANTIATE_TEST_SUITE_P(All, StockStatementPrepares,
                         ::testing::Combine(::testing::Values(std::string("UTF8"),
                                                              std::string("WIN1251")),
                                            ::testing::ValuesIn(AllStatements())),
                         CharsetAndStatementName());

}  // namespace
}  // namespace stocktest
