// The order screen: opening a table's bill, the pages and the bill menu, the tap on the bill
// list, closing; the menu selector and tree, the name search and the failures of the group
// fills.
#include <gtest/gtest.h>

#include "DemoDb.h"
#include "common/ULang.h"
#include "OrderScreen.h"
#include "screens/waiter/UmdlSale.h"
#include "session/MainModule.h"

namespace waitertest {
namespace {

using Strings = std::vector<std::string>;

class OrderScreen : public ::testing::Test {
 protected:
  void SetUp() override { Settings(); }
  void Settings(std::vector<std::pair<std::string, std::string>> extra = {}) {
    shelltest::WriteSettings({.database = db, .extra = std::move(extra)});
  }
  std::string db = fixtures::CreateDemoDatabase();
};

TEST_F(OrderScreen, TableWithoutBillOpensAnEmptyBillOnTheMenuPage) {
  WaiterSession s(kOlena);
  ASSERT_TRUE(OpenOrder(s, kTable4));
  EXPECT_EQ(s.Caption("mdlSale"), "4 ");
  EXPECT_TRUE(s.Rows("mdlSale", "bGrid").empty());
  EXPECT_EQ(s.Prop("mdlSale", "BillCarousel", "active"), 0);
  EXPECT_EQ(Value(db, "select count(*) from invoice03 where xf_table = 104 and idsave = 0"), "1");

  // Whatever was in front when the screen was left, the next bill starts on the menu page.
  s.TitleButton("mdlSale", 3);
  s.TitleButton("mdlSale", 1);
  EXPECT_EQ(s.Prop("mdlSale", "BillCarousel", "active"), 1);
  EXPECT_TRUE(s.Prop("mdlSale", "Billmenu", "hidden").is_null());
  s.Close("mdlSale");
  ASSERT_TRUE(OpenOrder(s, kTable1));
  EXPECT_EQ(s.Caption("mdlSale"), "1 ");
  EXPECT_EQ(s.Prop("mdlSale", "BillCarousel", "active"), 0);
  EXPECT_EQ(s.Prop("mdlSale", "Billmenu", "hidden"), true);
  EXPECT_EQ(Column(s, "mdlSale", "bGrid"), (Strings{"Борщ український з пампушками", "Капучино"}));
}

// A bill closed or moved since the list was read is not found; no claim stays behind.
TEST_F(OrderScreen, BillThatIsGoneReportsNoBill) {
  WaiterSession s(kOlena);
  const struct {
    const char* what;
    int bill, table, seat;
  } cases[] = {
      {"closed today", 5004, 103, NoSeat},
      {"moved to another seat", 5002, kTable2, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const bool loaded = s.Run([&](TUniMainModule& m) {
      const bool ok = mdlSale().OpenBill(c.bill, c.table, c.seat);
      return ok || m.LockTransaction.Active();
    });
    EXPECT_FALSE(loaded);
  }
}

TEST_F(OrderScreen, ClosingReleasesTheBillAndShowsTheRebuiltHallPlan) {
  WaiterSession olena(kOlena);
  ASSERT_TRUE(OpenOrder(olena, kTable1));
  WaiterSession andrii(kAndrii);
  EXPECT_FALSE(andrii.Run([](TUniMainModule& m) {
    return m.CheckLockBill(BillOfTableSeat, kTable1, NoSeat);
  }));
  olena.Close("mdlSale");
  EXPECT_EQ(olena.Front(), "mdlTables");
  EXPECT_FALSE(olena.Showing("mdlSale"));
  EXPECT_FALSE(olena.HallPage("Основний зал").empty());
  EXPECT_TRUE(andrii.Run([](TUniMainModule& m) {
    return m.CheckLockBill(BillOfTableSeat, kTable1, NoSeat);
  }));
}

TEST_F(OrderScreen, TitleButtonsTurnPagesShowTheBillMenuAndCollapseGroups) {
  WaiterSession s(kOlena);
  ASSERT_TRUE(OpenOrder(s, kTable4));
  const size_t from = s.Ops().size();
  s.TitleButton("mdlSale", 4);
  EXPECT_TRUE(Called(s, "_collapseAllGroups"));
  const auto calls = OpsSince(s, from, "js");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0]["args"][0]["ref"], s.Id("mdlSale", "mGrid"));

