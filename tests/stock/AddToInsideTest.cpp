// Items becoming rows of inventories, transfers and write-offs, and taps on the rows.
#include <gtest/gtest.h>

#include <map>

#include "StockClerk.h"
#include "common/ULang.h"
#include "screens/stock/StockScreens.h"
#include "screens/stock/UmdlDocInside.h"

namespace stocktest {
namespace {

using AddToInsideTest = StockScreens;

// Mineral water: one batch of 24 in depot 1 at 29, cost 21, colour 0.
const char* const kWater = "4820000000086";

// One entry per document kind: the kind constant, the demo document the session opens, the rows
// table with its column that points at that document, and the name of the editor's quantity
// control for that kind.
struct Kind {
  int kind;
  int document;
  const char* table;
  const char* documentColumn;
  const char* quantityEdit;
};
// The three kinds the add test walks through; WaterRow builds its select from table and
// documentColumn.
const Kind kKinds[] = {
    {DocTypeInventory, 6001, "INVENTORYDATA", "IDINVENTORY", "FldSet_0_quantity"},
    {DocTypeTransfer, 6002, "DEALERSHIP05", "IDINVOICE05", "FldSet_1_Quantity"},
    {DocTypeWriteOff, 6003, "DEALERSHIP04", "IDINVOICE04", "FldSet_2_quantity"}};

// The columns of the new water row of the document, as stored.
std::map<std::string, std::string> WaterRow(const std::string& database, const Kind& k,
                                            const std::vector<std::string>& columns) {
  std::string list;
  // Joins the names with ", ": {"SALEPRICE", "BARCODE"} gives "SALEPRICE, BARCODE", because the
  // separator is skipped while the list is still empty.
  for (auto& c : columns) list += (list.empty() ? "" : ", ") + c;
  auto rows = waitertest::Select(database, "select " + list + " from " + k.table + " where " +
                                               k.documentColumn + " = " +
                                               std::to_string(k.document) +
                                               " and IDCOMMODITY = 2021");
  std::map<std::string, std::string> out;
  // The map is filled only when exactly one row matches. A missing or doubled water row therefore
  // yields an empty map, which fails the comparison instead of indexing past the result.
  for (size_t i = 0; rows.size() == 1 && i < columns.size(); ++i) out[columns[i]] = rows[0][i];
  return out;
}

TEST_F(AddToInsideTest, AHitBecomesARowOfTheOpenDocumentWithTheFieldsOfItsKind) {
  for (const Kind& k : kKinds) {
    // Each kind runs twice: 1 opens the editor on the scan, 0 stores the row at once.
    for (int showDialog : {1, 0}) {
      SCOPED_TRACE(std::string(k.table) + (showDialog ? " with the editor" : " saved at once"));
      // A fresh demo database each pass, so the row added by the previous pass does not give
      // WaterRow a second match.
      database = fixtures::CreateDemoDatabase();
      Settings(showDialog);
      ClerkSession s;
      s.OpenDocument(k.kind, k.document);
      s.Scan(kWater);
      if (showDialog) {
        ASSERT_TRUE(s.Showing("frmDocInside"));
        EXPECT_EQ(s.Caption("frmDocInside"), LangText("new"));
        EXPECT_EQ(s.Prop("frmDocInside", "UnimBitBtn3", "hidden"), true);
        // Enter keeps the prefilled quantity: the hit's stock.
        s.Enter("frmDocInside", k.quantityEdit, "24");
      }
      EXPECT_FALSE(s.Showing("frmDocInside"));
      // The quantity the clerk ends with: the 24 confirmed in the editor, or 1 when the row is
      // saved without it.
      const std::string entered = showDialog ? "24" : "1";
      std::map<std::string, std::string> expected = {
          {"SALEPRICE", "29"}, {"BARCODE", kWater}, {"IDCOLOR", "0"},
          {"COSTPRICE", "0"},  {"IDSCHEME", "67"}};
      std::vector<std::string> columns = {"SALEPRICE", "BARCODE", "IDCOLOR", "COSTPRICE",
                                          "IDSCHEME", "QUANTITY"};
      // Inventories keep the book stock in QUANTITY whatever is entered. Other kinds store the
      // entered quantity there and mark the row with ISGO -1.
      if (k.kind == DocTypeInventory) {
        // The book quantity is the stock; the counted one is what the clerk enters.
        expected["QUANTITY"] = "24";
        expected["QUANTITYINDEPOT"] = entered;
        columns.push_back("QUANTITYINDEPOT");
      } else {
        expected["QUANTITY"] = entered;
        expected["ISGO"] = "-1";
        columns.push_back("ISGO");
      }
      // Only transfers carry SALEPRICEMOVE, equal to the sale price 29.
      if (k.kind == DocTypeTransfer) {
        expected["SALEPRICEMOVE"] = "29";
        columns.push_back("SALEPRICEMOVE");
      }
      EXPECT_EQ(WaterRow(database, k, columns), expected);
      // Inventory rows also get a LASTCREATE stamp. It is checked only for being set, since its
      // value depends on when the row was made.
      if (k.kind == DocTypeInventory) {
        EXPECT_NE(Stored(database,
                         "select LASTCREATE from INVENTORYDATA where IDINVENTORY = 6001 and "
                         "IDCOMMODITY = 2021"),
                  "<null>");
      }
      // The search is done with; the text is ready for the next scan.
      EXPECT_FALSE(s.Run([](TUniMainModule& m) { return m.ItemsSearch_Inv.Active(); }));
      EXPECT_EQ(s.Run([](TUniMainModule&) { return mdlDocInside().SearchFrame1->SearchText->Text(); }),
                "");
      EXPECT_TRUE(s.TakeTexts().empty());
    }
  }
}

// A text that finds nothing is reported, never passed over in silence: one message naming it,
// no editor; once the clerk closes it the search text has the focus again, editable.
TEST_F(AddToInsideTest, ATextThatFindsNothingIsReported) {
  ClerkSession s;
  s.OpenDocument(DocTypeInventory, 6001);
  // Taken once before the loop; both texts must give the focus back to this same control.
  const std::string search = s.Id("mdlDocInside", "SearchText");
  for (const char* text : {"0000000017", "Ананас"}) {
    SCOPED_TRACE(text);
    s.Scan(text);
    EXPECT_FALSE(s.Showing("frmDocInside"));
    EXPECT_EQ(s.TakeTexts(), std::vector<std::string>{StockText("stocknotfound", text)});
    // Ops logged from here on are the ones caused by closing the message, so only its focus moves
    // are counted.
    const size_t from = s.Ops().size();
    s.Answer(waitertest::mrOk);
    std::vector<std::string> focused;
    for (size_t i = from; i < s.Ops().size(); ++i)
      if (s.Ops()[i]["op"] == "focus") focused.push_back(s.Ops()[i]["id"].get<std::string>());
    EXPECT_EQ(focused, std::vector<std::string>{search});
    // A missing "ro" property means the text is editable again.
    EXPECT_EQ(s.PropOf(search, "ro"), nullptr);
  }
}

TEST_F(AddToInsideTest, WithoutTheDialogATapOpensTheRowAndWritesNothing) {
  // Scans would save without the editor, yet a tap on an existing row still opens it, captioned
  // edit and with the third button shown.
  Settings(0);
  ClerkSession s;
  s.OpenDocument(DocTypeInventory, 6001);
  s.TapDocumentRow(DocTypeInventory, 6101);
  ASSERT_TRUE(s.Showing("frmDocInside"));
  EXPECT_EQ(s.Caption("frmDocInside"), LangText("edit"));
  EXPECT_NE(s.Prop("frmDocInside", "UnimBitBtn3", "hidden"), true);
  const char* counted = "select QUANTITYINDEPOT from INVENTORYDATA where IDKEY = 6101";
  EXPECT_EQ(Stored(database, counted), "16");
  // The second button closes the editor without writing: the counted quantity stays 16.
  s.Click("frmDocInside", "UnimBitBtn2");
  EXPECT_FALSE(s.Showing("frmDocInside"));
  EXPECT_EQ(Stored(database, counted), "16");
}

TEST_F(AddToInsideTest, ATapOnARowAnotherClerkDeletedOpensNothingAndDropsIt) {
  Arrange a(database);
  ClerkSession s;
  s.OpenDocument(DocTypeInventory, 6001);
  // Page 1 of the carousel holds the rows grid tapped below. The row is deleted outside the
  // session after the page is shown, so the grid still offers it to the tap.
  s.PickPage("mdlDocInside", "UnimCarousel1", 1);
  a.Sql("delete from INVENTORYDATA where IDKEY = 6101");
  const size_t mark = s.Ops().size();
  s.Tap("mdlDocInside", "DataGrid", 0);
  // No show op may follow the tap. The grid's data ends empty and no stored row remains, since
  // 6101 was the document's only row.
  for (size_t i = mark; i < s.Ops().size(); ++i) EXPECT_NE(s.Ops()[i]["op"], "show");
  EXPECT_FALSE(s.Showing("frmDocInside"));
  EXPECT_EQ(s.Run([](TUniMainModule& m) { return m.InventoryData.RecordCount(); }), 0);
  EXPECT_EQ(Stored(database, "select count(*) from INVENTORYDATA where IDINVENTORY = 6001"), "0");
  // No row without a document appears, so the tap did not insert an empty one.
  EXPECT_EQ(Stored(database, "select count(*) from INVENTORYDATA where IDINVENTORY is null"), "0");
  EXPECT_TRUE(s.TakeTexts().empty());
}

TEST_F(AddToInsideTest, APriceCheckOnlyLists) {
  ClerkSession s;
  s.OpenDocument(DocTypeInventory, 6001);
  // Switching the search frame's kind to price check makes a hit only listed: no editor opens, and
  // the tap keeps the one hit and adds no row.
  s.Run([](TUniMainModule&) { mdlDocInside().SearchFrame1->DocType = DocTypePriceCheck; });
  s.Scan(kWater);
  EXPECT_FALSE(s.Showing("frmDocInside"));
  EXPECT_EQ(s.Run([](TUniMainModule& m) { return m.ItemsSearch_Inv.RecordCount(); }), 1);
  s.Tap("mdlDocInside", "SearchGrid", 0);
  EXPECT_FALSE(s.Showing("frmDocInside"));
  EXPECT_EQ(s.Run([](TUniMainModule& m) { return m.ItemsSearch_Inv.RecordCount(); }), 1);
  // Only row 6101 remains; a count of 1 shows nothing was added.
  EXPECT_EQ(Stored(database, "select count(*) from INVENTORYDATA where IDINVENTORY = 6001"), "1");
}

}  // namespace
}  // namespace stocktest
