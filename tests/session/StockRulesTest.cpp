// The rules of the stock row-edit datasets: goods-receipt rows take their defaults and derived
// prices before they are saved, and every save or delete recomputes its own document's totals
// in the database and reads the header again.
#include <gtest/gtest.h>

#include <map>

#include "BillSession.h"
#include "DemoDb.h"
#include "StockSession.h"
#include "common/ULang.h"
#include "platform/db/DbError.h"
#include "platform/rtl/Decimal.h"

namespace stocktest {
namespace {

using rtl::Variant;
using Values = std::vector<std::pair<const char*, const char*>>;

// Key of the document that ArrangeDocument inserts through the back office; every test that works
// on a fresh document posts its rows under this key.
constexpr int kNewDocument = 90001;
// The item that every new row in these tests takes.
constexpr int kSugar = 2001;

// A number as the test compares it; Null shows as "null".
std::string Shown(const Variant& v) {
  return v.IsNull() ? "null" : v.AsDecimal().ToString();
}

// Puts an expected text through the same Parse and ToString as Shown, so "8.50" in a case compares
// in the format Shown gives; "null" passes unchanged.
std::string Norm(const std::string& expected) {
  return expected == "null" ? expected : rtl::Decimal::Parse(expected).ToString();
}

// Header table and rows table of one document kind, as the SQL of these tests names them.
struct KindTables {
  const char* header;
  const char* rows;
};

// Any kind not listed, goods receipts included, falls to the INVOICE01 pair.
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
  // The day is SQL date arithmetic, so a dayOffset of 1 dates the document tomorrow in the
  // database's own calendar.
  const std::string k = std::to_string(key);
  const std::string day = "current_date + (" + std::to_string(dayOffset) + ")";
  // Every kind gets its own key as IDPARENT, company 1, UAH at rate 1 and IDSAVE 0; a transfer
  // stores depot 1 as IDDEPOTIN and 2 as IDDEPOTOUT, a receipt adds supplier 1 and tax type 0, and
  // the rest take IDDEPOT 1.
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

// Reads one column of one row by idkey over the back-office connection, so the test sees what was
// committed rather than what the session's datasets hold.
Variant Stored(db::Database& backOffice, const std::string& column, const std::string& table,
               int key) {
  return backOffice.QueryValue("select " + column + " from " + table +
                               " where idkey=" + std::to_string(key));
}

// Each text is parsed as a decimal before it is set, so a case lists its values as strings.
void Set(db::DataSet& ds, const Values& values) {
  for (const auto& [field, text] : values)
    ds.FieldByName(field).SetAsDecimal(rtl::Decimal::Parse(text));
}

// ---- the rules of one saved row, by kind ----

struct RuleCase {
  // Used as the generated test name and by PrintTo.
  const char* name;
  int kind;
  // Set after IDCOMMODITY, so any default the row takes for these fields is overwritten.
  Values set;     // fields of the new row besides its document and item
  Values stored;  // columns of the saved row
  // Compared on the posted record itself, not in the database.
  Values shown;   // fields of the record after the save (computed, not written)
  // Expected SALEAMOUNT of the header after the save.
  const char* sale;
  const char* cost;  // header totals; "null" when empty
};

// gtest prints the parameter through this overload, so a failure names the case instead of dumping
// its bytes.
void PrintTo(const RuleCase& c, std::ostream* os) {
  *os << c.name;
}

class RowRules : public ::testing::TestWithParam<RuleCase> {};

// The list is positioned on the arranged document before the row is made, then the row is posted
// and checked in three places: its stored columns, its own record, and both the header table and
// the list's current row.
TEST_P(RowRules, SaveFillsTheRowAndTotalsItsDocument) {
  const RuleCase& c = GetParam();
  const std::string database = fixtures::CreateDemoDatabase();
  auto backOffice = billtest::BackOffice(database);
  ArrangeDocument(*backOffice, c.kind, kNewDocument);

  StockSession s(database);
  db::DataSet& header = s.OpenList(c.kind);
  ASSERT_TRUE(header.Locate("IDKEY", Variant(kNewDocument)));
  // The row is bound to its document by key, not taken from the list's current record.
  db::DataSet& row = s.NewRow(c.kind, Variant(kNewDocument));
  row.FieldByName("IDCOMMODITY").SetAsInteger(kSugar);
  Set(row, c.set);
  row.Post();
  // Read after Post, when the row has its key.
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
  // After the save the session's write transaction is no longer active.
  EXPECT_FALSE(s.TrWrite.Active());
}

// Receipt traces: 10.00 less 15% gives a delivery and cost price of 8.50, sale 14.50 x 3 = 43.50,
// cost 8.50 x 3 = 25.50, and weight 0.9 x 3 = 2.7; an empty discount and quantity are stored as 0
// and 1; 9.99 x 0.67 = 6.6933 keeps four decimals while the total is 6.69. Inventory totals 5.00 x
// QUANTITYINDEPOT 2 = 10.00, not x QUANTITY 7; a transfer totals 75 x 2.5 = 187.50, ignoring
// SALEPRICEMOVE. Kinds other than receipts leave COSTAMOUNT null.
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
  // The demo document of the same kind, whose total must not move when the new document's row is
  // deleted.
  const int demoDocument = kind == DocTypeInventory  ? kInventory6001
                           : kind == DocTypeTransfer ? kTransfer6002
                           : kind == DocTypeWriteOff ? kWriteOff6003
                                                     : kReceipt6004;
  // Read before the session opens, as the reference for the two checks at the end.
  const Variant demoTotal = Stored(*backOffice, "SALEAMOUNT", Tables(kind).header, demoDocument);