  s.TitleButton("mdlSale", 0);
  EXPECT_EQ(s.Prop("mdlSale", "Billmenu", "hidden"), true);
  s.TitleButton("mdlSale", 3);
  s.TitleButton("mdlSale", 1);
  EXPECT_TRUE(s.Prop("mdlSale", "Billmenu", "hidden").is_null());
  s.TitleButton("mdlSale", 2);
  EXPECT_EQ(s.Prop("mdlSale", "BillCarousel", "active"), 0);
  EXPECT_EQ(s.Prop("mdlSale", "Billmenu", "hidden"), true);
}

TEST_F(OrderScreen, BillMenuItemsAsTheScreenShowsThem) {
  WaiterSession s(kOlena);
  ASSERT_TRUE(OpenOrder(s, kTable4));
  const struct {
    const char* name;
    const char* key;  // nullptr: the design caption stays
    const char* caption;
    bool visible, picture;
  } items[] = {
      {"UnimMenuItem1", "billprintservice", "", true, true},
      {"UnimMenuItem2", "billpayment", "", true, true},
      {"UnimMenuItem3", "DISCOUNT", "", true, true},
      {"UnimMenuItem4", "PRINTBEFORE", "", true, true},
      {"UnimMenuItem5", nullptr, "Print and Close", false, true},
      {"UnimMenuItem6", "CANCELINVOICE", "", true, true},
      {"UnimMenuItem7", nullptr, "TUnimMenuItem-6", false, true},
      {"UnimMenuItem8", nullptr, "BillSum", false, false},
      {"UnimMenuItem9", nullptr, "DivBill", false, true},
  };
  for (const auto& item : items) {
    SCOPED_TRACE(item.name);
    const std::string expected =
        item.key ? s.Run([&](TUniMainModule&) { return LangText(item.key); }) : item.caption;
    EXPECT_EQ(s.Prop("mdlSale", item.name, "caption"), expected);
    EXPECT_EQ(s.Prop("mdlSale", item.name, "hidden").is_null(), item.visible);
    EXPECT_EQ(s.Prop("mdlSale", item.name, "icon").is_string(), item.picture);
  }
}

TEST_F(OrderScreen, BillListTapClosesTheBillMenuOrEditsOnlyAnUnsentRow) {
  WaiterSession s(kOlena);
  ASSERT_TRUE(OpenOrder(s, kTable1));  // bill 5001: borshch sent, cappuccino not yet
  s.TitleButton("mdlSale", 3);
  s.TitleButton("mdlSale", 1);
  const int cappuccino = RowOf(s, "mdlSale", "bGrid", "Капучино");
  s.Tap("mdlSale", "bGrid", cappuccino);
  EXPECT_EQ(s.Prop("mdlSale", "Billmenu", "hidden"), true);
  EXPECT_EQ(s.Front(), "mdlSale");

  s.Tap("mdlSale", "bGrid", RowOf(s, "mdlSale", "bGrid", "Борщ український з пампушками"));
  EXPECT_EQ(s.Front(), "mdlSale");
  EXPECT_TRUE(s.TakeTexts().empty());

  s.Tap("mdlSale", "bGrid", RowOf(s, "mdlSale", "bGrid", "Капучино"));
  ASSERT_EQ(s.Front(), "UnimBillrow");
  EXPECT_TRUE(s.Prop("UnimBillrow", "UnimBitBtn3", "hidden").is_null());
  s.Click("UnimBillrow", "UnimBitBtn2");
  EXPECT_EQ(s.Front(), "mdlSale");
}

TEST_F(OrderScreen, PortraitPutsTheTreeOnTopLandscapeBesideTheList) {
  Settings({{"OldMenuStyle", "1"}});
  WaiterSession s(kOlena);
  s.SetViewport(768, 1024);
  ASSERT_TRUE(OpenOrder(s, kTable4));
  EXPECT_EQ(s.Prop("mdlSale", "mgroup", "h"), 410);
  EXPECT_TRUE(s.Prop("mdlSale", "mGrid", "titles").is_null());
  s.SetViewport(1024, 768);
  EXPECT_EQ(s.Prop("mdlSale", "mgroup", "w"), 410);
  EXPECT_EQ(s.Prop("mdlSale", "mGrid", "titles"), true);
}

// ---- the menu

TEST_F(OrderScreen, SelectorListsTheFirstRootGroupsDishesGroupedWithoutBlockedOrStopped) {
  WaiterSession s(kOlena);
  ASSERT_TRUE(OpenOrder(s, kTable4));
  EXPECT_EQ(s.Prop("mdlSale", "mDepots", "items"), json::array({"Кухня", "Бар"}));
  EXPECT_EQ(s.Prop("mdlSale", "mDepots", "value"), 0);
  EXPECT_EQ(s.Prop("mdlSale", "mgroup", "hidden"), true);
  const Strings dishes = Column(s, "mdlSale", "mGrid");
  EXPECT_NE(std::find(dishes.begin(), dishes.end(), "Борщ український з пампушками"), dishes.end());
  EXPECT_NE(std::find(dishes.begin(), dishes.end(), "Грецький салат"), dishes.end());
  for (const char* gone : {"Риба дня на грилі", "Качка з яблуками", "Сирники зі сметаною",
                           "Капучино"})
    EXPECT_EQ(std::find(dishes.begin(), dishes.end(), gone), dishes.end()) << gone;
  const auto rows = s.Rows("mdlSale", "mGrid");
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows.front().back(), "11 Перші страви");

