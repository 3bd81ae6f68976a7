// The probe of the session's connection before an event: what it costs a page that sends a
// burst of events or events that run nothing, and how often a lost database is attached again.
// The attachment is ended from outside (as a server restart ends it), or the database file is
// moved away for a while; the harness's clock moves by the pace of the taps.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "OrderScreen.h"

namespace waitertest {
namespace {

const char kUnreachable[] = "Немає зв'язку з базою даних, спробуйте ще раз";
const char kBorshch[] = "Борщ український з пампушками";
const char kShashlyk[] = "Шашлик зі свинини";
const char kReattached[] = "Database Open again";

class ConnectionProbe : public DemoCopyTest {
 protected:
  void SetUp() override {
    DemoCopyTest::SetUp();
    shelltest::WriteSettings({.database = db, .extra = {{"ShowDialog", "0"}}});
    log_ = shelltest::LogSize();
  }
  void TearDown() override { shelltest::SetPace(shelltest::DefaultPace()); }

  static void TapDish(WaiterSession& s, const std::string& name) {
    const int row = RowOf(s, "mdlSale", "mGrid", name);
    ASSERT_NE(row, -1) << name;
    s.Tap("mdlSale", "mGrid", row);
  }
  // Ends the session's attachment from another connection, as a server restart does.
  void Cut(WaiterSession& s) {
    const int id = s.Run([](TUniMainModule& m) {
      return m.webdatabase.QueryValue("select current_connection from rdb$database").AsInteger();
    });
    shelltest::Arrange(db).Sql("delete from mon$attachments where mon$attachment_id = ?",
                               {rtl::Variant(id)});
  }
  // The dishes of the open bill of `table`, as the back office sees them.
  std::vector<std::string> Dishes(int table) {
    std::vector<std::string> out;
    for (const auto& r :
         Select(db,
                "select c.text from dealership03 d join invoice03 i on "
                "i.idkey = d.idinvoice03 join commodity c on c.idkey = "
                "d.idcommodity where i.xf_table = " +
                    std::to_string(table) + " and i.idsave = 0 and d.isgo <> 2 order by d.idkey"))
      out.push_back(r.at(0));
    return out;
  }
  size_t Reattached() {
    size_t n = 0;
    for (const auto& l : shelltest::LogMessagesSince(log_)) n += l.rfind(kReattached, 0) == 0;
    return n;
  }
  size_t log_ = 0;
};

TEST_F(ConnectionProbe, IsSkippedForEventsThatRunNothingAndInABurstAfterAnAnswer) {
  WaiterSession s(kOlena);
  ASSERT_TRUE(OpenOrder(s, kTable4));
  TapDish(s, kBorshch);
  Cut(s);
  // Events that run no handler, however long after the last answer: nothing probes, so
  // nothing finds the attachment gone.
  for (int i = 0; i < 5; ++i) s.Send(s.Id("mdlSale", "mGrid"), "focus");
  EXPECT_EQ(Reattached(), 0u);
  // The tap after a pause is probed: the connection is made again there and the tap works.
  TapDish(s, kShashlyk);
  EXPECT_EQ(s.TakeTexts(), std::vector<std::string>{});
  EXPECT_EQ(Reattached(), 1u);
  // A tap hard on the heels of an answer is not probed: its handler finds the attachment gone,
  // and the next tap after a pause makes the connection again.
  shelltest::SetPace(std::chrono::milliseconds(50));
  Cut(s);
  TapDish(s, kBorshch);
  EXPECT_EQ(s.TakeTexts(), std::vector<std::string>{kUnreachable});
  shelltest::SetPace(shelltest::DefaultPace());
  TapDish(s, kBorshch);
  EXPECT_EQ(s.TakeTexts(), std::vector<std::string>{});
  EXPECT_EQ(Reattached(), 2u);
  EXPECT_EQ(Dishes(kTable4), (std::vector<std::string>{kBorshch, kShashlyk, kBorshch}));
}

TEST_F(ConnectionProbe, WhileTheDatabaseIsAwayAttachAttemptsAreSpacedForTheWholeProgram) {
  WaiterSession one(kOlena), two(kAndrii);
  ASSERT_TRUE(OpenOrder(one, kTable4));
  ASSERT_TRUE(OpenOrder(two, kTable2));
  std::vector<std::string> twoDishes = Dishes(kTable2);
  Cut(one);
  Cut(two);
  const std::string away = db + ".away";
  ASSERT_EQ(std::rename(db.c_str(), away.c_str()), 0);
  // The first tap tries to attach and fails; a tap of another session soon after does not
  // try: it is told at once. Nor does a tap right after the database is back.
  TapDish(one, kBorshch);
  EXPECT_EQ(one.TakeTexts(), std::vector<std::string>{kUnreachable});
  shelltest::SetPace(std::chrono::milliseconds(300));
  TapDish(two, kBorshch);
  EXPECT_EQ(two.TakeTexts(), std::vector<std::string>{kUnreachable});
  ASSERT_EQ(std::rename(away.c_str(), db.c_str()), 0);
  TapDish(two, kBorshch);
  EXPECT_EQ(two.TakeTexts(), std::vector<std::string>{kUnreachable});
  TapDish(one, kBorshch);
  EXPECT_EQ(one.TakeTexts(), std::vector<std::string>{kUnreachable});
  EXPECT_EQ(Reattached(), 0u);
  // A second after the failed attempt the next tap attaches, and then every session's does.
  shelltest::SetPace(shelltest::DefaultPace());
  TapDish(two, kShashlyk);
  EXPECT_EQ(two.TakeTexts(), std::vector<std::string>{});
  shelltest::SetPace(std::chrono::milliseconds(300));
  TapDish(one, kShashlyk);
  EXPECT_EQ(one.TakeTexts(), std::vector<std::string>{});
  EXPECT_EQ(Reattached(), 2u);
  EXPECT_EQ(Dishes(kTable4), std::vector<std::string>{kShashlyk});
  twoDishes.push_back(kShashlyk);
  EXPECT_EQ(Dishes(kTable2), twoDishes);
}

}  // namespace
}  // namespace waitertest