  StockSession s(database);
  db::DataSet& header = s.OpenList(kind);
  db::DataSet& row = s.NewRow(kind, Variant(kNewDocument));
  row.FieldByName("IDCOMMODITY").SetAsInteger(kSugar);
  // A receipt takes its sale price through SALEPRICEDOC, the other kinds through SALEPRICE.
  row.FieldByName(kind == DocTypeGoodsReceipt ? "SALEPRICEDOC" : "SALEPRICE").SetAsInteger(10);
  // An inventory totals QUANTITYINDEPOT, so that is the count that gives 10 x 2 = 20 here.
  row.FieldByName(kind == DocTypeInventory ? "QUANTITYINDEPOT" : "QUANTITY").SetAsInteger(2);
  row.Post();
  ASSERT_EQ(Shown(Stored(*backOffice, "SALEAMOUNT", Tables(kind).header, kNewDocument)),
            Norm("20"));

  // Moves the list off the row's document, so the delete must total the document the row belongs
  // to and not the one the list stands on.
  ASSERT_TRUE(header.Locate("IDKEY", Variant(demoDocument)));
  // A row-edit dataset opened on the row by its key, apart from the dataset that posted it.
  db::DataSet& again = s.OpenRow(kind, row.FieldByName("IDKEY").AsInteger());
  again.Delete();
  // With no rows left the total becomes null, not zero.
  EXPECT_TRUE(Stored(*backOffice, "SALEAMOUNT", Tables(kind).header, kNewDocument).IsNull());
  if (kind == DocTypeGoodsReceipt) {
    EXPECT_TRUE(Stored(*backOffice, "COSTAMOUNT", Tables(kind).header, kNewDocument).IsNull());
  }
  EXPECT_EQ(Shown(Stored(*backOffice, "SALEAMOUNT", Tables(kind).header, demoDocument)),
            Shown(demoTotal));
  // The list, still on the demo document, shows that document's unchanged total after the delete.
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
  // Dated tomorrow, so the list of today, read again after the save, no longer holds it.
  header.FieldByName("IDDATE").SetValue(Day(1));
  header.Post();
  ASSERT_FALSE(list.Locate("IDKEY", key));

  // A row can be added under a document the list does not show; its key is given directly.
  db::DataSet& row = s.NewRow(DocTypeInventory, key);
  row.FieldByName("IDCOMMODITY").SetAsInteger(kSugar);
  row.FieldByName("SALEPRICE").SetAsDecimal(rtl::Decimal::Parse("42.5"));
  row.FieldByName("QUANTITYINDEPOT").SetAsInteger(3);
  row.Post();