  s.Type("mdlSale", "mDepots", 1);
  EXPECT_NE(RowOf(s, "mdlSale", "mGrid", "Капучино"), -1);
  EXPECT_EQ(RowOf(s, "mdlSale", "mGrid", "Грецький салат"), -1);
}

TEST_F(OrderScreen, SelectorSearchNeedsThreeCharactersAndEnterAndEmptyingListsTheGroupAgain) {
  WaiterSession s(kOlena);
  ASSERT_TRUE(OpenOrder(s, kTable4));
  const Strings group = Column(s, "mdlSale", "mGrid");
  const struct {
    const char* text;
    int key;
    bool searched;
    Strings dishes;
  } cases[] = {
      {"са", 13, false, {}},
      {"сал", 65, false, {}},
      {"сал", 13, true, {"Грецький салат"}},
      {"  САЛ ", 13, true, {"Грецький салат"}},
      {"Риба дня", 13, true, {}},  // a stopped dish is found nowhere
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " key " + std::to_string(c.key));
    // Emptying the field lists the selected group again.
    s.Type("mdlSale", "SearchText", "", "change");
    ASSERT_EQ(Column(s, "mdlSale", "mGrid"), group);
    const size_t from = s.Ops().size();
    s.Type("mdlSale", "SearchText", c.text, "keyup", c.key);
    EXPECT_EQ(Column(s, "mdlSale", "mGrid"), c.searched ? c.dishes : group);
    if (!c.searched) continue;
    // The list takes the focus, so the phone's keyboard closes over the results.
    const auto focus = OpsSince(s, from, "focus");
    ASSERT_FALSE(focus.empty());
    EXPECT_EQ(focus.back()["id"], s.Id("mdlSale", "mGrid"));
  }
}

// A search text longer than a dish's name searches for what a name can hold, and the next
// search is as if the long one never happened, in both menu styles.
TEST_F(OrderScreen, OverLongSearchLeavesTheNextSearchWorking) {
  for (const char* style : {"0", "1"}) {
    SCOPED_TRACE(std::string("OldMenuStyle ") + style);
    Settings({{"OldMenuStyle", style}});
    WaiterSession s(kOlena);
    ASSERT_TRUE(OpenOrder(s, kTable4));
    std::string longText;
    for (int i = 0; i < 3000; ++i) longText += "ж";
    s.Type("mdlSale", "SearchText", longText, "keyup", 13);
    EXPECT_TRUE(Column(s, "mdlSale", "mGrid").empty());
    EXPECT_TRUE(s.Run([](TUniMainModule& m) { return m.xf_menu.Active(); }));
    s.Type("mdlSale", "SearchText", "Борщ", "keyup", 13);
    EXPECT_EQ(Column(s, "mdlSale", "mGrid"), (Strings{"Борщ український з пампушками"}));
  }
}

