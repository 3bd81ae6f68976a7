// A tap on a table: the seat choice, the owner check of the chosen seat, the bill claim, and
// two sessions tapping the same free table at once.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "DemoDb.h"
#include "WaiterHarness.h"
#include "WaiterTestData.h"
#include "common/ULang.h"
#include "session/MainModuleTables.h"

namespace waitertest {
namespace {

struct Opened {
  int bill = 0, table = 0, seat = 0;
  bool operator==(const Opened&) const = default;
};

void PrintTo(const Opened& o, std::ostream* os) {
  *os << "bill " << o.bill << " table " << o.table << " seat " << o.seat;
}

// The bill the order screen holds.
Opened OpenedBill(WaiterSession& s) {
  return s.Run([](TUniMainModule& m) {
    if (!m.Doctitle.Active()) return Opened{};
    return Opened{m.Doctitle.FieldByName("IDKEY").AsInteger(),
                  m.Doctitle.FieldByName("XF_TABLE").AsInteger(),
                  m.Doctitle.FieldByName("XF_CHAIR").AsInteger()};
  });
}

// Keys of the open bills of today's shift on a table and seat.
std::vector<std::string> OpenBills(const std::string& db, int table, int seat) {
  std::vector<std::string> out;
  for (auto& r : Select(db, "select idkey from invoice03 where idcashjornal=2 and idsave=0 and "
                            "xf_table=" + std::to_string(table) +
                                " and xf_chair=" + std::to_string(seat) + " order by idkey"))
    out.push_back(r[0]);
  return out;
}

std::string Refusal(WaiterSession& s) {
  return s.Run([](TUniMainModule&) {
    return LangText("accessdenide") + " [" + LangText(kNotOwnerRight) + "]";
  });
}

class TableTapTest : public DemoCopyTest {
 protected:
  void Tap(WaiterSession& s, const char* table, const char* hall = kMainHall) {
    s.Click(s.TableButton(hall, table));
  }
};

struct NoSeatCase {
  const char* name;
  const char* sql;  // prepares the table; empty: the demo data
  const char* table;
  int tableKey;
  bool existingBill;
};

void PrintTo(const NoSeatCase& c, std::ostream* os) {
  *os << c.name;
}

class TableWithoutSeats : public TableTapTest,
                          public ::testing::WithParamInterface<NoSeatCase> {};

// A table with at most one place opens its whole-table bill without asking for a seat.
TEST_P(TableWithoutSeats, OpensTheWholeTableBill) {
  const NoSeatCase& c = GetParam();
  if (*c.sql) shelltest::Arrange(db).Sql(c.sql);
  WaiterSession s(kOlena);
  s.OpenTables();
  Tap(s, c.table);
  EXPECT_EQ(s.Front(), "mdlSale");
  EXPECT_FALSE(s.Showing("mdlChiar"));
  const std::vector<std::string> bills = OpenBills(db, c.tableKey, NoSeat);
  ASSERT_EQ(bills.size(), 1u);
  if (c.existingBill) {
    EXPECT_EQ(bills[0], "5001");
  }
  EXPECT_EQ(OpenedBill(s), (Opened{std::stoi(bills[0]), c.tableKey, NoSeat}));
  EXPECT_TRUE(s.TakeBoxes().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Places, TableWithoutSeats,
    ::testing::Values(NoSeatCase{"One", "", "1", 101, true},
                      NoSeatCase{"Zero", "update XF_TABLES set PLACES=0 where IDKEY=104", "4", 104,
                                 false},
                      NoSeatCase{"Null", "", "4", 104, false}),
    [](const auto& info) { return std::string(info.param.name); });

struct SeatCase {
  const char* name;
  std::function<void(WaiterSession&)> answer;
  int seat;  // the seat opened; 0: nothing opens
};

void PrintTo(const SeatCase& c, std::ostream* os) {
  *os << c.name;
}

class SeatChoice : public TableTapTest, public ::testing::WithParamInterface<SeatCase> {};

TEST_P(SeatChoice, OpensTheSeatChosenOrNothing) {
  const SeatCase& c = GetParam();
  WaiterSession s(kOlena);
  s.OpenTables();
  Tap(s, "2");
  ASSERT_EQ(s.Front(), "mdlChiar");
  EXPECT_EQ(s.Caption("mdlChiar"), "2");
  c.answer(s);
  EXPECT_FALSE(s.Showing("mdlChiar"));
  EXPECT_TRUE(s.TakeBoxes().empty());
  if (c.seat == 0) {
    EXPECT_EQ(s.Front(), "mdlTables");
    EXPECT_TRUE(OpenBills(db, 102, -1).empty());
    EXPECT_TRUE(OpenBills(db, 102, 4).empty());
    return;
  }
  EXPECT_EQ(s.Front(), "mdlSale");
  const std::vector<std::string> bills = OpenBills(db, 102, c.seat);
  ASSERT_EQ(bills.size(), 1u);
  EXPECT_EQ(OpenedBill(s), (Opened{std::stoi(bills[0]), 102, c.seat}));
}

INSTANTIATE_TEST_SUITE_P(
    Answers, SeatChoice,
    ::testing::Values(
        SeatCase{"NotSave", [](WaiterSession& s) { s.Click("mdlChiar", "UnimBitBtn2"); }, 0},
        SeatCase{"CloseButton", [](WaiterSession& s) { s.Close("mdlChiar"); }, 0},
        SeatCase{"SaveWithoutTap", [](WaiterSession& s) { s.Click("mdlChiar", "UnimBitBtn1"); },
                 NoSeat},
        SeatCase{"Seat4",
                 [](WaiterSession& s) {
                   s.Tap("mdlChiar", "UnimDBGrid1", 4);
                   s.Click("mdlChiar", "UnimBitBtn1");
                 },
                 4}),
    [](const auto& info) { return std::string(info.param.name); });

struct OwnerCase {
  const char* name;
  const char* password;
  const char* sql;  // prepares the data; empty: the demo data
  const char* hall;
  const char* table;
  int row;     // row of the seat list; -1: no seat choice
  int opened;  // bill opened; 0 a new one; -1 refused
};

void PrintTo(const OwnerCase& c, std::ostream* os) {
  *os << c.name;
}

class OwnerOfTheSeat : public TableTapTest, public ::testing::WithParamInterface<OwnerCase> {};

// Without the right to work on other waiters' tables, the bill of the seat chosen decides.
TEST_P(OwnerOfTheSeat, DecidesWhetherTheBillOpens) {
  const OwnerCase& c = GetParam();
  if (*c.sql) shelltest::Arrange(db).Sql(c.sql);
  WaiterSession s(c.password);
  s.OpenTables();
  Tap(s, c.table, c.hall);
  if (c.row >= 0) {
    ASSERT_EQ(s.Front(), "mdlChiar");
    s.Tap("mdlChiar", "UnimDBGrid1", c.row);
    s.Click("mdlChiar", "UnimBitBtn1");
  }
  if (c.opened < 0) {
    EXPECT_EQ(s.TakeTexts(), std::vector<std::string>{Refusal(s)});
    EXPECT_EQ(s.Front(), "mdlTables");
    return;
  }
  EXPECT_TRUE(s.TakeBoxes().empty());
  ASSERT_EQ(s.Front(), "mdlSale");
  const Opened o = OpenedBill(s);
  if (c.opened > 0) {
    EXPECT_EQ(o.bill, c.opened);
  } else {
    EXPECT_GT(o.bill, 5006);  // a new bill
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table2, OwnerOfTheSeat,
    ::testing::Values(
        OwnerCase{"OlenaOnAndriisSeat", kOlena, "", kMainHall, "2", 3, -1},
        OwnerCase{"OlenaOnHerSeat", kOlena, "", kMainHall, "2", 2, 5002},
        OwnerCase{"OlenaOnAFreeSeat", kOlena, "", kMainHall, "2", 4, 0},
        OwnerCase{"AndriiWithTheRight", kAndrii, "", kMainHall, "2", 2, 5002},
        // A table with one place: the whole-table bill is the one that counts.
        OwnerCase{"OlenaOnAndriisWholeTable", kOlena,
                  "update INVOICE03 set SALEAMOUNT=50 where IDKEY=5004", kTerrace, "Т1", -1, -1}),
    [](const auto& info) { return std::string(info.param.name); });

// The bill another session is working on is not opened.
TEST_F(TableTapTest, ABillClaimedElsewhereGivesTheMessage) {
  WaiterSession olena(kOlena);
  olena.OpenTables();
  Tap(olena, "1");
  ASSERT_EQ(olena.Front(), "mdlSale");
  WaiterSession andrii(kAndrii);
  andrii.OpenTables();
  Tap(andrii, "1");
  EXPECT_EQ(andrii.TakeTexts(), std::vector<std::string>{kClaimed});
  EXPECT_EQ(andrii.Front(), "mdlTables");
}

// The bill header cannot be created: no order screen, the tables screen says so in the
// session's language (the database answers: not the outage message).
TEST_F(TableTapTest, ABillThatCannotBeOpenedShowsNoOrderScreen) {
  shelltest::Arrange a(db);
  a.Sql("create exception NO_NEW_BILL 'no new bills'");
  a.Sql(
      "create trigger NO_NEW_BILL for INVOICE03 active before insert position 99 as "
      "begin exception NO_NEW_BILL; end");
  const struct {
    const char* cookie;
    const char* told;
  } cases[] = {
      {"", "Не вдалося відкрити рахунок"},
      {"_Lang=3", "Can not open bill "},
      {"_Lang=2", "A számla nem nyitható meg"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.told);
    WaiterSession s(kOlena, c.cookie);
    s.OpenTables();
    Tap(s, "4");
    EXPECT_EQ(s.TakeTexts(), std::vector<std::string>{c.told});
    EXPECT_EQ(s.Front(), "mdlTables");
    EXPECT_TRUE(OpenBills(db, 104, NoSeat).empty());
  }
}

// Two taps of one waiter on a free table give one bill.
TEST_F(TableTapTest, ADoubleTapOpensOneBill) {
  WaiterSession s(kOlena);
  s.OpenTables();
  const std::string four = s.TableButton(kMainHall, "4");
  s.Post(four, "click");
  s.Post(four, "click");
  s.Settle();
  EXPECT_EQ(s.Front(), "mdlSale");
  EXPECT_EQ(OpenBills(db, 104, NoSeat).size(), 1u);
  EXPECT_TRUE(s.TakeBoxes().empty());
}

class FirstTapRace : public TableTapTest, public ::testing::WithParamInterface<bool> {};

// Two waiters tap the same free table at once: the second waits at the lock while the first
// is between its claim probe and the opening, and one bill results.
TEST_P(FirstTapRace, GivesOneBill) {
  const bool claimOn = GetParam();
  if (!claimOn) shelltest::Arrange(db).Sql("update COMPANY set OP16=0");
  WaiterSession olena(kOlena);
  WaiterSession andrii(kAndrii);
  olena.OpenTables();
  andrii.OpenTables();

  std::mutex mu;
  std::condition_variable cv;
  bool inside = false, arrived = false;
  SetTableSeatLockHooks(
      [&] {
        std::unique_lock lk(mu);
        inside = true;
        cv.notify_all();
        cv.wait_for(lk, std::chrono::seconds(10), [&] { return arrived; });
      },
      [&] {
        std::lock_guard lk(mu);
        arrived = true;
        cv.notify_all();
      });
  olena.Post(olena.TableButton(kMainHall, "4"), "click");
  {
    std::unique_lock lk(mu);
    ASSERT_TRUE(cv.wait_for(lk, std::chrono::seconds(10), [&] { return inside; }));
  }
  andrii.Post(andrii.TableButton(kMainHall, "4"), "click");
  olena.Settle();
  andrii.Settle();
  SetTableSeatLockHooks({}, {});

  EXPECT_TRUE(arrived);
  const std::vector<std::string> bills = OpenBills(db, 104, NoSeat);
  ASSERT_EQ(bills.size(), 1u);
  EXPECT_EQ(olena.Front(), "mdlSale");
  EXPECT_EQ(OpenedBill(olena).bill, std::stoi(bills[0]));
  if (claimOn) {
    EXPECT_EQ(andrii.TakeTexts(), std::vector<std::string>{kClaimed});
    EXPECT_EQ(andrii.Front(), "mdlTables");
  } else {
    EXPECT_TRUE(andrii.TakeBoxes().empty());
    EXPECT_EQ(andrii.Front(), "mdlSale");
    EXPECT_EQ(OpenedBill(andrii).bill, std::stoi(bills[0]));
  }
}

INSTANTIATE_TEST_SUITE_P(Claim, FirstTapRace, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "On" : "Off"; });

}  // namespace
}  // namespace waitertest