  // 42.5 x QUANTITYINDEPOT 3 = 127.5 lands on the row's own document.
  EXPECT_EQ(Shown(Stored(*backOffice, "SALEAMOUNT", "INVENTORY", key.AsInteger())), Norm("127.5"));
  // The demo inventory keeps its total and its single row: nothing was added to the document the
  // list stood on before.
  EXPECT_EQ(Shown(Stored(*backOffice, "SALEAMOUNT", "INVENTORY", kInventory6001)), Norm("680"));
  EXPECT_EQ(backOffice
                ->QueryValue("select count(*) from inventorydata where idinventory=" +
                             std::to_string(kInventory6001))
                .AsInteger(),
            1);
  // A day offset of 1 lists tomorrow's documents, where the new inventory shows its total as text.
  db::DataSet& tomorrow = s.OpenList(DocTypeInventory, 1);
  ASSERT_TRUE(tomorrow.Locate("IDKEY", key));
  EXPECT_EQ(tomorrow.FieldByName("html_saleamount").AsString(), "127.5");
}

// ---- failures and other sessions ----

// ---- a save and its totals are one unit of work ----

const char* PriceField(int kind) {
  // Receipts price through SALEPRICEDOC, every other kind through SALEPRICE.
  return kind == DocTypeGoodsReceipt ? "SALEPRICEDOC" : "SALEPRICE";
}

const char* QuantityField(int kind) {
  // Each kind names the column it counts in, e.g. QUANTITYINDEPOT for inventories.
  return TStockDocuments::NamesOf(kind)->QuantityField;
}

// DocKeyField is the rows-table column that links a row to its header, so this counts the stored
// rows of one document.
int RowCount(db::Database& backOffice, int kind, int document) {
  return backOffice
      .QueryValue(std::string("select count(*) from ") + Tables(kind).rows + " where " +
                  TStockDocuments::NamesOf(kind)->DocKeyField + "=" + std::to_string(document))
      .AsInteger();
}

class FailingTotal : public ::testing::TestWithParam<int> {};

// The header refuses a total above 1000 and the loss of its last row: neither the row's save
// nor its delete may then stay in the database, and the clerk can correct the value.
TEST_P(FailingTotal, LeavesNoRowBehind) {
  const int kind = GetParam();
  const std::string database = fixtures::CreateDemoDatabase();
  auto backOffice = billtest::BackOffice(database);
  ArrangeDocument(*backOffice, kind, kNewDocument);
  // The trigger refuses a total above 1000 and a total that goes from a value to null, which is
  // what the delete of a document's last row produces.
  backOffice->ExecSQL(std::string("create trigger total_limit for ") + Tables(kind).header +
                      " before update as begin if (new.saleamount > 1000 or (new.saleamount is "
                      "null and old.saleamount is not null)) then exception lmx_error 'Refused "
                      "total'; end");

  StockSession s(database);
  db::DataSet& header = s.OpenList(kind);
  ASSERT_TRUE(header.Locate("IDKEY", Variant(kNewDocument)));
  db::DataSet& row = s.NewRow(kind, Variant(kNewDocument));
  row.FieldByName("IDCOMMODITY").SetAsInteger(kSugar);
  row.FieldByName(PriceField(kind)).SetAsInteger(500);
  // 500 x 3 = 1500 is past the trigger's limit of 1000.
  row.FieldByName(QuantityField(kind)).SetAsInteger(3);
  try {
    row.Post();
    FAIL() << "the total statement should have failed";
  } catch (const db::DbError& e) {
    // The session's message for an unsaved row comes first (find gives 0), and the database's text
    // follows it.
    EXPECT_EQ(std::string(e.what()).find(LangText("stockrownotsaved")), 0u) << e.what();
    EXPECT_NE(std::string(e.what()).find("Refused total"), std::string::npos) << e.what();
  }
  // The row stays in insert state with its values, so it can be corrected and posted again.
  EXPECT_EQ(row.State(), db::dsInsert);
  // The row insert is gone together with the failed total, so nothing is half saved.
  EXPECT_EQ(RowCount(*backOffice, kind, kNewDocument), 0);
  EXPECT_TRUE(Stored(*backOffice, "SALEAMOUNT", Tables(kind).header, kNewDocument).IsNull());
  // The failure also leaves no write transaction open.
  EXPECT_FALSE(s.TrWrite.Active());

  // Corrected, the same row saves with its total.
  row.FieldByName(QuantityField(kind)).SetAsInteger(1);
  // 500 x 1 = 500 is within the limit, so the same record now saves.
  row.Post();
  EXPECT_EQ(RowCount(*backOffice, kind, kNewDocument), 1);
  EXPECT_EQ(Shown(Stored(*backOffice, "SALEAMOUNT", Tables(kind).header, kNewDocument)),
            Norm("500"));
  EXPECT_EQ(Shown(header.FieldByName("SALEAMOUNT").Value()), Norm("500"));

  // A delete whose total fails leaves the row.
  db::DataSet& again = s.OpenRow(kind, row.FieldByName("IDKEY").AsInteger());
  // Deleting the only row would turn the total from 500 to null, which the trigger refuses.
  EXPECT_THROW(again.Delete(), db::DbError);
  EXPECT_EQ(RowCount(*backOffice, kind, kNewDocument), 1);
  // The row-edit dataset still holds the record after the refused delete.
  EXPECT_EQ(again.RecordCount(), 1);
  EXPECT_FALSE(s.TrWrite.Active());
}

INSTANTIATE_TEST_SUITE_P(Kinds, FailingTotal,
                         ::testing::Values(DocTypeInventory, DocTypeTransfer, DocTypeWriteOff,
                                           DocTypeGoodsReceipt));

// ---- the largest count ----

struct BoundCase {
  const char* name;
  int kind;
  // A receipt sets it as both its expected delivery price and its sale price; a transfer also as
  // SALEPRICEMOVE.
  const char* price;    // the row's price (a receipt's expected and sale price)
  const char* largest;  // the largest count the row accepts
  const char* named;    // the count the refusal names: the largest with the editor's decimals
};

// Lets gtest print a case by its name.
void PrintTo(const BoundCase& c, std::ostream* os) {
  *os << c.name;
}

class LargestCount : public ::testing::TestWithParam<BoundCase> {};

// Price x count must stay a 64-bit integer at the product's scale: 45.50 at scale 3 times a
// count at scale 6 allows (2^63 - 1) / 45500 millionths; a receipt's cost price has scale 4.
// Without a price only the column's 15 digits bound the count.
TEST_P(LargestCount, IsAcceptedAndOneMoreRefused) {
  const BoundCase& c = GetParam();
  const std::string database = fixtures::CreateDemoDatabase();
  auto backOffice = billtest::BackOffice(database);
  ArrangeDocument(*backOffice, c.kind, kNewDocument);
  StockSession s(database);
  ASSERT_TRUE(s.OpenList(c.kind).Locate("IDKEY", Variant(kNewDocument)));
  db::DataSet& row = s.NewRow(c.kind, Variant(kNewDocument));
  row.FieldByName("IDCOMMODITY").SetAsInteger(kSugar);
  // With the price set before the count, the bound on the count depends on it.
  row.FieldByName(PriceField(c.kind)).SetAsDecimal(rtl::Decimal::Parse(c.price));
  if (c.kind == DocTypeGoodsReceipt)
    row.FieldByName("DELIVERYPRICEEXPECT").SetAsDecimal(rtl::Decimal::Parse(c.price));
  if (c.kind == DocTypeTransfer)
    row.FieldByName("SALEPRICEMOVE").SetAsDecimal(rtl::Decimal::Parse(c.price));
  // Parsed through a Variant, so the text keeps all its six decimals.
  const rtl::Scaled largest = Variant(std::string(c.largest)).AsScaled();
  // At scale 6, value + 1 is exactly one millionth past the bound.
  ASSERT_EQ(largest.scale, 6);

  // The refusal message is a language text whose %s takes the named count.
  std::string expected = LangText("stockcountbound");
  expected.replace(expected.find("%s"), 2, c.named);
  // One millionth past the bound, above or below zero.
  for (const int64_t past : {largest.value + 1, -(largest.value + 1)}) {
    // Labels failures with the count that was tried, positive or negative.
    SCOPED_TRACE(past);
    // Set as a Scaled value so the count keeps all six decimals instead of being rounded by a
    // decimal parse.
    row.FieldByName(QuantityField(c.kind)).SetValue(Variant(rtl::Scaled{past, 6}));
    try {
      row.Post();
      FAIL() << "a count past the largest was saved";
    } catch (const db::DbError& e) {
      // The whole message must match, the named count included.
      EXPECT_EQ(std::string(e.what()), expected);
    }
    // A refused count leaves the row in insert state and nothing in the rows table.
    EXPECT_EQ(row.State(), db::dsInsert);
    EXPECT_EQ(RowCount(*backOffice, c.kind, kNewDocument), 0);
  }

  // Exactly the largest count is accepted and stored to the millionth.
  row.FieldByName(QuantityField(c.kind)).SetValue(Variant(largest));
  row.Post();
  EXPECT_EQ(Stored(*backOffice, QuantityField(c.kind), Tables(c.kind).rows,
                   row.FieldByName("IDKEY").AsInteger())
                .AsScaled()
                .value,
            largest.value);
  // The document and its rows still open, with the row's amount.
  db::DataSet& rows = *s.Stock().RowsOf(c.kind);
  // The rows dataset is parameterised by its document key; it is closed and opened again so the
  // query runs with the new key.
  rows.ParamByName("IDKey").SetAsInteger(kNewDocument);
  rows.Close();
  rows.Open();
  EXPECT_EQ(rows.RecordCount(), 1);
  // The stored row's amount is computed when the rows are read, not left null.
  EXPECT_FALSE(rows.FieldByName("SALEAMOUNT").IsNull());

  // A second row has no room left once the first fills the document's total.
  if (std::string(c.price) != "0") {
    // Skipped when the price is zero, since a zero amount leaves room for any second row; with a
    // price, 1000 x 1 more would push the document's total past what a 64-bit integer can hold.
    db::DataSet& second = s.NewRow(c.kind, Variant(kNewDocument));
    second.FieldByName("IDCOMMODITY").SetAsInteger(kSugar);
    second.FieldByName(PriceField(c.kind)).SetAsInteger(1000);
    // A receipt also needs an expected price so that its cost part is set.
    if (c.kind == DocTypeGoodsReceipt) second.FieldByName("DELIVERYPRICEEXPECT").SetAsInteger(1);
    second.FieldByName(QuantityField(c.kind)).SetAsInteger(1);
    EXPECT_THROW(second.Post(), db::DbError);
    EXPECT_EQ(RowCount(*backOffice, c.kind, kNewDocument), 1);
    // Drops the refused insert so the row-edit dataset is not left pending.
    second.Cancel();
  }
}

// The named count is cut to two decimals, not rounded: 202711473.337467 is named 202711473.33. The
// receipt's bound is ten times lower because its cost price carries scale 4 rather than 3: (2^63 -
// 1) / 455000 millionths gives 20271147.333746. Without a price NUMERIC(15,6) allows
// 999999999.999999.
INSTANTIATE_TEST_SUITE_P(
    Kinds, LargestCount,
    ::testing::Values(BoundCase{"Inventory", DocTypeInventory, "45.50", "202711473.337467",
                                "202711473.33"},
                      BoundCase{"Transfer", DocTypeTransfer, "45.50", "202711473.337467",
                                "202711473.33"},
                      BoundCase{"WriteOff", DocTypeWriteOff, "45.50", "202711473.337467",
                                "202711473.33"},
                      BoundCase{"Receipt", DocTypeGoodsReceipt, "45.50", "20271147.333746",
                                "20271147.33"},
                      BoundCase{"InventoryWithoutPrice", DocTypeInventory, "0",
                                "999999999.999999", "999999999.99"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- a row saved before counts were bounded ----

class RowPastTheBound : public ::testing::TestWithParam<int> {};

// A scanned code stored as a count: the document opens, and the row can be corrected, or
// deleted, which brings its total back.
TEST_P(RowPastTheBound, OpensAndCanBeCorrectedOrDeleted) {
  const int kind = GetParam();
  const std::string database = fixtures::CreateDemoDatabase();
  auto backOffice = billtest::BackOffice(database);
  ArrangeDocument(*backOffice, kind, kNewDocument);
  // The columns a back-office insert needs for a row; a receipt also stores its delivery and
  // document sale prices.
  const std::string rowColumns =
      std::string("(IDKEY, ") + TStockDocuments::NamesOf(kind)->DocKeyField +
      ", IDCOMMODITY, SALEPRICE, COSTPRICE, " + QuantityField(kind) +
      (kind == DocTypeGoodsReceipt ? ", DELIVERYPRICE, SALEPRICEDOC" : "") + ")";
  // Both rows store a barcode as their count, past the largest count the session would accept.
  for (int key : {91001, 91002})
    backOffice->ExecSQL(std::string("insert into ") + Tables(kind).rows + " " + rowColumns +
                        " values (" + std::to_string(key) + ", " + std::to_string(kNewDocument) +
                        ", " + std::to_string(kSugar) + ", 12.5, 10, 4820000000017" +
                        (kind == DocTypeGoodsReceipt ? ", 10, 12.5" : "") + ")");

  StockSession s(database);
  db::DataSet& list = s.OpenList(kind);
  ASSERT_TRUE(list.Locate("IDKEY", Variant(kNewDocument)));
  db::DataSet& rows = *s.Stock().RowsOf(kind);
  rows.ParamByName("IDKey").SetAsInteger(kNewDocument);
  rows.Close();
  // Reading such rows must not fail, even though their amount cannot be computed.
  ASSERT_NO_THROW(rows.Open());
  EXPECT_EQ(rows.RecordCount(), 2);
  // The first row's amount shows as null instead of an overflowed value.
  EXPECT_TRUE(rows.FieldByName("SALEAMOUNT").IsNull());

  // Such a row counts as nothing in the totals, so the other can be corrected meanwhile.
  db::DataSet& corrected = s.OpenRow(kind, 91001);
  ASSERT_EQ(corrected.RecordCount(), 1);
  corrected.Edit();
  corrected.FieldByName(QuantityField(kind)).SetAsInteger(2);
  corrected.Post();
  // 12.5 x 2 = 25; the other row, still past the bound, adds nothing.
  EXPECT_EQ(Shown(Stored(*backOffice, "SALEAMOUNT", Tables(kind).header, kNewDocument)),
            Norm("25"));

  // Deleting the other row leaves the corrected row alone, and the total stays 25.
  s.OpenRow(kind, 91002).Delete();
  EXPECT_EQ(RowCount(*backOffice, kind, kNewDocument), 1);
  EXPECT_EQ(Shown(Stored(*backOffice, "SALEAMOUNT", Tables(kind).header, kNewDocument)),
            Norm("25"));
}

INSTANTIATE_TEST_SUITE_P(Kinds, RowPastTheBound,
                         ::testing::Values(DocTypeInventory, DocTypeTransfer, DocTypeWriteOff,
                                           DocTypeGoodsReceipt));

// A save recomputes its document's total from every stored row, including those another session
// saved meanwhile: 680 + 10 x 3 + 5 x 2 = 720.
TEST(StockTotals, CountTheRowsOfOtherSessions) {
  const std::string database = fixtures::CreateDemoDatabase();
  auto backOffice = billtest::BackOffice(database);
  StockSession s(database);
  db::DataSet& list = s.OpenList(DocTypeInventory);
  ASSERT_TRUE(list.Locate("IDKEY", Variant(kInventory6001)));

  // A second session with its own connection, which posts first.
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
  // The list shows the recomputed total after the session's own save, not its earlier total plus
  // this row.
  EXPECT_EQ(list.FieldByName("html_saleamount").AsString(), "720");
}

}  // namespace
}  // namespace stocktest
