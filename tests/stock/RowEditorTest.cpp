// The stock row editor: save, cancel and delete of new and existing rows.
#include <gtest/gtest.h>

#include "StockClerk.h"
#include "common/ULang.h"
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
