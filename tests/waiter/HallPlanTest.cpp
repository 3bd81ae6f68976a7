// The hall plan: pages of halls, table buttons where the database places them, the look of a
// table with an open bill, and what a rebuild changes.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "DemoDb.h"
#include "WaiterHarness.h"
#include "WaiterTestData.h"
#include "screens/shell/Mainm.h"
#include "screens/waiter/UmdlTables.h"

namespace waitertest {
namespace {

struct Look {
  std::string caption;
  int x = 0, y = 0, w = 0, h = 0;
  bool bold = false;
  std::string color, badge;
  bool operator==(const Look&) const = default;
};

void PrintTo(const Look& l, std::ostream* os) {
  *os << "'" << l.caption << "' at " << l.x << "," << l.y << " " << l.w << "x" << l.h
      << (l.bold ? " bold " : " ") << l.color << " badge '" << l.badge << "'";
}

std::string Text(const json& v) {
  return v.is_string() ? v.get<std::string>() : std::string();
}

// The table buttons of a hall page by caption.
std::map<std::string, Look> Plan(const WaiterSession& s, const std::string& hall) {
  std::map<std::string, Look> out;
  const std::string page = s.HallPage(hall);
  if (page.empty()) return out;
  for (const Node* box : s.Kids(page)) {
    if (box->name.rfind("HallScr", 0) != 0) continue;
    for (const Node* b : s.Kids(box->id)) {
      const json& p = b->props;
      Look l{Text(p.value("caption", json())),
             p.value("x", 0),
             p.value("y", 0),
             p.value("w", 0),
             p.value("h", 0),
             p.value("bold", false),
             Text(p.value("color", json())),
             Text(p.value("badge", json()))};
      out[l.caption] = l;
    }
  }
  return out;
}

std::vector<std::string> PageCaptions(const WaiterSession& s) {
  std::vector<std::string> out;
  for (const Node* p : s.Kids(s.Id("mdlTables", "Halls")))
    out.push_back(Text(p->props.value("title", json())));
  return out;
}

using HallPlanTest = DemoCopyTest;

TEST_F(HallPlanTest, ShowsTheHallsAndTheOpenBillsOfTheShift) {
  WaiterSession s(kOlena);
  s.OpenTables();
  EXPECT_EQ(s.Front(), "mdlTables");
  // The banquet hall is hidden for this cash place.
  EXPECT_EQ(PageCaptions(s), (std::vector<std::string>{kMainHall, kTerrace}));
  EXPECT_EQ(s.Caption("mdlTables"), kMainHall);

  std::map<std::string, Look> main = Plan(s, kMainHall);
  main.erase("2");  // two open bills: which one shows is the database's choice
  EXPECT_EQ(main, (std::map<std::string, Look>{
                      {"1", {"1", 20, 20, 80, 80, true, "#ff0000", "230 Олена Коваль"}},
                      {"3", {"3", 220, 20, 80, 80, false, "#000000", ""}},  // bill closed
                      {"4", {"4", 20, 120, 80, 80, false, "#000000", ""}},
                  }));
  // Table 5 is inactive; T1's bill has no amount yet.
  EXPECT_EQ(Plan(s, kTerrace), (std::map<std::string, Look>{
                                   {"Т1", {"Т1", 20, 20, 80, 80, false, "#000000", ""}},
                                   {"Т2", {"Т2", 120, 20, 80, 80, false, "#000000", ""}},
                               }));

  // Each page: the foot strip, then the scroll box that fills the rest.
  auto kids = s.Kids(s.HallPage(kMainHall));
  ASSERT_EQ(kids.size(), 2u);
  EXPECT_EQ(kids[0]->kind, "label");
  EXPECT_EQ(kids[0]->props.value("align", json()), "bottom");
  EXPECT_EQ(kids[0]->props.value("h", json()), 35);
  EXPECT_EQ(kids[1]->name, "HallScr100");
  EXPECT_EQ(kids[1]->props.value("align", json()), "client");
  EXPECT_EQ(kids[1]->props.value("indicators", json()), true);

  s.PickPage("mdlTables", "Halls", 1);
  EXPECT_EQ(s.Caption("mdlTables"), kTerrace);
  EXPECT_TRUE(s.TakeBoxes().empty());
}

TEST_F(HallPlanTest, AHallWithoutTablesHasAnEmptyBoxAndItsFootStrip) {
  shelltest::Arrange(db).Sql(
      "insert into XF_TABLES (IDKEY, IDPARENT, TEXT, PLACES, IDACTIVE) "
      "values (400, 400, 'Порожній зал', 0, 0)");
  WaiterSession s(kOlena);
  s.OpenTables();
  const std::string page = s.HallPage("Порожній зал");
  ASSERT_FALSE(page.empty());
  auto kids = s.Kids(page);
  ASSERT_EQ(kids.size(), 2u);
  EXPECT_EQ(kids[0]->kind, "label");
  EXPECT_EQ(kids[1]->name, "HallScr400");
  EXPECT_TRUE(s.Kids(kids[1]->id).empty());
}

// A second rebuild without a change in the database sends nothing for the plan.
TEST_F(HallPlanTest, ARebuildWithoutChangesSendsNothing) {
  WaiterSession s(kOlena);
  s.OpenTables();
  const size_t before = s.Ops().size();
  s.Run([](TUniMainModule&) { mdlTables().UpdateTables(); });
  std::set<std::string> plan{s.Id("mdlTables")};
  for (std::vector<std::string> todo{s.Id("mdlTables")}; !todo.empty();) {
    std::string id = todo.back();
    todo.pop_back();
    for (const Node* k : s.Kids(id)) {
      plan.insert(k->id);
      todo.push_back(k->id);
    }
  }
  for (size_t i = before; i < s.Ops().size(); ++i) {
    const json& op = s.Ops()[i];
    if (op.contains("id")) {
      EXPECT_FALSE(plan.count(op["id"].get<std::string>())) << op.dump();
    }
    EXPECT_NE(op["op"], "new") << op.dump();
  }
}

struct RebuildCase {
  const char* name;
  const char* sql;
  std::function<void(const WaiterSession&)> check;
};

void PrintTo(const RebuildCase& c, std::ostream* os) {
  *os << c.name;
}

class Rebuild : public HallPlanTest, public ::testing::WithParamInterface<RebuildCase> {};

TEST_P(Rebuild, FollowsTheDatabase) {
  WaiterSession s(kOlena);
  s.OpenTables();
  shelltest::Arrange(db).Sql(GetParam().sql);
  s.Run([](TUniMainModule&) { mdlTables().UpdateTables(); });
  GetParam().check(s);
  EXPECT_TRUE(s.TakeBoxes().empty());
}

Look Table(const WaiterSession& s, const char* caption, const char* hall = kMainHall) {
  auto plan = Plan(s, hall);
  auto it = plan.find(caption);
  if (it != plan.end()) return it->second;
  Look none;
  none.caption = "(none)";
  return none;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Rebuild,
    ::testing::Values(
        RebuildCase{"PreBillPrinted", "update INVOICE03 set XF_PRINT1=1 where IDKEY=5001",
                    [](const WaiterSession& s) {
                      EXPECT_EQ(Table(s, "1"),
                                (Look{"1", 20, 20, 80, 80, true, "#008000", "230 Олена Коваль"}));
                    }},
        RebuildCase{"BillClosed", "update INVOICE03 set IDSAVE=-1 where IDKEY=5001",
                    [](const WaiterSession& s) {
                      EXPECT_EQ(Table(s, "1"), (Look{"1", 20, 20, 80, 80, false, "#000000", ""}));
                    }},
        RebuildCase{"TableDeactivated", "update XF_TABLES set IDACTIVE=-1 where IDKEY=104",
                    [](const WaiterSession& s) { EXPECT_EQ(Table(s, "4").caption, "(none)"); }},
        RebuildCase{"TableMoved", "update XF_TABLES set TABLEFT=300, TABTOP=410 where IDKEY=104",
                    [](const WaiterSession& s) {
                      EXPECT_EQ(Table(s, "4"), (Look{"4", 300, 410, 80, 80, false, "#000000", ""}));
                    }},
        RebuildCase{"TableWithoutPosition",
                    "update XF_TABLES set TABLEFT=null, TABTOP=null where IDKEY=104",
                    [](const WaiterSession& s) {
                      EXPECT_EQ(Table(s, "4"), (Look{"4", 0, 0, 80, 80, false, "#000000", ""}));
                    }},
        RebuildCase{"TableAdded",
                    "insert into XF_TABLES (IDKEY, IDPARENT, TABTOP, TABLEFT, TEXT, PLACES, "
                    "IDACTIVE) values (106, 100, 220, 120, '6', 2, 0)",
                    [](const WaiterSession& s) {
                      EXPECT_EQ(Table(s, "6"), (Look{"6", 120, 220, 80, 80, false, "#000000", ""}));
                    }},
        RebuildCase{"FirstHallDeactivated", "update XF_TABLES set IDACTIVE=-1 where IDKEY=100",
                    [](const WaiterSession& s) {
                      EXPECT_EQ(PageCaptions(s), std::vector<std::string>{kTerrace});
                      EXPECT_EQ(s.Caption("mdlTables"), kTerrace);
                      EXPECT_EQ(Table(s, "Т1", kTerrace).caption, "Т1");
                    }},
        RebuildCase{"LastHallDeactivated", "update XF_TABLES set IDACTIVE=-1 where IDKEY=200",
                    [](const WaiterSession& s) {
                      EXPECT_EQ(PageCaptions(s), std::vector<std::string>{kMainHall});
                    }}),
    [](const auto& info) { return std::string(info.param.name); });

// The halls cannot be read: the message, the pages built so far stay and the screen shows.
TEST_F(HallPlanTest, HallsThatCannotBeOpenedKeepThePagesBuilt) {
  WaiterSession s(kOlena);
  s.OpenTables();
  s.Run([](TUniMainModule&) { MainmForm().Show(); });
  // A cash-place name longer than the column the statement compares it with.
  s.Run([](TUniMainModule& m) {
    m.POSSetting->CurrentPOS = std::string(300, 'x');
    mdlTables().UpdateTables();
    mdlTables().Show();
  });
  EXPECT_EQ(s.TakeTexts(), std::vector<std::string>{"Не вдалося відкрити зали"});
  EXPECT_EQ(PageCaptions(s), (std::vector<std::string>{kMainHall, kTerrace}));
  EXPECT_EQ(s.Front(), "mdlTables");
  EXPECT_EQ(s.Caption("mdlTables"), kMainHall);
}

// The terrace's tables fail half-way through their reading (the second divides by zero): the
// plan shows the halls read so far and says so, and opening the plan again reads the halls
// again rather than meeting the cursor the failure left ("Attempt to reopen an open cursor").
TEST_F(HallPlanTest, AHallWhoseTablesFailHalfWayKeepsThePlanAndIsReadAgainNextTime) {
  shelltest::Arrange(db).Sql("alter table XF_TABLES add BOOM computed by (6 / (IDKEY - 202))");
  const size_t log = shelltest::LogSize();
  WaiterSession s(kOlena, "_Lang=3");
  for (int opening = 1; opening <= 2; ++opening) {
    SCOPED_TRACE(opening);
    s.OpenTables();
    EXPECT_EQ(s.TakeTexts(), std::vector<std::string>{"Can not open halls "});
    EXPECT_EQ(s.Front(), "mdlTables");
    EXPECT_EQ(PageCaptions(s), std::vector<std::string>{kMainHall});
    EXPECT_EQ(Plan(s, kMainHall).size(), 4u);
  }
  std::vector<std::string> failures;
  for (const std::string& l : shelltest::LogMessagesSince(log))
    if (l.rfind("ReOpen DataSet", 0) == 0) failures.push_back(l);
  ASSERT_EQ(failures.size(), 2u) << ::testing::PrintToString(failures);
  for (const std::string& l : failures) EXPECT_NE(l.find("divide by zero"), std::string::npos) << l;
}

}  // namespace
}  // namespace waitertest