// The page's id of the tree node with this text, and the texts of the tree, depth first.
int NodeId(const json& nodes, const std::string& text) {
  for (const json& n : nodes) {
    if (n["t"] == text) return n["id"].get<int>();
    if (n.contains("ch"))
      if (int id = NodeId(n["ch"], text)) return id;
  }
  return 0;
}
void Texts(const json& nodes, Strings& out) {
  for (const json& n : nodes) {
    out.push_back(n["t"].get<std::string>());
    if (n.contains("ch")) Texts(n["ch"], out);
  }
}

TEST_F(OrderScreen, TreeLeafListsItsDishesAndASearchResultStaysUntilTheNextLeaf) {
  Settings({{"OldMenuStyle", "1"}});
  WaiterSession s(kOlena);
  ASSERT_TRUE(OpenOrder(s, kTable4));
  EXPECT_EQ(s.Prop("mdlSale", "mDepots", "hidden"), true);
  EXPECT_TRUE(s.Prop("mdlSale", "mgroup", "hidden").is_null());
  const json nodes = s.Prop("mdlSale", "mgroup", "nodes");
  Strings texts;
  Texts(nodes, texts);
  EXPECT_EQ(texts, (Strings{"Кухня", "Перші страви", "Гарячі страви", "Салати", "Бар",
                            "Гарячі напої", "Безалкогольні напої", "Алкогольні напої"}));

  auto leaf = [&](const std::string& text) {
    s.Send(s.Id("mdlSale", "mgroup"), "leaf", {{"node", NodeId(nodes, text)}});
  };
  leaf("Салати");
  EXPECT_EQ(Column(s, "mdlSale", "mGrid"),
            (Strings{"Олів'є з телятиною", "Цезар з куркою", "Грецький салат"}));
  // A node with children is no leaf.
  leaf("Кухня");
  EXPECT_EQ(Column(s, "mdlSale", "mGrid").size(), 3u);

  s.Type("mdlSale", "SearchText", "борщ", "keyup", 13);
  EXPECT_EQ(Column(s, "mdlSale", "mGrid"), (Strings{"Борщ український з пампушками"}));
  EXPECT_EQ(s.Prop("mdlSale", "SearchText", "value"), "");
  // Emptying the field in the tree style only moves the focus; the result stays.
  s.Type("mdlSale", "SearchText", "", "change");
  EXPECT_EQ(Column(s, "mdlSale", "mGrid"), (Strings{"Борщ український з пампушками"}));
  leaf("Перші страви");
  EXPECT_EQ(Column(s, "mdlSale", "mGrid").size(), 3u);
}

// A dish shows the price of the menu schedule in force today and now; a schedule that is off,
// or outside its hours, leaves the dish's own price.
TEST_F(OrderScreen, DishShowsThePriceOfTheScheduleInForce) {
  shelltest::Arrange(db).Sql(
      "insert into xf_menu_except (idkey, id_xf_menu_schedule, id_xf_menu_list, saleprice, "
      "idactive) values (10, 1, 1023, 120.5, 0)");
  const auto price = [](const WaiterSession& s, const char* dish) {
    const int row = RowOf(s, "mdlSale", "mGrid", dish);
    return row < 0 ? std::string("(not listed)") : s.Rows("mdlSale", "mGrid")[row][1];
  };
  const struct {
    const char* arrange;  // before the session
    const char* borshch;
    const char* solyanka;
    const char* salad;
  } cases[] = {
      // the everyday schedule is in force; the holiday one (99 for the solyanka) is off
      {nullptr, "85", "110", "120.5"},
      // the everyday schedule's hours never hold
      {"update xf_menu_schedule set idtimestart1 = '23:59:59', idtimeend1 = '00:00:00' "
       "where idkey = 1",
       "95", "110", "110"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arrange ? c.arrange : "demo schedules");
    if (c.arrange) shelltest::Arrange(db).Sql(c.arrange);
    WaiterSession s(kOlena);
    ASSERT_TRUE(OpenOrder(s, kTable4));
    EXPECT_EQ(price(s, "Борщ український з пампушками"), c.borshch);
    EXPECT_EQ(price(s, "Солянка м'ясна збірна"), c.solyanka);
    EXPECT_EQ(price(s, "Грецький салат"), c.salad);
    s.Close("mdlSale");
  }
}

