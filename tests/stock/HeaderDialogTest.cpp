// The header dialog of a new document: its defaults, what it refuses to save, and Cancel.
#include <gtest/gtest.h>

#include <map>

#include "StockClerk.h"
#include "common/ULang.h"
#include "platform/rtl/DateTime.h"
#include "common/UCommonDB.h"
#include "screens/stock/StockScreens.h"
#include "screens/stock/UfrmDocList.h"
#include "screens/stock/UmdlDocInside.h"

namespace stocktest {
namespace {

using HeaderDialogTest = StockScreens;

// The header table of a kind, used to read back what the dialog stored.
std::string TableOf(int kind) {
  return TStockDocuments::NamesOf(kind)->HeaderTable;
}

std::string Today() {
  // Formatted as yyyy-mm-dd to match IDDATE cast to varchar(10) below.
  return rtl::FormatDateTime("yyyy-mm-dd", rtl::Today());
}

// The add button of the list's title bar.
void Add(ClerkSession& s) {
  // The list's first title button opens the header dialog. On failure the assert ends only this
  // helper, and the calling test goes on.
  s.TitleButton("mdlDocList", 1);
  ASSERT_EQ(s.Front(), "frmDocList");
}

// What the clerk chose in the dialog, by control name, as the page sends it.
json Typed(ClerkSession& s, const std::map<std::string, json>& typed) {
  // Maps control names to the page ids the session gave them: {"FldSet_1_depotin": "3"} becomes
  // {id of that control: "3"}.
  json vals = json::object();
  for (auto& [name, value] : typed) vals[s.Id("frmDocList", name)] = value;
  return vals;
}

void Save(ClerkSession& s, const std::map<std::string, json>& typed) {
  // Clicks the first button with those values sent as the page's current ones. An empty map leaves
  // every control as prefilled.
  s.Send(s.Id("frmDocList", "UnimBitBtn1"), "click", json::object(), Typed(s, typed));
}

// The key of the header the list stands on.
int CurrentHeader(ClerkSession& s, int kind) {
  // Read inside the session's module: the IDKEY of the record that the kind's header dataset is
  // positioned on.
  return s.Run(
      [&](TUniMainModule& m) { return m.Stock.HeaderOf(kind)->FieldByName("IDKEY").AsInteger(); });
}

TEST_F(HeaderDialogTest, ANewDocumentStartsWithTheDefaultsOfItsKind) {
  struct Case {
    int kind;
    std::map<std::string, json> typed;  // what the clerk must still choose
    std::map<std::string, std::string> stored;
  } cases[] = {
      {DocTypeInventory, {}, {{"IDDEPOT", "1"}}},
      {DocTypeTransfer, {{"FldSet_1_depotin", "3"}}, {{"IDDEPOTOUT", "1"}, {"IDDEPOTIN", "3"}}},
      {DocTypeWriteOff, {}, {{"IDDEPOT", "1"}}},
      // The first real supplier by name.
      {DocTypeGoodsReceipt, {}, {{"IDDEPOT", "1"}, {"IDSUPPLIER", "1"}, {"IDSAVE", "0"}}},
  };
  // One session serves all kinds. Closing the list at the end of each pass lets the next OpenList
  // show it again for another kind.
  ClerkSession s;
  for (Case& c : cases) {
    SCOPED_TRACE(TableOf(c.kind));
    s.OpenList(c.kind);
    Add(s);
    EXPECT_EQ(s.Caption("frmDocList"),
              LangText("new") + " (" + LangText(CaptionKeyOf(c.kind)) + ")");
    Save(s, c.typed);
    EXPECT_FALSE(s.Showing("frmDocList"));
    // 1 is the result the save button leaves on the dialog.
    EXPECT_EQ(s.Run([](TUniMainModule&) { return frmDocList().ModalResult(); }), 1);
    // Saved documents open at once; goods receipts have no contents screen here yet.
    EXPECT_EQ(s.Showing("mdlDocInside"), c.kind != DocTypeGoodsReceipt);
    const int key = CurrentHeader(s, c.kind);
    // A new header gets a key of at least 10000, above demo keys such as 6004.
    EXPECT_GE(key, 10000);
    if (c.kind != DocTypeGoodsReceipt) {
      // The contents screen is opened on the new header. It is closed before the list so the next
      // pass begins clean.
      EXPECT_EQ(s.Run([](TUniMainModule&) { return mdlDocInside().DocKey(); }), key);
      s.Close("mdlDocInside");
    }
    // Columns every kind stores the same way; IDPARENT repeats the header's own key.
    c.stored["IDDATE"] = Today();
    c.stored["IDCOMPANY"] = "1";
    c.stored["IDPARENT"] = std::to_string(key);
    c.stored["IDCURRENCY"] = "UAH";
    c.stored["RATEAMOUNT"] = "1";
    for (auto& [column, value] : c.stored) {
      // The date as the database writes it: yyyy-mm-dd.
      const std::string read = column == "IDDATE" ? "cast(IDDATE as varchar(10))" : column;
      EXPECT_EQ(Stored(database, "select " + read + " from " + TableOf(c.kind) +
                                     " where IDKEY = " + std::to_string(key)),
                value)
          << column;
    }
    s.Close("mdlDocList");
  }
}

// Each case first saves wrong values and the dialog must stay open; it then saves right ones and
// the dialog must close.
TEST_F(HeaderDialogTest, SaveWaitsForTheDateAndForDepotsAndSupplierTheListsShow) {
  struct Case {
    const char* name;
    int kind;
    int depot;
    std::map<std::string, json> wrong, right;
    const char* fault;
  } cases[] = {
      {"transfer without its receiving depot", DocTypeTransfer, 1, {}, {{"FldSet_1_depotin", "2"}},
       "FldSet_1_depotin"},
      {"receipt whose supplier was cleared", DocTypeGoodsReceipt, 1,
       {{"FldSet_4_Supplier", nullptr}}, {{"FldSet_4_Supplier", "2"}}, "FldSet_4_Supplier"},
      {"inventory of the unconfigured depot", DocTypeInventory, -1, {}, {{"FldSet_0_Depot", "1"}},
       "FldSet_0_Depot"},
      {"write-off without a date", DocTypeWriteOff, 1, {{"FldSet_2_Date", ""}},
       {{"FldSet_2_Date", Today()}}, "FldSet_2_Date"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    database = fixtures::CreateDemoDatabase();
    // The second argument sets the clerk's depot; -1 is the unconfigured depot of the inventory
    // case.
    Settings(1, c.depot);
    const std::string count = "select count(*) from " + TableOf(c.kind);
    const std::string before = Stored(database, count);
    ClerkSession s;
    s.OpenList(c.kind);
    Add(s);
    // Only focus moves after this mark come from the refused save.
    const size_t mark = s.Ops().size();
    Save(s, c.wrong);
    EXPECT_TRUE(s.Showing("frmDocList"));
    std::vector<std::string> focused;
    for (size_t i = mark; i < s.Ops().size(); ++i)
      if (s.Ops()[i]["op"] == "focus") focused.push_back(s.Ops()[i]["id"].get<std::string>());
    // Exactly one focus move, onto the control that is wrong, with no message and the row count
    // unchanged.
    EXPECT_EQ(focused, std::vector<std::string>{s.Id("frmDocList", c.fault)});
    EXPECT_TRUE(s.TakeTexts().empty());
    EXPECT_EQ(Stored(database, count), before);

    Save(s, c.right);
    EXPECT_FALSE(s.Showing("frmDocList"));
    const int key = CurrentHeader(s, c.kind);
    // Listed: the list's joins find its depots and supplier.
    EXPECT_TRUE(s.Run([&](TUniMainModule& m) {
      db::TpFIBDataSet& header = *m.Stock.HeaderOf(c.kind);
      ReopenDataSets({&header}, false);
      return ClerkSession::RowOf(header, key) >= 0;
    }));
  }
}

TEST_F(HeaderDialogTest, CancelLeavesNoDocumentAndOnlyTheButtonsCloseTheDialog) {
  const std::string before = Stored(database, "select count(*) from INVENTORY");
  ClerkSession s;
  s.OpenList(DocTypeInventory);
  Add(s);
  // The dialog offers no close button of its own.
  EXPECT_EQ(s.Prop("frmDocList", "", "closable"), false);
  // A close the page might still send changes nothing.
  s.Close("frmDocList");
  EXPECT_TRUE(s.Showing("frmDocList"));
  // The second button cancels: modal result 2 and no contents screen. The Inventory dataset is
  // back in browse rather than left inserting, and no new INVENTORY row exists.
  s.Click("frmDocList", "UnimBitBtn2");
  EXPECT_FALSE(s.Showing("frmDocList"));
  EXPECT_FALSE(s.Showing("mdlDocInside"));
  EXPECT_EQ(s.Run([](TUniMainModule&) { return frmDocList().ModalResult(); }), 2);
  EXPECT_EQ(s.Run([](TUniMainModule& m) { return m.Inventory.State(); }), db::dsBrowse);
  EXPECT_EQ(Stored(database, "select count(*) from INVENTORY"), before);
}

}  // namespace
}  // namespace stocktest
