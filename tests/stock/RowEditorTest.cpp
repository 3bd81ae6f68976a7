// The stock row editor: save, cancel and delete of new and existing rows.
#include <gtest/gtest.h>

#include <cstring>

#include "StockClerk.h"
#include "common/ULang.h"
#include "screens/stock/StockScreens.h"
#include "screens/stock/UfrmDocInside.h"

namespace stocktest {
namespace {

const char* const kCountedOf6101 = "select QUANTITYINDEPOT from INVENTORYDATA where IDKEY = 6101";
const char* const kRowsOf6001 = "select count(*) from INVENTORYDATA where IDINVENTORY = 6001";

using RowEditorTest = StockScreens;

TEST_F(RowEditorTest, RefusedSaveShowsTheDatabaseMessageAndKeepsTheRowForCorrection) {
  Arrange a(database);
  a.Sql("alter table INVENTORYDATA add constraint COUNT_LIMIT check (QUANTITYINDEPOT < 1000)");
  ClerkSession s;
  s.OpenDocument(DocTypeInventory, 6001);
  s.TapDocumentRow(DocTypeInventory, 6101);
  ASSERT_TRUE(s.Showing("frmDocInside"));
  s.TakeTexts();

  s.Enter("frmDocInside", "FldSet_0_quantity", "5000");
  auto messages = s.TakeTexts();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("COUNT_LIMIT"), std::string::npos) << messages[0];
  EXPECT_TRUE(s.Showing("frmDocInside"));
  EXPECT_EQ(Stored(database, kCountedOf6101), "16");

