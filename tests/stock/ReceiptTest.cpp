// Goods receipts on loopback: rows from search hits with their prices, the row editor's tests,
// the rows page with its disclosure icon, rows gone meanwhile, and a new receipt's road.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "StockClerk.h"
#include "common/ULang.h"
#include "screens/stock/StockScreens.h"
#include "screens/stock/UmdInvoice01Data.h"

namespace stocktest {
namespace {

using ReceiptTest = StockScreens;

// Demo goods. Sugar: 35 / 42.5, stock 117 over the company's depots. Coffee: 12.5 / 18 in
// euros. Yeast: delivery price 0. Vinegar: no delivery price. Starch: moved by no depot.
const char* const kSugar = "4820000000017";
const char* const kCoffee = "4820000000093";
const char* const kYeast = "4820000000147";
const char* const kVinegar = "4820000000154";
const char* const kStarch = "4820000000178";

const char* const kForm = "mdlInvoice01Data";
const char* const kEditor = "frmInv01DataEdit";

// The list of today's receipts, then a tap on ПН-6004.
void OpenReceipt6004(ClerkSession& s) {
  s.OpenList(DocTypeGoodsReceipt);
  int row = s.Run([](TUniMainModule& m) { return ClerkSession::RowOf(m.Invoice01, 6004); });
  ASSERT_GE(row, 0);
  s.Tap("mdlDocList", "DBListDoc", row);
  ASSERT_EQ(s.Front(), kForm);
}

void Scan(ClerkSession& s, const std::string& code) {
  s.Enter(kForm, "SearchText", code);
}

// The disclosure icon of a row of the rows page.
void Disclose(ClerkSession& s, int row) {
  const std::string id = s.Id(kForm, "DataGrid");
  json args{{"row", row}};
  json v = s.PropOf(id, "rv");
  if (v.is_number_integer()) args["v"] = v;
  s.Send(id, "disclose", args);
}

// The row of the receipt's rows list with this key; -1 when it is not listed.
int ListedRow(ClerkSession& s, int rowKey) {
  return s.Run([&](TUniMainModule& m) { return ClerkSession::RowOf(m.Dealership01Data, rowKey); });
}

// What the editor shows: name, barcode, expected price, sale price, quantity.
std::vector<std::string> EditorValues(ClerkSession& s) {
  std::vector<std::string> out;
  for (const char* e :
       {"UnimDBEdit1", "UnimDBEdit2", "UnimDBNumberEdit1", "UnimDBNumberEdit3", "UnimDBNumberEdit2"}) {
    json v = s.Prop(kEditor, e, "value");
    out.push_back(v.is_string() ? v.get<std::string>() : v.dump());
  }
  return out;
}

// The ids the session focused since operation `from`.
std::vector<std::string> FocusedSince(ClerkSession& s, size_t from) {
  std::vector<std::string> out;
  for (size_t i = from; i < s.Ops().size(); ++i)
    if (s.Ops()[i]["op"] == "focus") out.push_back(s.Ops()[i]["id"].get<std::string>());
  return out;
}

// Columns of the receipt's row of an item, as stored.
std::map<std::string, std::string> StoredRow(const std::string& database, int receipt,
                                             const std::string& barcode,
                                             const std::vector<std::string>& columns) {
  std::string list;
  for (auto& c : columns) list += (list.empty() ? "" : ", ") + c;
  auto rows = waitertest::Select(database, "select " + list + " from DEALERSHIP01 where IDINVOICE01 = " +
                                               std::to_string(receipt) + " and BARCODE = '" +
                                               barcode + "'");
  std::map<std::string, std::string> out;
  for (size_t i = 0; rows.size() == 1 && i < columns.size(); ++i) out[columns[i]] = rows[0][i];
  return out;
}

std::string CostTotal(const std::string& database, int receipt) {
  return Stored(database, "select COSTAMOUNT from INVOICE01 where IDKEY = " + std::to_string(receipt));
}

// Without the dialog a scanned item is saved at once: the hit's columns, the sale price in
// hryvnias, the supplier's price in the item's own currency (0 becomes 0.01), quantity 1 however
// much the company holds, and the receipt's cost total grows by one delivery price.
TEST_F(ReceiptTest, AScanWithoutTheDialogSavesOneOfTheItemAtItsPrices) {
  struct Case {
    const char* barcode;
    std::map<std::string, std::string> row;
    const char* costTotal;
  };
  const std::vector<std::string> columns = {"IDCOMMODITY", "IDMEASURE", "DELIVERYPRICEEXPECT",
                                            "DELIVERYPRICE", "COSTPRICE", "SALEPRICEDOC",
                                            "SALEPRICE", "QUANTITY", "ISGO"};
  const Case cases[] = {
      {kSugar,
       {{"IDCOMMODITY", "2001"}, {"IDMEASURE", "шт"}, {"DELIVERYPRICEEXPECT", "35"},
        {"DELIVERYPRICE", "35"}, {"COSTPRICE", "35"}, {"SALEPRICEDOC", "42.5"},
        {"SALEPRICE", "42.5"}, {"QUANTITY", "1"}, {"ISGO", "1"}},
       "1263.8"},
      {kCoffee,
       {{"IDCOMMODITY", "2022"}, {"IDMEASURE", "шт"}, {"DELIVERYPRICEEXPECT", "12.5"},
        {"DELIVERYPRICE", "12.5"}, {"COSTPRICE", "12.5"}, {"SALEPRICEDOC", "806.4"},
        {"SALEPRICE", "806.4"}, {"QUANTITY", "1"}, {"ISGO", "1"}},
       "1241.3"},
      {kYeast,
       {{"IDCOMMODITY", "2026"}, {"IDMEASURE", "шт"}, {"DELIVERYPRICEEXPECT", "0.01"},
        {"DELIVERYPRICE", "0.01"}, {"COSTPRICE", "0.01"}, {"SALEPRICEDOC", "12"},
        {"SALEPRICE", "12"}, {"QUANTITY", "1"}, {"ISGO", "1"}},
       "1228.81"},
      // An empty price stays empty here; the row rules store 0.
      {kVinegar,
       {{"IDCOMMODITY", "2027"}, {"IDMEASURE", "шт"}, {"DELIVERYPRICEEXPECT", "0"},
        {"DELIVERYPRICE", "0"}, {"COSTPRICE", "0"}, {"SALEPRICEDOC", "27.5"},
        {"SALEPRICE", "27.5"}, {"QUANTITY", "1"}, {"ISGO", "1"}},
       "1228.8"},
  };
  Settings(0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.barcode);
    database = fixtures::CreateDemoDatabase();
    Settings(0);
    ClerkSession s;
    OpenReceipt6004(s);
    const size_t mark = s.Ops().size();
    Scan(s, c.barcode);
    EXPECT_FALSE(s.Showing(kEditor));
    EXPECT_EQ(StoredRow(database, 6004, c.barcode, columns), c.row);
    EXPECT_EQ(CostTotal(database, 6004), c.costTotal);
    // Ready for the next scan.
    EXPECT_EQ(s.Prop(kForm, "SearchText", "value"), "");
    EXPECT_EQ(FocusedSince(s, mark).back(), s.Id(kForm, "SearchText"));
    EXPECT_FALSE(s.Run([](TUniMainModule& m) { return m.ItemsSearch_Inv01.Active(); }));
    EXPECT_TRUE(s.TakeTexts().empty());
  }
}

// With the dialog the editor opens on the new row, prefilled from the hit: the quantity is the
// company's stock, or empty when no depot holds the item. Cancel leaves no row.
TEST_F(ReceiptTest, TheEditorOpensOnANewRowPrefilledFromTheHit) {
  struct Case {
    const char* barcode;
    std::vector<std::string> shown;
  };
  const Case cases[] = {
      {kSugar, {"Цукор білий 1 кг", kSugar, "35", "42.5", "117"}},
      {kCoffee, {"Кава в зернах арабіка 1 кг", kCoffee, "12.5", "806.4", "2"}},
      {kYeast, {"Дріжджі сухі 11 г", kYeast, "0.01", "12", "50"}},
      {kVinegar, {"Оцет яблучний 0,5 л", kVinegar, "", "27.5", "12"}},
      {kStarch, {"Крохмаль картопляний 200 г", kStarch, "15.4", "21", ""}},
  };
  ClerkSession s;
  OpenReceipt6004(s);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.barcode);
    const size_t mark = s.Ops().size();
    Scan(s, c.barcode);
    ASSERT_TRUE(s.Showing(kEditor));
    EXPECT_EQ(s.Caption(kEditor), LangText("new"));
    EXPECT_EQ(s.Prop(kEditor, "UnimBitBtn3", "hidden"), true);
    EXPECT_EQ(EditorValues(s), c.shown);
    EXPECT_EQ(FocusedSince(s, mark).back(), s.Id(kEditor, "UnimDBNumberEdit2"));
    s.Click(kEditor, "UnimBitBtn2");
    EXPECT_FALSE(s.Showing(kEditor));
  }
  EXPECT_EQ(Stored(database, "select count(*) from DEALERSHIP01 where IDINVOICE01 = 6004"), "2");
  EXPECT_EQ(CostTotal(database, 6004), "1228.8");
}

