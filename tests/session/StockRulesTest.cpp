// The rules of the stock row-edit datasets: goods-receipt rows take their defaults and derived
// prices before they are saved, and every save or delete recomputes its own document's totals
// in the database and reads the header again.
#include <gtest/gtest.h>

#include <map>

#include "BillSession.h"
#include "DemoDb.h"
#include "StockSession.h"
#include "platform/db/DbError.h"
#include "platform/rtl/Decimal.h"

namespace stocktest {
namespace {

using rtl::Variant;
using Values = std::vector<std::pair<const char*, const char*>>;

constexpr int kNewDocument = 90001;
constexpr int kSugar = 2001;

// A number as the test compares it; Null shows as "null".
std::string Shown(const Variant& v) {
  return v.IsNull() ? "null" : v.AsDecimal().ToString();
}

std::string Norm(const std::string& expected) {
  return expected == "null" ? expected : rtl::Decimal::Parse(expected).ToString();
}

struct KindTables {
  const char* header;
  const char* rows;
};

KindTables Tables(int kind) {
  switch (kind) {
    case DocTypeInventory:
      return {"INVENTORY", "INVENTORYDATA"};
    case DocTypeTransfer:
      return {"INVOICE05", "DEALERSHIP05"};
    case DocTypeWriteOff:
      return {"INVOICE04", "DEALERSHIP04"};
    default:
      return {"INVOICE01", "DEALERSHIP01"};
  }
}

// An empty document of today in the restaurant, made by the back office.
void ArrangeDocument(db::Database& backOffice, int kind, int key, int dayOffset = 0) {
  const std::string k = std::to_string(key);
  const std::string day = "current_date + (" + std::to_string(dayOffset) + ")";
  switch (kind) {
    case DocTypeTransfer:
      backOffice.ExecSQL(
          "insert into INVOICE05 (IDKEY, IDPARENT, IDCOMPANY, IDDATE, IDCURRENCY, "
          "RATEAMOUNT, IDDEPOTIN, IDDEPOTOUT, IDSAVE) values (" +
          k + ", " + k + ", 1, " + day + ", 'UAH', 1, 1, 2, 0)");
      break;
    case DocTypeGoodsReceipt:
      backOffice.ExecSQL(
          "insert into INVOICE01 (IDKEY, IDPARENT, IDCOMPANY, IDDATE, IDCURRENCY, "
          "RATEAMOUNT, IDDEPOT, IDSUPPLIER, TAXNDSTYPE, IDSAVE) values (" +
          k + ", " + k + ", 1, " + day + ", 'UAH', 1, 1, 1, 0, 0)");
      break;
    default:
      backOffice.ExecSQL(std::string("insert into ") + Tables(kind).header +
                         " (IDKEY, IDPARENT, IDCOMPANY, IDDATE, IDCURRENCY, RATEAMOUNT, IDDEPOT, "
                         "IDSAVE) values (" +
                         k + ", " + k + ", 1, " + day + ", 'UAH', 1, 1, 0)");
  }
}

Variant Stored(db::Database& backOffice, const std::string& column, const std::string& table,
               int key) {
  return backOffice.QueryValue("select " + column + " from " + table +
                               " where idkey=" + std::to_string(key));
}

void Set(db::DataSet& ds, const Values& values) {
  for (const auto& [field, text] : values)
    ds.FieldByName(field).SetAsDecimal(rtl::Decimal::Parse(text));
}

// ---- the rules of one saved row, by kind ----

struct RuleCase {
  const char* name;
  int kind;
  Values set;     // fields of the new row besides its document and item
  Values stored;  // columns of the saved row
  Values shown;   // fields of the record after the save (computed, not written)
  const char* sale;
  const char* cost;  // header totals; "null" when empty
};

void PrintTo(const RuleCase& c, std::ostream* os) {
  *os << c.name;
}

class RowRules : public ::testing::TestWithParam<RuleCase> {};

TEST_P(RowRules, SaveFillsTheRowAndTotalsItsDocument) {
  const RuleCase& c = GetParam();
  const std::string database = fixtures::CreateDemoDatabase();
  auto backOffice = billtest::BackOffice(database);
  ArrangeDocument(*backOffice, c.kind, kNewDocument);

  StockSession s(database);
  db::DataSet& header = s.OpenList(c.kind);
  ASSERT_TRUE(header.Locate("IDKEY", Variant(kNewDocument)));
  db::DataSet& row = s.NewRow(c.kind, Variant(kNewDocument));
  row.FieldByName("IDCOMMODITY").SetAsInteger(kSugar);
  Set(row, c.set);
  row.Post();
  const int rowKey = row.FieldByName("IDKEY").AsInteger();

  for (const auto& [column, expected] : c.stored)
    EXPECT_EQ(Shown(Stored(*backOffice, column, Tables(c.kind).rows, rowKey)), Norm(expected))
        << column;
  for (const auto& [field, expected] : c.shown)
    EXPECT_EQ(Shown(row.FieldByName(field).Value()), Norm(expected)) << field;
  EXPECT_EQ(Shown(Stored(*backOffice, "SALEAMOUNT", Tables(c.kind).header, kNewDocument)),
            Norm(c.sale));
  EXPECT_EQ(Shown(Stored(*backOffice, "COSTAMOUNT", Tables(c.kind).header, kNewDocument)),
            Norm(c.cost));
  // The list shows the new total at once.
  EXPECT_EQ(Shown(header.FieldByName("SALEAMOUNT").Value()), Norm(c.sale));
  EXPECT_FALSE(s.TrWrite.Active());
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, RowRules,
    ::testing::Values(RuleCase{"ReceiptPricedFromExpectedPriceAndDiscount",
                               DocTypeGoodsReceipt,
                               {{"DELIVERYPRICEEXPECT", "10.00"},
                                {"DELIVERYDISCOUNT", "15"},
                                {"SALEPRICEDOC", "14.50"},
                                {"QUANTITY", "3"},
                                {"AWEIGHT", "0.9"}},
                               {{"DELIVERYPRICE", "8.50"},
                                {"COSTPRICE", "8.50"},
                                {"SALEPRICE", "14.50"},
                                {"DELIVERYPRICEEXPECT", "10.00"},
                                {"QUANTITY", "3"}},
                               {{"FFWEIGHT", "2.7"}, {"FFVOLUME", "null"}},
                               "43.50",
                               "25.50"},
                      RuleCase{"ReceiptWithEmptyDiscountAndQuantity",
                               DocTypeGoodsReceipt,
                               {{"DELIVERYPRICEEXPECT", "12"}, {"SALEPRICEDOC", "20"}},
                               {{"DELIVERYDISCOUNT", "0"},
                                {"QUANTITY", "1"},
                                {"NCOL5", "0"},
                                {"DELIVERYPRICE", "12"},
                                {"COSTPRICE", "12"},
                                {"SALEPRICE", "20"}},
                               {},
                               "20.00",
                               "12.00"},
                      RuleCase{"ReceiptDiscountKeepsFourDecimals",
                               DocTypeGoodsReceipt,
                               {{"DELIVERYPRICEEXPECT", "9.99"},
                                {"DELIVERYDISCOUNT", "33"},
                                {"SALEPRICEDOC", "5"},
                                {"QUANTITY", "1"}},
                               {{"DELIVERYPRICE", "6.6933"}, {"COSTPRICE", "6.6933"}},
                               {},
                               "5.00",
                               "6.69"},
                      RuleCase{"ReceiptWithoutPrices",
                               DocTypeGoodsReceipt,
                               {},
                               {{"DELIVERYPRICEEXPECT", "0"},
                                {"SALEPRICEDOC", "0"},
                                {"SALEPRICE", "0"},
                                {"DELIVERYPRICE", "0"},
                                {"QUANTITY", "1"}},
                               {},
                               "0",
                               "0"},
                      RuleCase{"InventoryTotalsTheCountedQuantity",
                               DocTypeInventory,
                               {{"SALEPRICE", "5.00"}, {"QUANTITYINDEPOT", "2"}, {"QUANTITY", "7"}},
                               {{"QUANTITYINDEPOT", "2"}, {"QUANTITY", "7"}},
                               {},
                               "10.00",
                               "null"},
                      RuleCase{"TransferTotalsSalePriceTimesQuantity",
                               DocTypeTransfer,
                               {{"SALEPRICE", "75"}, {"SALEPRICEMOVE", "70"}, {"QUANTITY", "2.5"}},
                               {{"QUANTITY", "2.5"}},
                               {},
                               "187.50",
                               "null"},
                      RuleCase{"WriteOffTotalsSalePriceTimesQuantity",
                               DocTypeWriteOff,
                               {{"SALEPRICE", "42.5"}, {"QUANTITY", "3"}},
                               {{"QUANTITY", "3"}},
                               {},
                               "127.50",
                               "null"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- delete ----

class DeleteOfTheLastRow : public ::testing::TestWithParam<int> {};

// The row's document is read before the row goes: the header list may stand on another
// document meanwhile.
TEST_P(DeleteOfTheLastRow, LeavesItsDocumentsTotalEmpty) {
  const int kind = GetParam();
  const std::string database = fixtures::CreateDemoDatabase();
  auto backOffice = billtest::BackOffice(database);
  ArrangeDocument(*backOffice, kind, kNewDocument);
  const int demoDocument = kind == DocTypeInventory  ? kInventory6001
                           : kind == DocTypeTransfer ? kTransfer6002
                           : kind == DocTypeWriteOff ? kWriteOff6003
                                                     : kReceipt6004;
  const Variant demoTotal = Stored(*backOffice, "SALEAMOUNT", Tables(kind).header, demoDocument);

  StockSession s(database);
  db::DataSet& header = s.OpenList(kind);
  db::DataSet& row = s.NewRow(kind, Variant(kNewDocument));
  row.FieldByName("IDCOMMODITY").SetAsInteger(kSugar);
  row.FieldByName(kind == DocTypeGoodsReceipt ? "SALEPRICEDOC" : "SALEPRICE").SetAsInteger(10);
  row.FieldByName(kind == DocTypeInventory ? "QUANTITYINDEPOT" : "QUANTITY").SetAsInteger(2);
  row.Post();
  ASSERT_EQ(Shown(Stored(*backOffice, "SALEAMOUNT", Tables(kind).header, kNewDocument)),
            Norm("20"));

  ASSERT_TRUE(header.Locate("IDKEY", Variant(demoDocument)));
  db::DataSet& again = s.OpenRow(kind, row.FieldByName("IDKEY").AsInteger());
  again.Delete();
  EXPECT_TRUE(Stored(*backOffice, "SALEAMOUNT", Tables(kind).header, kNewDocument).IsNull());
  if (kind == DocTypeGoodsReceipt) {
    EXPECT_TRUE(Stored(*backOffice, "COSTAMOUNT", Tables(kind).header, kNewDocument).IsNull());
  }
  EXPECT_EQ(Shown(Stored(*backOffice, "SALEAMOUNT", Tables(kind).header, demoDocument)),
            Shown(demoTotal));
  EXPECT_EQ(Shown(header.FieldByName("SALEAMOUNT").Value()), Shown(demoTotal));
}

INSTANTIATE_TEST_SUITE_P(Kinds, DeleteOfTheLastRow,
                         ::testing::Values(DocTypeInventory, DocTypeTransfer, DocTypeWriteOff,
                                           DocTypeGoodsReceipt));

// ---- the rows of a document that the list does not show ----

// A new inventory dated tomorrow leaves today's list when it is read again after its save; its
// rows and total are still its own.
TEST(StockTotals, FollowTheRowsDocumentNotTheListsCurrentRow) {
  const std::string database = fixtures::CreateDemoDatabase();
  auto backOffice = billtest::BackOffice(database);
  StockSession s(database);
  db::DataSet& list = s.OpenList(DocTypeInventory);
  db::DataSet& header = s.AppendDocument(DocTypeInventory);
  const Variant key = header.FieldByName("IDKEY").Value();
  header.FieldByName("IDDATE").SetValue(Day(1));
  header.Post();
  ASSERT_FALSE(list.Locate("IDKEY", key));

  db::DataSet& row = s.NewRow(DocTypeInventory, key);
  row.FieldByName("IDCOMMODITY").SetAsInteger(kSugar);
  row.FieldByName("SALEPRICE").SetAsDecimal(rtl::Decimal::Parse("42.5"));
  row.FieldByName("QUANTITYINDEPOT").SetAsInteger(3);
  row.Post();

  EXPECT_EQ(Shown(Stored(*backOffice, "SALEAMOUNT", "INVENTORY", key.AsInteger())), Norm("127.5"));
  EXPECT_EQ(Shown(Stored(*backOffice, "SALEAMOUNT", "INVENTORY", kInventory6001)), Norm("680"));
  EXPECT_EQ(backOffice
                ->QueryValue("select count(*) from inventorydata where idinventory=" +
                             std::to_string(kInventory6001))
                .AsInteger(),
            1);
  db::DataSet& tomorrow = s.OpenList(DocTypeInventory, 1);
  ASSERT_TRUE(tomorrow.Locate("IDKEY", key));
  EXPECT_EQ(tomorrow.FieldByName("html_saleamount").AsString(), "127.5");
}

// ---- failures and other sessions ----

TEST(StockTotals, FailingTotalReachesTheSaveWithTheRowCommitted) {
  const std::string database = fixtures::CreateDemoDatabase();
  auto backOffice = billtest::BackOffice(database);
  backOffice->ExecSQL(
      "create trigger inventory_limit for inventory before update as begin "
      "if (new.saleamount > 1000) then exception lmx_error 'Inventory above the limit'; end");

  StockSession s(database);
  db::DataSet& row = s.NewRow(DocTypeInventory, Variant(kInventory6001));
  row.FieldByName("IDCOMMODITY").SetAsInteger(kSugar);
  row.FieldByName("SALEPRICE").SetAsInteger(500);
  row.FieldByName("QUANTITYINDEPOT").SetAsInteger(1);
  try {
    row.Post();
    FAIL() << "the total statement should have failed";
  } catch (const db::DbError& e) {
    EXPECT_NE(std::string(e.what()).find("Inventory above the limit"), std::string::npos)
        << e.what();
  }
  EXPECT_EQ(row.State(), db::dsBrowse);
  EXPECT_EQ(backOffice
                ->QueryValue("select count(*) from inventorydata where idinventory=" +
                             std::to_string(kInventory6001))
                .AsInteger(),
            2);
  // The total stays as it was until the next row change.
  EXPECT_EQ(Shown(Stored(*backOffice, "SALEAMOUNT", "INVENTORY", kInventory6001)), Norm("680"));
}

TEST(StockTotals, CountTheRowsOfOtherSessions) {
  const std::string database = fixtures::CreateDemoDatabase();
  auto backOffice = billtest::BackOffice(database);
  StockSession s(database);
  db::DataSet& list = s.OpenList(DocTypeInventory);
  ASSERT_TRUE(list.Locate("IDKEY", Variant(kInventory6001)));

  StockSession other(database);
  db::DataSet& theirs = other.NewRow(DocTypeInventory, Variant(kInventory6001));
  theirs.FieldByName("IDCOMMODITY").SetAsInteger(2002);
  theirs.FieldByName("SALEPRICE").SetAsInteger(10);
  theirs.FieldByName("QUANTITYINDEPOT").SetAsInteger(3);
  theirs.Post();

  db::DataSet& mine = s.NewRow(DocTypeInventory, Variant(kInventory6001));
  mine.FieldByName("IDCOMMODITY").SetAsInteger(kSugar);
  mine.FieldByName("SALEPRICE").SetAsInteger(5);
  mine.FieldByName("QUANTITYINDEPOT").SetAsInteger(2);
  mine.Post();

  EXPECT_EQ(Shown(Stored(*backOffice, "SALEAMOUNT", "INVENTORY", kInventory6001)), Norm("720"));
  EXPECT_EQ(list.FieldByName("html_saleamount").AsString(), "720");
}

}  // namespace
}  // namespace stocktest
