// The goods receipt's search: the catalogue outside the menu's groups, prices converted to the
// receipt's currency at its date, the company's stock, ordered by name; and the receipt's rows.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "BillSession.h"
#include "DemoDb.h"
#include "StockSession.h"
#include "common/UCommonDB.h"
#include "common/Ucommon.h"

namespace stocktest {
namespace {

// The search as the receipt screen runs it: the filter of the text, the receipt's date and
// company, the hryvnia.
bool ReceiptSearch(StockSession& s, const std::string& text, int day = 0, int company = 1) {
  db::DataSet& search = s.Stock().ItemsSearch_Inv01;
  s.Stock().SetReceiptSearch(text, Day(day), company);
  return ReopenDataSets({&search}, false);
}

// Field values of every hit by field name, in the order of the hits.
std::vector<std::map<std::string, std::string>> HitValues(db::DataSet& ds,
                                                          const std::vector<const char*>& fields) {
  std::vector<std::map<std::string, std::string>> out;
  for (ds.First(); !ds.Eof(); ds.Next()) {
    std::map<std::string, std::string> row;
    for (const char* f : fields) row[f] = ds.FieldByName(f).IsNull() ? "<null>" : ds.FieldByName(f).AsString();
    out.push_back(row);
  }
  return out;
}

struct ReceiptSearchCase {
  const char* name;
  const char* text;
  int day;  // the receipt's date, days from today
  std::vector<const char*> fields;
  std::vector<std::map<std::string, std::string>> hits;
};

void PrintTo(const ReceiptSearchCase& c, std::ostream* os) {
  *os << c.name;
}

using ReceiptSearchFinds = SharedStockSession<ReceiptSearchCase>;

TEST_P(ReceiptSearchFinds, TheCatalogueWithConvertedPrices) {
  const ReceiptSearchCase& c = GetParam();
  ASSERT_TRUE(ReceiptSearch(*session_, c.text, c.day));
  EXPECT_EQ(HitValues(session_->Stock().ItemsSearch_Inv01, c.fields), c.hits);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ReceiptSearchFinds,
    ::testing::Values(
        // The euro coffee: delivery price × buying rate, sale prices × selling rate; the
        // delivery price itself stays in euros.
        ReceiptSearchCase{"EuroPricesInHryvnias",
                          "4820000000093",
                          0,
                          {"IDKEY", "IDCOMMODITY", "DELIVERYPRICE", "DELIVERYPRICE_CURRENCY",
                           "SALEPRICES_CURRENCY", "SALEPRICEDOC", "RATEAMOUNT"},
                          {{{"IDKEY", "2022"},
                            {"IDCOMMODITY", "2022"},
                            {"DELIVERYPRICE", "12.5"},
                            {"DELIVERYPRICE_CURRENCY", "551.25"},
                            {"SALEPRICES_CURRENCY", "806.4"},
                            {"SALEPRICEDOC", "806.4"},
                            {"RATEAMOUNT", "44.1"}}}},
        // The rate announced for later holds from its own day on.
        ReceiptSearchCase{"RateNotYetInForceIsIgnored",
                          "4820000000093",
                          9,
                          {"DELIVERYPRICE_CURRENCY", "SALEPRICES_CURRENCY"},
                          {{{"DELIVERYPRICE_CURRENCY", "551.25"}, {"SALEPRICES_CURRENCY", "806.4"}}}},
        ReceiptSearchCase{"RateInForceOnTheReceiptsDate",
                          "4820000000093",
                          10,
                          {"DELIVERYPRICE_CURRENCY", "SALEPRICES_CURRENCY"},
                          {{{"DELIVERYPRICE_CURRENCY", "625"}, {"SALEPRICES_CURRENCY", "918"}}}},
        ReceiptSearchCase{"HryvniaPricesStayAsTheyAre",
                          "4820000000017",
                          0,
                          {"DELIVERYPRICE_CURRENCY", "SALEPRICES_CURRENCY", "SUPPLIERTEXT"},
                          {{{"DELIVERYPRICE_CURRENCY", "35"},
                            {"SALEPRICES_CURRENCY", "42.5"},
                            {"SUPPLIERTEXT", "ФОП Гнатюк О. В."}}}},
        // Stock of every depot of the company: 20 - 3 in the restaurant, 100 in the store.
        ReceiptSearchCase{"CompanyWideStock", "1001", 0, {"QUANTITY"}, {{{"QUANTITY", "117"}}}},
        ReceiptSearchCase{"NoStockAnywhereIsEmpty", "1029", 0, {"QUANTITY"}, {{{"QUANTITY", "<null>"}}}},
        ReceiptSearchCase{"ExtraBarcode", "4820000000031", 0, {"IDKEY"}, {{{"IDKEY", "2002"}}}},
        ReceiptSearchCase{"WeightBarcode", "2900123004350", 0, {"IDKEY"}, {{{"IDKEY", "2031"}}}},
        // By name, whatever the order of the keys.
        ReceiptSearchCase{"OrderedByName",
                          "Кава",
                          0,
                          {"IDKEY"},
                          {{{"IDKEY", "2024"}}, {{"IDKEY", "2022"}}}},
        // The juice is a stock item in a menu group; dishes and packaging are no goods.
        ReceiptSearchCase{"StockItemOfAMenuGroup", "4820000000161", 0, {"IDKEY"}, {}},
        ReceiptSearchCase{"Dishes", "Борщ", 0, {"IDKEY"}, {}},
        ReceiptSearchCase{"Packaging", "Пакет", 0, {"IDKEY"}, {}},
        ReceiptSearchCase{"NameFragmentLeavesOutTheMenuGroup",
                          "яблучний",
                          0,
                          {"IDKEY"},
                          {{{"IDKEY", "2027"}}}}),
    [](const auto& info) { return std::string(info.param.name); });

// The rows of a receipt: the list of one receipt, and a refresh of a listed row that reads
// its values again under the receipt's condition.
TEST(ReceiptRows, ListOneReceiptAndRefreshARow) {
  const std::string database = fixtures::CreateDemoDatabase();
  StockSession s(database);
  db::DataSet& rows = s.Stock().Dealership01Data;
  s.OpenList(DocTypeGoodsReceipt);
  ASSERT_TRUE(s.Stock().Invoice01.Locate("IDKEY", rtl::Variant(kReceipt6004)));
  rows.ParamByName("IDKey").SetAsInteger(kReceipt6004);
  ASSERT_TRUE(ReopenDataSets({&rows}, false));
  std::map<int, std::string> prices;
  for (rows.First(); !rows.Eof(); rows.Next())
    prices[rows.FieldByName("IDKEY").AsInteger()] = rows.FieldByName("DELIVERYPRICE").AsString();
  EXPECT_EQ(prices, (std::map<int, std::string>{{6104, "31.2"}, {6105, "40"}}));
  // No edit format of its own: an input shows the stored value with its decimals.
  ASSERT_TRUE(rows.Locate("IDKEY", rtl::Variant(6104)));
  EXPECT_EQ(s.Stock().DSDealership01Data.ViewFieldText("DELIVERYPRICE"), "31.2");

  billtest::BackOffice(database)->ExecSQL(
      "update DEALERSHIP01 set QUANTITY = 30, DELIVERYPRICE = 1234.5 where IDKEY = 6104");
  rows.Refresh();
  EXPECT_EQ(rows.FieldByName("IDKEY").AsInteger(), 6104);
  EXPECT_EQ(rows.FieldByName("QUANTITY").AsString(), "30");
  EXPECT_EQ(s.Stock().DSDealership01Data.ViewFieldText("DELIVERYPRICE"), "1234.5");
  EXPECT_EQ(rows.RecordCount(), 2);
}

}  // namespace
}  // namespace stocktest