// Save tests the expected price (> 0), the sale price (>= 0) and the quantity (> 0) in this
// order: the first out of bounds gets the focus and nothing is saved or shown; Enter never saves.
TEST_F(ReceiptTest, SaveFocusesTheFirstValueOutOfBounds) {
  struct Case {
    const char* name;
    std::map<std::string, json> typed;
    const char* focused;  // nullptr: saved
  };
  const Case cases[] = {
      {"price 0", {{"UnimDBNumberEdit1", "0"}}, "UnimDBNumberEdit1"},
      {"price empty", {{"UnimDBNumberEdit1", ""}}, "UnimDBNumberEdit1"},
      {"price negative", {{"UnimDBNumberEdit1", "-5"}}, "UnimDBNumberEdit1"},
      {"sale -1", {{"UnimDBNumberEdit3", "-1"}}, "UnimDBNumberEdit3"},
      {"sale empty", {{"UnimDBNumberEdit3", ""}}, "UnimDBNumberEdit3"},
      {"quantity 0", {{"UnimDBNumberEdit2", "0"}}, "UnimDBNumberEdit2"},
      {"quantity -1", {{"UnimDBNumberEdit2", "-1"}}, "UnimDBNumberEdit2"},
      {"quantity empty", {{"UnimDBNumberEdit2", ""}}, "UnimDBNumberEdit2"},
      {"all wrong", {{"UnimDBNumberEdit1", "0"}, {"UnimDBNumberEdit3", "-1"}, {"UnimDBNumberEdit2", "0"}},
       "UnimDBNumberEdit1"},
      {"sale and quantity wrong", {{"UnimDBNumberEdit3", "-2"}, {"UnimDBNumberEdit2", ""}},
       "UnimDBNumberEdit3"},
      {"sale 0 is a price", {{"UnimDBNumberEdit3", "0"}, {"UnimDBNumberEdit2", "3"}}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    database = fixtures::CreateDemoDatabase();
    Settings();
    ClerkSession s;
    OpenReceipt6004(s);
    Scan(s, kSugar);
    ASSERT_TRUE(s.Showing(kEditor));
    json vals = json::object();
    for (auto& [name, value] : c.typed) vals[s.Id(kEditor, name)] = value;
    // Enter in any edit changes nothing.
    for (const char* e : {"UnimDBNumberEdit1", "UnimDBNumberEdit3", "UnimDBNumberEdit2"})
      s.Send(s.Id(kEditor, e), "keyup", {{"key", 13}}, vals);
    ASSERT_TRUE(s.Showing(kEditor));
    const size_t mark = s.Ops().size();
    s.Send(s.Id(kEditor, "UnimBitBtn1"), "click", json::object(), vals);
    const std::string rows =
        Stored(database, "select count(*) from DEALERSHIP01 where IDINVOICE01 = 6004");
    if (c.focused) {
      EXPECT_TRUE(s.Showing(kEditor));
      EXPECT_EQ(FocusedSince(s, mark), std::vector<std::string>{s.Id(kEditor, c.focused)});
      EXPECT_EQ(rows, "2");
      s.Click(kEditor, "UnimBitBtn2");
    } else {
      EXPECT_FALSE(s.Showing(kEditor));
      EXPECT_EQ(rows, "3");
      EXPECT_EQ(StoredRow(database, 6004, kSugar, {"SALEPRICE", "QUANTITY"}),
                (std::map<std::string, std::string>{{"SALEPRICE", "0"}, {"QUANTITY", "3"}}));
    }
    EXPECT_TRUE(s.TakeTexts().empty());
  }
}

// A post the database refuses goes to the error box; the editor stays open on the row, and a
// corrected value saves.
TEST_F(ReceiptTest, ARefusedPostKeepsTheEditorOpen) {
  shelltest::Arrange(database).Sql(
      "alter table DEALERSHIP01 add constraint CK_RECEIPT_LIMIT check (QUANTITY < 1000)");
  ClerkSession s;
  OpenReceipt6004(s);
  Scan(s, kSugar);
  ASSERT_TRUE(s.Showing(kEditor));
  s.Send(s.Id(kEditor, "UnimBitBtn1"), "click", json::object(),
         {{s.Id(kEditor, "UnimDBNumberEdit2"), "5000"}});
  EXPECT_TRUE(s.Showing(kEditor));
  std::vector<std::string> texts = s.TakeTexts();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_NE(texts[0].find("CK_RECEIPT_LIMIT"), std::string::npos) << texts[0];
  EXPECT_EQ(Stored(database, "select count(*) from DEALERSHIP01 where IDINVOICE01 = 6004"), "2");
  s.Answer(waitertest::mrOk);
  s.Send(s.Id(kEditor, "UnimBitBtn1"), "click", json::object(),
         {{s.Id(kEditor, "UnimDBNumberEdit2"), "50"}});
  EXPECT_FALSE(s.Showing(kEditor));
  EXPECT_EQ(StoredRow(database, 6004, kSugar, {"QUANTITY"}),
            (std::map<std::string, std::string>{{"QUANTITY", "50"}}));
}

// A count the receipt cannot hold (a scanned code) is refused before anything is written, with
// one message naming the largest count; the editor stays open for the clerk's own count.
TEST_F(ReceiptTest, ACountPastTheBoundIsRefusedWithTheLargestCount) {
  ClerkSession s;
  OpenReceipt6004(s);
  Scan(s, kSugar);
  ASSERT_TRUE(s.Showing(kEditor));
  s.TakeTexts();
  s.Send(s.Id(kEditor, "UnimBitBtn1"), "click", json::object(),
         {{s.Id(kEditor, "UnimDBNumberEdit2"), "4820000000017"}});
  EXPECT_TRUE(s.Showing(kEditor));
  std::vector<std::string> texts = s.TakeTexts();
  ASSERT_EQ(texts.size(), 1u);
  const std::string bound = LangText("stockcountbound");
  EXPECT_EQ(texts[0].substr(0, bound.find("%s")), bound.substr(0, bound.find("%s"))) << texts[0];
  EXPECT_EQ(Stored(database, "select count(*) from DEALERSHIP01 where IDINVOICE01 = 6004"), "2");
  s.Answer(waitertest::mrOk);
  s.Send(s.Id(kEditor, "UnimBitBtn1"), "click", json::object(),
         {{s.Id(kEditor, "UnimDBNumberEdit2"), "3"}});
  EXPECT_FALSE(s.Showing(kEditor));
  EXPECT_EQ(StoredRow(database, 6004, kSugar, {"QUANTITY"}),
            (std::map<std::string, std::string>{{"QUANTITY", "3"}}));
}

// A text that is no count (two codes run together) never reaches the engine: the save says so
// once, naming it, and stores nothing; the clerk's own count then saves.
TEST_F(ReceiptTest, ATextThatIsNoCountIsRefusedAtTheSave) {
  ClerkSession s;
  OpenReceipt6004(s);
  Scan(s, kSugar);
  ASSERT_TRUE(s.Showing(kEditor));
  s.TakeTexts();
  const std::string count = s.Id(kEditor, "UnimDBNumberEdit2");
  s.Send(s.Id(kEditor, "UnimBitBtn1"), "click", json::object(), {{count, "48200004820000000055"}});
  EXPECT_TRUE(s.Showing(kEditor));
  EXPECT_EQ(s.TakeTexts(),
            std::vector<std::string>{StockText("stocknotacount", "48200004820000000055")});
  EXPECT_EQ(Stored(database, "select count(*) from DEALERSHIP01 where IDINVOICE01 = 6004"), "2");
  s.Answer(waitertest::mrOk);
  s.Send(s.Id(kEditor, "UnimBitBtn1"), "click", json::object(), {{count, "3"}});
  EXPECT_FALSE(s.Showing(kEditor));
  EXPECT_EQ(StoredRow(database, 6004, kSugar, {"QUANTITY"}),
            (std::map<std::string, std::string>{{"QUANTITY", "3"}}));
}

// A receipt the back office has not numbered, or whose supplier has no name, opens whole: the
// empty value reads as an empty text in the caption, and the lists have their titles and widths.
TEST_F(ReceiptTest, AReceiptWithAnEmptyNumberOrSupplierNameOpens) {
  const std::string supplier =
      Stored(database, "select IDSUPPLIER from INVOICE01 where IDKEY = 6004");
  const std::string name = Stored(database, "select TEXT from SUPPLIER where IDKEY = " + supplier);
  const std::string number = Stored(database, "select IDNO from INVOICE01 where IDKEY = 6004");
  const struct {
    const char* what;
    const char* sql;
    std::string caption;
  } cases[] = {
      {"no number", "update INVOICE01 set IDNO = null where IDKEY = 6004", name + " № "},
      {"supplier without a name", "update SUPPLIER set TEXT = null where IDKEY = ", " № " + number},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    database = fixtures::CreateDemoDatabase();
    Settings();
    std::string sql = c.sql;
    if (sql.back() == ' ') sql += supplier;
    shelltest::Arrange(database).Sql(sql);
    ClerkSession s;
    s.TakeTexts();
    OpenReceipt6004(s);
    EXPECT_TRUE(s.TakeTexts().empty());
    EXPECT_EQ(s.Caption(kForm), c.caption);
    for (const char* grid : {"SearchGrid", "DataGrid"}) {
      SCOPED_TRACE(grid);
      const json cols = s.Prop(kForm, grid, "cols");
      ASSERT_EQ(cols.size(), 3u);
      for (const json& col : cols) {
        EXPECT_NE(col["t"], "");
        EXPECT_GT(col["w"].get<int>(), 0);
      }
    }
    s.TitleButton(kForm, 2);
    EXPECT_EQ(s.Rows(kForm, "DataGrid").size(), 2u);
  }
}

// The rows page: the disclosure icon opens a row in "edit" with the delete button; the list
// shows the saved values at once; a price with cents keeps them when only the quantity changes;
// a tap elsewhere on the row opens nothing.
TEST_F(ReceiptTest, ADisclosedRowIsEditedAndTheListFollows) {
  shelltest::Arrange(database).Sql(
      "update DEALERSHIP01 set DELIVERYPRICEEXPECT = 1234.5 where IDKEY = 6104");
  ClerkSession s;
  OpenReceipt6004(s);
  s.TitleButton(kForm, 2);
  int row = ListedRow(s, 6104);
  ASSERT_GE(row, 0);
  s.Tap(kForm, "DataGrid", row);
  EXPECT_FALSE(s.Showing(kEditor));
  Disclose(s, row);
  ASSERT_TRUE(s.Showing(kEditor));
  EXPECT_EQ(s.Caption(kEditor), LangText("edit"));
  EXPECT_NE(s.Prop(kEditor, "UnimBitBtn3", "hidden"), true);
  EXPECT_EQ(EditorValues(s), (std::vector<std::string>{"Молоко 2,5% 900 г", "4820000000055",
                                                       "1234.5", "39.9", "24"}));
  s.Send(s.Id(kEditor, "UnimBitBtn1"), "click", json::object(),
         {{s.Id(kEditor, "UnimDBNumberEdit2"), "30"}});
  EXPECT_FALSE(s.Showing(kEditor));
  EXPECT_EQ(Stored(database, "select DELIVERYPRICEEXPECT from DEALERSHIP01 where IDKEY = 6104"),
            "1234.5");
  // 1234.5 less 2.5 %: 1203.6375 a piece, to four decimals.
  auto rows = s.Rows(kForm, "DataGrid");
  ASSERT_GT(rows.size(), static_cast<size_t>(row));
  EXPECT_EQ(rows[row][1], "1203.6375");
  EXPECT_EQ(rows[row][2], "30");
  EXPECT_EQ(CostTotal(database, 6004), "36589.13");
}

// Deleting from the editor needs no answer; the list and the totals follow.
TEST_F(ReceiptTest, DeleteTakesTheRowAndItsTotals) {
  ClerkSession s;
  OpenReceipt6004(s);
  s.TitleButton(kForm, 2);
  Disclose(s, ListedRow(s, 6105));
  ASSERT_TRUE(s.Showing(kEditor));
  s.Click(kEditor, "UnimBitBtn3");
  EXPECT_FALSE(s.Showing(kEditor));
  EXPECT_TRUE(s.TakeTexts().empty());
  EXPECT_EQ(ListedRow(s, 6105), -1);
  EXPECT_EQ(s.Rows(kForm, "DataGrid").size(), 1u);
  EXPECT_EQ(CostTotal(database, 6004), "748.8");
  EXPECT_EQ(Stored(database, "select SALEAMOUNT from INVOICE01 where IDKEY = 6004"), "957.6");
}

// Without the dialog a disclosed row opens nothing and is saved as it stands: its values stay,
// the totals are computed again.
TEST_F(ReceiptTest, WithoutTheDialogADisclosedRowKeepsItsValues) {
  Settings(0);
  shelltest::Arrange(database).Sql("update INVOICE01 set COSTAMOUNT = 1 where IDKEY = 6004");
  ClerkSession s;
  OpenReceipt6004(s);
  s.TitleButton(kForm, 2);
  Disclose(s, ListedRow(s, 6104));
  EXPECT_FALSE(s.Showing(kEditor));
  EXPECT_EQ(StoredRow(database, 6004, "4820000000055",
                      {"QUANTITY", "DELIVERYPRICEEXPECT", "SALEPRICEDOC"}),
            (std::map<std::string, std::string>{
                {"QUANTITY", "24"}, {"DELIVERYPRICEEXPECT", "32"}, {"SALEPRICEDOC", "39.9"}}));
  EXPECT_EQ(CostTotal(database, 6004), "1228.8");
}

// A row another clerk deleted: its disclosure opens no editor, adds no row, and the list
// drops it.
TEST_F(ReceiptTest, ARowDeletedMeanwhileOpensNothing) {
  for (int showDialog : {1, 0}) {
    SCOPED_TRACE(showDialog ? "with the dialog" : "without the dialog");
    database = fixtures::CreateDemoDatabase();
    Settings(showDialog);
    shelltest::Arrange a(database);
    ClerkSession s;
    OpenReceipt6004(s);
    s.TitleButton(kForm, 2);
    const int row = ListedRow(s, 6104);
    ASSERT_GE(row, 0);
    a.Sql("delete from DEALERSHIP01 where IDKEY = 6104");
    const size_t mark = s.Ops().size();
    Disclose(s, row);
    for (size_t i = mark; i < s.Ops().size(); ++i) EXPECT_NE(s.Ops()[i]["op"], "show");
    EXPECT_FALSE(s.Showing(kEditor));
    EXPECT_EQ(ListedRow(s, 6104), -1);
    EXPECT_EQ(Stored(database, "select count(*) from DEALERSHIP01"), "1");
    EXPECT_TRUE(s.TakeTexts().empty());
  }
}

// A new receipt dated ten days on: its screen opens at once, captioned with the supplier and
// number; its rows, totals and the rates of its own date belong to it, and ПН-6004 is untouched.
TEST_F(ReceiptTest, ANewReceiptGetsItsRowsTotalsAndRates) {
  Settings(0);
  ClerkSession s;
  s.OpenList(DocTypeGoodsReceipt);
  s.TitleButton("mdlDocList", 1);
  ASSERT_EQ(s.Front(), "frmDocList");
  const std::string later =
      rtl::FormatDateTime("yyyy-mm-dd", rtl::IncDay(rtl::Today(), 10));
  s.Send(s.Id("frmDocList", "UnimBitBtn1"), "click", json::object(),
         {{s.Id("frmDocList", "FldSet_4_Date"), later},
          {s.Id("frmDocList", "FldSet_4_Supplier"), 2}});
  ASSERT_EQ(s.Front(), kForm);
  const int receipt = s.Run([](TUniMainModule&) { return mdlInvoice01Data().DocKey(); });
  ASSERT_GE(receipt, 10000);
  EXPECT_EQ(s.Caption(kForm), "ФОП Гнатюк О. В. № " + std::to_string(receipt));
  Scan(s, kCoffee);
  Scan(s, kSugar);
  // The euro's selling rate from its tenth day on is 51.
  EXPECT_EQ(StoredRow(database, receipt, kCoffee, {"SALEPRICE", "DELIVERYPRICE"}),
            (std::map<std::string, std::string>{{"SALEPRICE", "918"}, {"DELIVERYPRICE", "12.5"}}));
  EXPECT_EQ(CostTotal(database, receipt), "47.5");
  EXPECT_EQ(Stored(database, "select SALEAMOUNT from INVOICE01 where IDKEY = " +
                                 std::to_string(receipt)),
            "960.5");
  s.TitleButton(kForm, 2);
  EXPECT_EQ(s.Rows(kForm, "DataGrid").size(), 2u);
  EXPECT_EQ(Stored(database, "select count(*) from DEALERSHIP01 where IDINVOICE01 = 6004"), "2");
  EXPECT_EQ(CostTotal(database, 6004), "1228.8");
}

// Hits of a name fragment stay listed by name; a tap on one adds it. Texts shorter than two
// characters, or any key but Enter, run nothing.
TEST_F(ReceiptTest, SeveralHitsWaitForATap) {
  Settings(0);
  ClerkSession s;
  OpenReceipt6004(s);
  auto searchText = [&s] {
    return s.Run([](TUniMainModule&) { return mdlInvoice01Data().SearchText->Text(); });
  };
  s.Enter(kForm, "SearchText", " К ");
  EXPECT_EQ(searchText(), " К ");
  s.Type(kForm, "SearchText", "Кава", "keyup", 65);
  EXPECT_EQ(searchText(), "Кава");
  EXPECT_FALSE(s.Run([](TUniMainModule& m) { return m.ItemsSearch_Inv01.Active(); }));
  s.Enter(kForm, "SearchText", "Кава");
  auto hits = s.Rows(kForm, "SearchGrid");
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_EQ(hits[0][0], "Кава & вершки <10 пак.>");
  EXPECT_EQ(hits[1], (std::vector<std::string>{"Кава в зернах арабіка 1 кг", "12.5", kCoffee}));
  EXPECT_EQ(s.Prop(kForm, "SearchText", "value"), "");
  s.Tap(kForm, "SearchGrid", 1);
  EXPECT_EQ(StoredRow(database, 6004, kCoffee, {"QUANTITY"}),
            (std::map<std::string, std::string>{{"QUANTITY", "1"}}));
  EXPECT_TRUE(s.Rows(kForm, "SearchGrid").empty());
  // Nothing found: the clerk is told; the text is empty again, and ready once the message is
  // closed.
  s.Enter(kForm, "SearchText", "Ананас");
  EXPECT_TRUE(s.Rows(kForm, "SearchGrid").empty());
  EXPECT_EQ(s.Prop(kForm, "SearchText", "value"), "");
  EXPECT_EQ(s.TakeTexts(), std::vector<std::string>{StockText("stocknotfound", "Ананас")});
  const size_t from = s.Ops().size();
  s.Answer(waitertest::mrOk);
  EXPECT_EQ(FocusedSince(s, from), std::vector<std::string>{s.Id(kForm, "SearchText")});
  EXPECT_EQ(s.Prop(kForm, "SearchText", "ro"), nullptr);
}

}  // namespace
}  // namespace stocktest
