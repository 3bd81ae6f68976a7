#pragma once
// A stock clerk on the stock screens: a fresh demo database per test, the stock panels, the
// clerk's session driven through the page protocol (the waiter suite's harness), and the steps
// that bring a screen up the way the clerk reaches it.
#include <gtest/gtest.h>

#include <string>

#include "DemoDb.h"
#include "WaiterHarness.h"
#include "screens/shell/Mainm.h"
#include "session/MainModule.h"

namespace stocktest {

using shelltest::Arrange;
using shelltest::json;

// The clerk "bondarpetro", signed in; the stock screens make no shift check.
class ClerkSession : public waitertest::WaiterSession {
 public:
  ClerkSession() : WaiterSession("4444", "", false) {}

  // The main menu's button of the kind: the list of today.
  void OpenList(int kind) {
    Run([](TUniMainModule&) { MainmForm().Show(); });
    const char* button = kind == DocTypeInventory  ? "InvList"
                         : kind == DocTypeTransfer ? "UnimBitBtn2"
                         : kind == DocTypeWriteOff ? "UnimBitBtn4"
                                                   : "Inv01List";
    Click("MainmForm", button);
    EXPECT_EQ(Front(), "mdlDocList");
  }
  // The list of the kind, then a tap on the document.
  void OpenDocument(int kind, int key) {
    OpenList(kind);
    int row = Run([&](TUniMainModule& m) { return RowOf(*m.Stock.HeaderOf(kind), key); });
    ASSERT_GE(row, 0) << "document " << key << " is not listed";
    Tap("mdlDocList", "DBListDoc", row);
    EXPECT_EQ(Front(), "mdlDocInside");
  }
  // A tap on a row of the open document, on its rows page.
  void TapDocumentRow(int kind, int rowKey) {
    PickPage("mdlDocInside", "UnimCarousel1", 1);
    int row = Run([&](TUniMainModule& m) { return RowOf(*m.Stock.RowsOf(kind), rowKey); });
    ASSERT_GE(row, 0) << "row " << rowKey << " is not listed";
    Tap("mdlDocInside", "DataGrid", row);
  }
  // A scan in the contents screen's search text: the code and Enter.
  void Scan(const std::string& code) { Type("mdlDocInside", "SearchText", code, "keyup", 13); }
  // Text typed into a field of a form, then Enter released there.
  void Enter(const std::string& form, const std::string& field, const std::string& text) {
    Type(form, field, text, "keyup", 13);
  }

  // The index of the row with this IDKEY among the dataset's rows; -1 when it has none.
  static int RowOf(db::TDataSet& ds, int key) {
    const db::TField* id = ds.FindField("IDKEY");
    for (int r = 0; id && r < ds.RecordCount(); ++r)
      if (ds.RowValue(r, *id) == rtl::Variant(key)) return r;
    return -1;
  }
};

class StockScreens : public ::testing::Test {
 protected:
  void SetUp() override {
    database = fixtures::CreateDemoDatabase();
    Settings();
  }
  // The settings of the sessions started afterwards.
  void Settings(int showDialog = 1, int depot = 1) {
    shelltest::WriteSettings({.database = database,
                              .depot = depot,
                              .appType = "lumex",
                              .extra = {{"ShowDialog", std::to_string(showDialog)}}});
  }
  std::string database;
};

// The first value of a select as stored now, as text ("24", "12.5"; "<null>" for Null or no
// row).
inline std::string Stored(const std::string& database, const std::string& sql) {
  auto rows = waitertest::Select(database, sql);
  return rows.empty() || rows[0].empty() ? "<null>" : rows[0][0];
}

}  // namespace stocktest
