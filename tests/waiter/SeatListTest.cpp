// The seat choice's list: every seat of the table after the whole table, the seats with an open
// bill with live rows marked, the seat word of the language slot.
#include <gtest/gtest.h>

#include "DemoDb.h"
#include "WaiterHarness.h"
#include "WaiterTestData.h"
#include "common/ULang.h"

namespace waitertest {
namespace {

using SeatListTest = DemoCopyTest;

std::vector<std::string> Seats(WaiterSession& s) {
  std::vector<std::string> out;
  for (auto& r : s.AllRows("mdlChiar", "UnimDBGrid1")) out.push_back(r.at(0));
  return out;
}

TEST_F(SeatListTest, ListsTheWholeTableAndEverySeatMarkingOpenBills) {
  WaiterSession s(kOlena);
  auto texts = s.Run([](TUniMainModule&) {
    return std::vector<std::string>{LangText("chiar"), LangText("save"), LangText("notsave")};
  });
  s.OpenTables();
  s.Click(s.TableButton(kMainHall, "2"));
  ASSERT_EQ(s.Front(), "mdlChiar");
  // Seat 1's bill holds only a cancelled row.
  EXPECT_EQ(Seats(s), (std::vector<std::string>{"Місце -1", "Місце 1",
                                                "<font color=\"#FF0000\">Місце 2</font>",
                                                "<font color=\"#FF0000\">Місце 3</font>",
                                                "Місце 4"}));
  EXPECT_EQ(s.CurrentRow("mdlChiar", "UnimDBGrid1"), 0);
  const json cols = s.Prop("mdlChiar", "UnimDBGrid1", "cols");
  ASSERT_EQ(cols.size(), 1u);
  EXPECT_EQ(cols[0].value("html", false), true);
  EXPECT_EQ(cols[0]["t"], texts[0]);
  EXPECT_EQ(s.Prop("mdlChiar", "UnimBitBtn1", "caption"), texts[1]);
  EXPECT_EQ(s.Prop("mdlChiar", "UnimBitBtn2", "caption"), texts[2]);
}

struct SlotCase {
  int slot;
  const char* wholeTable;
};

class SeatWords : public SeatListTest, public ::testing::WithParamInterface<SlotCase> {};

// The list takes the language slot as it is: slot 0 gives the Russian word.
TEST_P(SeatWords, FollowTheLanguageSlot) {
  WaiterSession s(kOlena, "_Lang=" + std::to_string(GetParam().slot));
  s.OpenTables();
  s.Click(s.TableButton(kMainHall, "2"));
  ASSERT_EQ(s.Front(), "mdlChiar");
  std::vector<std::string> seats = Seats(s);
  ASSERT_EQ(seats.size(), 5u);
  EXPECT_EQ(seats[0], GetParam().wholeTable);
}

INSTANTIATE_TEST_SUITE_P(Slots, SeatWords,
                         ::testing::Values(SlotCase{0, "Место -1"}, SlotCase{1, "Місце -1"},
                                           SlotCase{2, "Szék -1"}, SlotCase{3, "Place -1"}),
                         [](const auto& info) { return "Slot" + std::to_string(info.param.slot); });

TEST_F(SeatListTest, ATableOfManyPlacesListsEverySeat) {
  // The demo schema keeps places under 100; a back office need not.
  shelltest::Arrange a(db);
  a.Sql("alter table XF_TABLES drop constraint CHK_XF_TABLES_PLACES");
  a.Sql("update XF_TABLES set PLACES=120 where IDKEY=104");
  WaiterSession s(kOlena);
  s.OpenTables();
  s.Click(s.TableButton(kMainHall, "4"));
  ASSERT_EQ(s.Front(), "mdlChiar");
  std::vector<std::string> seats = Seats(s);
  ASSERT_EQ(seats.size(), 121u);
  EXPECT_EQ(seats[0], "Місце -1");
  EXPECT_EQ(seats[99], "Місце 99");
  EXPECT_EQ(seats[100], "Місце 100");
  EXPECT_EQ(seats[120], "Місце 120");
}

// The column takes 99 % of the list's width, halves to the even pixel.
TEST_F(SeatListTest, TheColumnFollowsTheListsWidth) {
  WaiterSession s(kOlena);
  s.OpenTables();
  s.Click(s.TableButton(kMainHall, "2"));
  ASSERT_EQ(s.Front(), "mdlChiar");
  const std::string form = s.Id("mdlChiar"), list = s.Id("mdlChiar", "UnimDBGrid1");
  for (auto [width, column] : {std::pair{250, 248}, {350, 346}, {320, 317}}) {
    s.Send(form, "resize", {{"w", width}, {"h", 400}, {"lists", {{list, width}}}});
    EXPECT_EQ(s.Prop("mdlChiar", "UnimDBGrid1", "cols")[0]["w"], column) << width;
  }
}

}  // namespace
}  // namespace waitertest
