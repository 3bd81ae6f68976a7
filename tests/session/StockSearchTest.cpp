// The item search of the stock screens by document kind: inventories list the whole catalogue
// of stock goods (those without stock at quantity 1 and catalogue prices), the other kinds
// only what the depot holds at today's date.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "BillSession.h"
#include "DemoDb.h"
#include "StockSession.h"
#include "common/UCommonDB.h"

namespace stocktest {
namespace {

using rtl::Variant;

std::multiset<int> Hits(db::DataSet& ds) {
  std::multiset<int> out;
  for (ds.First(); !ds.Eof(); ds.Next()) out.insert(ds.FieldByName("IDCOMMODITY").AsInteger());
  return out;
}

struct SearchCase {
  const char* name;
  const char* text;
  std::multiset<int> inventory;  // kind 0
  std::multiset<int> stocked;    // kinds 1, 2 and 3
};

void PrintTo(const SearchCase& c, std::ostream* os) {
  *os << c.name;
}

using ItemsSearchByKind = SharedStockSession<SearchCase>;

TEST_P(ItemsSearchByKind, FindsWhatTheKindLists) {
  const SearchCase& c = GetParam();
  for (int kind : {DocTypeInventory, DocTypeTransfer, DocTypeWriteOff, DocTypePriceCheck}) {
    ASSERT_TRUE(session_->Search(kind, c.text)) << kind;
    EXPECT_EQ(Hits(session_->Stock().ItemsSearch_Inv),
              kind == DocTypeInventory ? c.inventory : c.stocked)
        << "kind " << kind;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ItemsSearchByKind,
    ::testing::Values(
        SearchCase{"MainBarcode", "4820000000017", {2001}, {2001}},
        SearchCase{"ExtraBarcodeOfTheFlour", "4820000000031", {2002}, {2002}},
        SearchCase{"ExtraBarcodeOfTheMilkTwoBatches", "4820000000116", {2011, 2011}, {2011, 2011}},
        SearchCase{"WeightBarcodeOfTheCheese", "2900123004350", {2031}, {2031}},
        // The sausage's only movement is dated after today.
        SearchCase{"WeightBarcodeOfGoodsWithoutStock", "2900124001500", {2032}, {}},
        SearchCase{"ItemCode", "1012", {2012}, {2012}},
        SearchCase{"EightDigitBarcodeFrom29", "29000012", {2025}, {2025}},
        SearchCase{"NameWithApostrophe", "м'ятний", {2023}, {2023}},
        SearchCase{"NameWithMarkupCharacters", "& вершки <", {2024}, {2024}},
        SearchCase{"NameWithDigits", "Молоко 2,5", {2011, 2011}, {2011, 2011}},
        SearchCase{"StockOfAnotherDepotOnly", "Олія", {2003}, {}},
        SearchCase{"PackagingIsNotAStockItem", "Пакет", {}, {}},
        SearchCase{"DishesAreNotStockItems", "Борщ", {}, {}},
        SearchCase{"Nothing", "Ананас", {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Goods without any stock record of the depot up to today come at quantity 1, colour 0 and
// their catalogue sale and delivery prices; stocked goods come per batch from the stock.
TEST(ItemsSearch, InventoryHitsWithAndWithoutStock) {
  StockSession s(fixtures::DemoDatabasePath());
  ASSERT_TRUE(s.Search(DocTypeInventory, "Масло"));
  db::DataSet& hits = s.Stock().ItemsSearch_Inv;
  ASSERT_EQ(hits.RecordCount(), 1);
  EXPECT_EQ(hits.FieldByName("QUANTITY").AsDecimal(), rtl::Decimal::FromInt(1));
  EXPECT_EQ(hits.FieldByName("IDCOLOR").AsInteger(), 0);
  EXPECT_EQ(hits.FieldByName("SALEPRICE").AsDecimal(), rtl::Decimal::FromInt(89));
  EXPECT_EQ(hits.FieldByName("COSTPRICE").AsDecimal(), rtl::Decimal::FromInt(74));
  EXPECT_TRUE(hits.FieldByName("USEBYDATE").IsNull());
  EXPECT_EQ(hits.FieldByName("html_idcolor").AsString(), "<font color=\"#FF0000\">Червоний</font>");

  ASSERT_TRUE(s.Search(DocTypeWriteOff, "4820000000116"));
  std::map<std::string, std::string> batches;
  for (hits.First(); !hits.Eof(); hits.Next())
    batches[hits.FieldByName("PARAM1").AsString()] = hits.FieldByName("html_quantity").AsString();
  EXPECT_EQ(batches,
            (std::map<std::string, std::string>{{"Партія 0412", "12"}, {"Партія 0415", "6"}}));
}

// Names show as written: the markup characters are escaped in the list's markup columns.
TEST(ItemsSearch, ListShowsNamesAsWritten) {
  StockSession s(fixtures::DemoDatabasePath());
  ASSERT_TRUE(s.Search(DocTypePriceCheck, "4820000000130"));
  db::DataSet& hits = s.Stock().ItemsSearch_Inv;
  ASSERT_EQ(hits.RecordCount(), 1);
  EXPECT_EQ(hits.FieldByName("TEXT").AsString(), "Кава & вершки <10 пак.>");
  EXPECT_EQ(hits.FieldByName("html_text").AsString(),
            "1024 Кава &amp; вершки &lt;10 пак.&gt; 4820000000130");
  db::TDataSource& list = s.Stock().DSItemsSearch_Inv;
  EXPECT_TRUE(list.ViewFieldIsHtml("html_text"));
  EXPECT_TRUE(list.ViewFieldIsHtml("html_idcolor"));
  EXPECT_FALSE(list.ViewFieldIsHtml("html_saleprice"));
  EXPECT_EQ(list.ViewRowText(0, "html_saleprice"), "89.9");
}

// A text longer than any name or code searches what a name can hold; the next search is as if
// the long one never happened. The stock and the receipt searches alike.
TEST(ItemsSearch, OverLongTextsLeaveTheNextSearchWorking) {
  StockSession s(fixtures::DemoDatabasePath());
  auto receipt = [&s](const std::string& text) {
    s.Stock().SetReceiptSearch(text, Day(0), 1);
    return ReopenDataSets({&s.Stock().ItemsSearch_Inv01}, false);
  };
  for (int length : {251, 3000, 20000}) {
    SCOPED_TRACE(length);
    std::string text;
    for (int i = 0; i < length; ++i) text += "ж";
    for (int kind : {DocTypeInventory, DocTypeWriteOff}) {
      ASSERT_TRUE(s.Search(kind, text)) << kind;
      EXPECT_TRUE(Hits(s.Stock().ItemsSearch_Inv).empty());
      ASSERT_TRUE(s.Search(kind, "4820000000017"));
      EXPECT_EQ(Hits(s.Stock().ItemsSearch_Inv), (std::multiset<int>{2001}));
    }
    ASSERT_TRUE(receipt(text));
    EXPECT_TRUE(Hits(s.Stock().ItemsSearch_Inv01).empty());
    ASSERT_TRUE(receipt("4820000000017"));
    EXPECT_EQ(Hits(s.Stock().ItemsSearch_Inv01), (std::multiset<int>{2001}));
  }
}

// A search the database refuses is logged with the dataset's name and leaves the list empty.
TEST(ItemsSearch, FailedQueryIsLoggedAndListsNothing) {
  const std::string database = fixtures::CreateDemoDatabase();
  {
    auto backOffice = billtest::BackOffice(database);
    backOffice->ExecSQL("create exception stock_closed 'Склад закрито на переоблік'");
    backOffice->ExecSQL(
        "alter procedure SP_QUICK_REMAINDER (AIDDEPOT INTEGER, AIDSCHEME INTEGER, AIDDATE DATE,"
        " ASHOWDISCOUNT SMALLINT) returns (IDCOMMODITY INTEGER, IDDEPOT INTEGER,"
        " COSTPRICE NUMERIC(15,3), SALEPRICE NUMERIC(15,3), USEBYDATE DATE, IDCOLOR INTEGER,"
        " BARCODE VARCHAR(50), PARAM1 VARCHAR(50), PARAM2 NUMERIC(15,3),"
        " QUANTITY NUMERIC(15,6)) as begin exception stock_closed; suspend; end");
  }
  StockSession s(database);
  const size_t from = billtest::LogSize();
  EXPECT_FALSE(s.Search(DocTypeInventory, "Цукор"));
  EXPECT_FALSE(s.Stock().ItemsSearch_Inv.Active());
  EXPECT_EQ(s.Stock().DSItemsSearch_Inv.ViewRowCount(), 0);
  const std::string log = billtest::LogSince(from);
  EXPECT_NE(log.find("ReOpen DataSet ItemsSearch_Inv "), std::string::npos) << log;
  EXPECT_NE(log.find("Склад закрито на переоблік"), std::string::npos) << log;
}

}  // namespace
}  // namespace stocktest