// The menu controls are filled once per session: a group added meanwhile shows in a new one.
TEST_F(OrderScreen, MenuGroupsChangedInTheDatabaseShowInTheNextSession) {
  WaiterSession s(kOlena);
  ASSERT_TRUE(OpenOrder(s, kTable4));
  shelltest::Arrange(db).Sql(
      "insert into commoditytree (idkey, idparent, text, idsort, idactive, idclass) "
      "values (30, null, 'Гриль', '3', 0, 1)");
  s.Close("mdlSale");
  ASSERT_TRUE(OpenOrder(s, kTable4));
  EXPECT_EQ(s.Prop("mdlSale", "mDepots", "items"), json::array({"Кухня", "Бар"}));
  s.Close("mdlSale");
  WaiterSession next(kOlena);
  ASSERT_TRUE(OpenOrder(next, kTable4));
  EXPECT_EQ(next.Prop("mdlSale", "mDepots", "items"), json::array({"Кухня", "Бар", "Гриль"}));
}

// A group statement that fails leaves the controls empty and is tried again at the next
// showing; with no root group for the cash place there is nothing to list.
TEST_F(OrderScreen, FailedOrEmptyGroupFills) {
  for (const char* style : {"0", "1"}) {
    SCOPED_TRACE(std::string("OldMenuStyle ") + style);
    Settings({{"OldMenuStyle", style}});
    WaiterSession s(kOlena);
    const size_t log = shelltest::LogSize();
    ASSERT_TRUE(s.Run([](TUniMainModule& m) {
      // Longer than the cash-place column: the group statements fail.
      m.POSSetting->CurrentPOS = std::string(120, 'k');
      m.CheckLockBill(BillOfTableSeat, kTable4, NoSeat);
      mdlSale().OpenBill(BillOfTableSeat, kTable4, NoSeat);
      mdlSale().Show();
      return true;
    }));
    EXPECT_EQ(s.Prop("mdlSale", "mDepots", "items"), json::array());
    EXPECT_EQ(s.Prop("mdlSale", "mgroup", "nodes"), json::array());
    bool logged = false;
    for (const std::string& line : shelltest::LogMessagesSince(log))
      logged = logged || line.rfind("ReOpen DataSet DynSQL ", 0) == 0;
    EXPECT_TRUE(logged);
    s.Run([](TUniMainModule& m) {
      m.POSSetting->CurrentPOS = "kassa 1";
      mdlSale().Show();
    });
    Strings texts;
    Texts(s.Prop("mdlSale", "mgroup", "nodes"), texts);
    EXPECT_EQ(style == std::string("0") ? s.Prop("mdlSale", "mDepots", "items").size()
                                        : texts.size(),
              style == std::string("0") ? 2u : 8u);
  }

  shelltest::Arrange a(db);
  a.Sql("insert into xf_menu_pos (idkey, idmasterkey, cashplace) values (3, 10, 'kassa 1')");
  a.Sql("insert into xf_menu_pos (idkey, idmasterkey, cashplace) values (4, 20, 'kassa 1')");
  Settings();
  WaiterSession s(kOlena);
  ASSERT_TRUE(OpenOrder(s, kTable4));
  EXPECT_EQ(s.Prop("mdlSale", "mDepots", "items"), json::array());
  EXPECT_TRUE(s.Rows("mdlSale", "mGrid").empty());
  EXPECT_FALSE(s.Run([](TUniMainModule& m) { return m.xf_menu.Active(); }));
  EXPECT_TRUE(s.TakeTexts().empty());
}

}  // namespace
}  // namespace waitertest