  s.Enter("frmDocInside", "FldSet_0_quantity", "5");
  EXPECT_FALSE(s.Showing("frmDocInside"));
  EXPECT_EQ(s.Run([](TUniMainModule&) { return frmDocInside().ModalResult(); }), 6);
  EXPECT_EQ(Stored(database, kCountedOf6101), "5");
  EXPECT_TRUE(s.TakeTexts().empty());
}

// A second code scanned into the open editor's count is refused before anything is written,
// with one message naming the largest count; the clerk's own count then saves. The water is
// counted at its sale price, 29 (its cost price is 21): the largest count is
// (2^63 - 1 - the document's other rows at their sale prices) / 29 000 millionths, cut to the
// editor's two decimals.
TEST_F(RowEditorTest, ACountPastTheBoundIsRefusedWithTheLargestCount) {
  const struct {
    int kind, document;
    const char* quantity;
    const char* table;
    const char* documentColumn;
    const char* largest;  // beside the other row: 16 sugar at 42.5, 10 oil at 75, 1 sugar
  } cases[] = {
      {DocTypeInventory, 6001, "FldSet_0_quantity", "INVENTORYDATA", "IDINVENTORY",
       "318047288.16"},
      {DocTypeTransfer, 6002, "FldSet_1_Quantity", "DEALERSHIP05", "IDINVOICE05",
       "318047285.75"},
      {DocTypeWriteOff, 6003, "FldSet_2_quantity", "DEALERSHIP04", "IDINVOICE04",
       "318047310.15"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.table);
    const std::string rows = std::string("select count(*) from ") + c.table + " where " +
                             c.documentColumn + " = " + std::to_string(c.document);
    const std::string before = Stored(database, rows);
    ClerkSession s;
    s.OpenDocument(c.kind, c.document);
    s.Scan("4820000000086");
    ASSERT_TRUE(s.Showing("frmDocInside"));
    s.TakeTexts();
    s.Enter("frmDocInside", c.quantity, "4820000000017");
    std::string bound = LangText("stockcountbound");
    bound.replace(bound.find("%s"), 2, c.largest);
    EXPECT_EQ(s.TakeTexts(), std::vector<std::string>{bound});
    EXPECT_TRUE(s.Showing("frmDocInside"));
    EXPECT_EQ(Stored(database, rows), before);
    s.Enter("frmDocInside", c.quantity, "2");
    EXPECT_FALSE(s.Showing("frmDocInside"));
    EXPECT_EQ(Stored(database, rows), std::to_string(std::stoi(before) + 1));
    EXPECT_TRUE(s.TakeTexts().empty());
  }
}

// A text that is no count (a scanned code longer than any count, letters, two codes) never
// reaches the engine: the keys typed before the Enter say nothing and leave the text as typed;
// the save says so once, naming it, instead of the engine's conversion error; the count shows
// as it was and nothing is stored. A comma is the decimal point.
TEST_F(RowEditorTest, ATextThatIsNoCountIsRefusedWithTheCountMessage) {
  ClerkSession s;
  s.OpenDocument(DocTypeInventory, 6001);
  s.TapDocumentRow(DocTypeInventory, 6101);
  ASSERT_TRUE(s.Showing("frmDocInside"));
  s.TakeTexts();
  const std::string count = s.Id("frmDocInside", "FldSet_0_quantity");
  for (const char* typed : {"48200004820000000055", "12abc", "4820000000017 4820000000055"}) {
    SCOPED_TRACE(typed);
    const std::string before(typed, std::strlen(typed) - 1);
    const size_t from = s.Ops().size();
    s.Type("frmDocInside", "FldSet_0_quantity", before, "keyup", before.back());
    EXPECT_TRUE(s.TakeTexts().empty());
    // The text as typed stays: no value goes back to the page.
    for (size_t i = from; i < s.Ops().size(); ++i) {
      const json& op = s.Ops()[i];
      EXPECT_FALSE(op.value("id", "") == count && op.contains("p") && op["p"].contains("value"))
          << op;
    }
    s.Enter("frmDocInside", "FldSet_0_quantity", typed);
    EXPECT_EQ(s.TakeTexts(), std::vector<std::string>{StockText("stocknotacount", typed)});
    s.Answer(waitertest::mrOk);
    EXPECT_TRUE(s.Showing("frmDocInside"));
    EXPECT_EQ(s.Prop("frmDocInside", "FldSet_0_quantity", "value"), "16");
    EXPECT_EQ(Stored(database, kCountedOf6101), "16");
  }
  s.Enter("frmDocInside", "FldSet_0_quantity", "2,5");
  EXPECT_FALSE(s.Showing("frmDocInside"));
  EXPECT_EQ(Stored(database, kCountedOf6101), "2.5");
  EXPECT_TRUE(s.TakeTexts().empty());
}

TEST_F(RowEditorTest, CancelDropsANewRowAndKeepsAStoredOne) {
  ClerkSession s;
  s.OpenDocument(DocTypeInventory, 6001);

  s.Scan("4820000000086");
  ASSERT_TRUE(s.Showing("frmDocInside"));
  EXPECT_EQ(s.Caption("frmDocInside"), LangText("new"));
  s.Click("frmDocInside", "UnimBitBtn2");
  EXPECT_FALSE(s.Showing("frmDocInside"));
  EXPECT_EQ(Stored(database, kRowsOf6001), "1");

  s.TapDocumentRow(DocTypeInventory, 6101);
  ASSERT_TRUE(s.Showing("frmDocInside"));
  EXPECT_EQ(s.Caption("frmDocInside"), LangText("edit"));
  // The typed count travels with the tap on Cancel, as a browser sends it.
  s.Send(s.Id("frmDocInside", "UnimBitBtn2"), "click", json::object(),
         {{s.Id("frmDocInside", "FldSet_0_quantity"), "7"}});
  EXPECT_FALSE(s.Showing("frmDocInside"));
  EXPECT_EQ(Stored(database, kCountedOf6101), "16");
  EXPECT_EQ(s.Run([](TUniMainModule& m) { return m.InvRec.State(); }), db::dsBrowse);
  EXPECT_EQ(s.Run([](TUniMainModule&) { return frmDocInside().ModalResult(); }), 2);
  EXPECT_TRUE(s.TakeTexts().empty());
}

TEST_F(RowEditorTest, DeleteRemovesTheRowWithoutAQuestionAndReadsTheListAgain) {
  Arrange a(database);
  ClerkSession s;
  s.OpenDocument(DocTypeInventory, 6001);
  s.TapDocumentRow(DocTypeInventory, 6101);
  ASSERT_TRUE(s.Showing("frmDocInside"));
  // A row another clerk saves meanwhile shows in the list read afresh.
  a.Sql(
      "insert into INVENTORYDATA (IDKEY, IDINVENTORY, IDCOMMODITY, IDSCHEME, SALEPRICE, QUANTITY, "
      "QUANTITYINDEPOT) values (9001, 6001, 2021, 67, 29, 24, 20)");
  EXPECT_NE(s.Prop("frmDocInside", "UnimBitBtn3", "hidden"), true);
  s.TakeTexts();

  s.Click("frmDocInside", "UnimBitBtn3");
  EXPECT_FALSE(s.Showing("frmDocInside"));
  EXPECT_TRUE(s.TakeTexts().empty());
  EXPECT_EQ(Stored(database, "select count(*) from INVENTORYDATA where IDKEY = 6101"), "0");
  EXPECT_EQ(s.Run([](TUniMainModule&) { return frmDocInside().ModalResult(); }), 1);
  auto keys = s.Run([](TUniMainModule& m) {
    std::vector<int> out;
    for (int r = 0; r < m.InventoryData.RecordCount(); ++r)
      out.push_back(m.InventoryData.RowValue(r, m.InventoryData.FieldByName("IDKEY")).AsInteger());
    return out;
  });
  EXPECT_EQ(keys, std::vector<int>{9001});
}

}  // namespace
}  // namespace stocktest
