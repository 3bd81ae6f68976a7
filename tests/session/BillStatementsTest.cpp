// Every statement of the bill engine's datasets and queries prepares against the back-office
// schema, in each form its macros take, on the two connection character sets.
#include <gtest/gtest.h>

#include <functional>

#include "BillSession.h"
#include "DemoDb.h"
#include "PrepareName.h"

namespace billtest {
namespace {

struct Statement {
  std::string name;
  std::function<void(BillSession&)> prepare;
};

void PrepareText(BillSession& s, db::Transaction& tr, const std::string& sql) {
  db::Query q(&s.webdatabase, &tr);
  q.SetSQL(sql);
  q.Prepare();
}

void PrepareSelect(db::DataSet& ds, std::vector<std::pair<const char*, const char*>> macros) {
  for (const auto& [name, text] : macros) ds.ParamByName(name).SetAsString(text);
  ds.Prepare();
}

const char* const kTableSeat = " and inv.xf_table=:xf_table and inv.XF_CHAIR=:XF_CHAIR";
const char* const kBillId =
    " and inv.IDKey=:IDBill and inv.xf_table=:xf_table and inv.XF_CHAIR=:XF_CHAIR";

std::vector<Statement> AllStatements() {
  auto select = [](const char* name, db::DataSet TBillEngine::*ds,
                   std::vector<std::pair<const char*, const char*>> macros = {}) {
    return Statement{name, [ds, macros](BillSession& s) { PrepareSelect(s.Bill().*ds, macros); }};
  };
  auto text = [](const char* name, std::string db::DataSet::*member, db::DataSet TBillEngine::*ds) {
    return Statement{name, [member, ds](BillSession& s) {
                       const std::string& sql = (s.Bill().*ds).*member;
                       ASSERT_FALSE(sql.empty());
                       PrepareText(s, s.DocTr, sql);
                     }};
  };
  auto query = [](const char* name, db::Query TBillEngine::*q) {
    return Statement{name, [q](BillSession& s) { (s.Bill().*q).Prepare(); }};
  };
  return {
      select("xf_groups.select", &TBillEngine::xf_groups),
      select("xf_menu.select", &TBillEngine::xf_menu),
      select("xf_menu.select.search", &TBillEngine::xf_menu,
             {{"WhereSearch", " and a.text containing ?aname"}}),
      text("xf_menu.refresh", &db::DataSet::RefreshSQL, &TBillEngine::xf_menu),
      select("Doctitle.select", &TBillEngine::Doctitle),
      select("Doctitle.select.tableSeat", &TBillEngine::Doctitle, {{"HowOpen", kTableSeat}}),
      select("Doctitle.select.billId", &TBillEngine::Doctitle, {{"HowOpen", kBillId}}),
      text("Doctitle.refresh", &db::DataSet::RefreshSQL, &TBillEngine::Doctitle),
      select("DocInside.select", &TBillEngine::DocInside),
      text("DocInside.refresh", &db::DataSet::RefreshSQL, &TBillEngine::DocInside),
      text("DocInside.insert", &db::DataSet::InsertSQL, &TBillEngine::DocInside),
      text("DocInside.update", &db::DataSet::UpdateSQL, &TBillEngine::DocInside),
      text("DocInside.delete", &db::DataSet::DeleteSQL, &TBillEngine::DocInside),
      select("ActiveBills.select", &TBillEngine::ActiveBills),
      select("ActiveBills.select.ownBills", &TBillEngine::ActiveBills,
             {{"FILTER1", " and Inv.USERNAME='O''Neil'"}}),
      select("FindLockBill.select", &TBillEngine::FindLockBill),
      select("FindLockBill.select.tableSeat", &TBillEngine::FindLockBill,
             {{"HowOpen", kTableSeat}}),
      select("FindLockBill.select.billId", &TBillEngine::FindLockBill, {{"HowOpen", kBillId}}),
      query("LockDocument", &TBillEngine::LockDocument),
      query("ApplyDiscount", &TBillEngine::ApplyDiscount),
      query("SaveInvoice", &TBillEngine::SaveInvoice),
  };
}

class BillStatementPrepares : public ::testing::TestWithParam<std::tuple<std::string, Statement>> {
};

TEST_P(BillStatementPrepares, AgainstTheSchema) {
  const auto& [charset, statement] = GetParam();
  BillSession s(fixtures::DemoDatabasePath(), kOlena, 1, charset);
  statement.prepare(s);
}

INSTANTIATE_TEST_SUITE_P(All, BillStatementPrepares,
                         ::testing::Combine(::testing::Values(std::string("UTF8"),
                                                              std::string("WIN1251")),
                                            ::testing::ValuesIn(AllStatements())),
                         CharsetAndStatementName());

struct CharsetCase {
  const char* charset;
  int lang;
  const char* paytext;
  const char* tablename;
};

class HeaderTexts : public ::testing::TestWithParam<CharsetCase> {};

// A single-byte connection cannot carry the Hungarian words: they arrive with "?" for what it
// lacks, and the statement still runs.
TEST_P(HeaderTexts, RunOnEitherConnectionCharacterSet) {
  const CharsetCase& c = GetParam();
  BillSession s(fixtures::DemoDatabasePath(), kOlena, c.lang, c.charset);
  s.OpenBill(5002, kTable2, 2);
  EXPECT_EQ(s.Bill().Doctitle.FieldByName("PAYTEXT").AsString(), c.paytext);
  EXPECT_EQ(s.Bill().Doctitle.FieldByName("TABLENAME").AsString(), c.tablename);
}

INSTANTIATE_TEST_SUITE_P(Cases, HeaderTexts,
                         ::testing::Values(CharsetCase{"UTF8", 2, "Készpénz", "2 Szék 2"},
                                           CharsetCase{"WIN1251", 2, "K?szp?nz", "2 Sz?k 2"},
                                           CharsetCase{"WIN1251", 1, "Готівка", "2 Місце 2"}));

}  // namespace
}  // namespace billtest
