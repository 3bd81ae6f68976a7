// The bill claim between two waiters' sessions, each on a connection of its own: a bill open in
// one session cannot be opened in the other, the claim steps aside for the session's own writes,
// and leaving the order screen gives the bill free for good.
#include <gtest/gtest.h>

#include "BillSession.h"
#include "DemoDb.h"

namespace billtest {
namespace {

class BillClaim : public ::testing::Test {
 protected:
  std::string path = fixtures::CreateDemoDatabase();
  std::unique_ptr<db::Database> office = BackOffice(path);
};

struct ProbeCase {
  const char* name;
  int bill;
  int table;
  int seat;
  bool free;
};

class ProbeWhileAHoldsTable2Seat2 : public BillClaim,
                                    public ::testing::WithParamInterface<ProbeCase> {};

TEST_P(ProbeWhileAHoldsTable2Seat2, RefusesOnlyTheClaimedBill) {
  const ProbeCase& c = GetParam();
  BillSession a(path, kOlena);
  a.OpenBill(BillOfTableSeat, kTable2, 2);
  ASSERT_TRUE(a.Claimed());
  BillSession b(path, kAndrii);
  const size_t log = LogSize();
  EXPECT_EQ(b.Bill().CheckLockBill(c.bill, c.table, c.seat), c.free);
  // The probe never leaves a claim behind, and A keeps its own.
  EXPECT_FALSE(b.Claimed());
  EXPECT_TRUE(a.Claimed());
  const std::string logged = LogSince(log);
  if (c.free)
    EXPECT_EQ(logged, "");
  else
    EXPECT_NE(logged.find("update conflicts with concurrent update"), std::string::npos) << logged;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProbeWhileAHoldsTable2Seat2,
    ::testing::Values(ProbeCase{"SameTableAndSeat", BillOfTableSeat, kTable2, 2, false},
                      ProbeCase{"SameBillById", 5002, kTable2, 2, false},
                      ProbeCase{"OtherSeat", BillOfTableSeat, kTable2, 3, true},
                      // The bill must also still lie on the table and seat given.
                      ProbeCase{"BillIdOnAnotherSeat", 5002, kTable2, 3, true},
                      // Nothing to open yet: the table's bill is created when it opens.
                      ProbeCase{"TableWithoutBill", BillOfTableSeat, kTable3, 2, true},
                      ProbeCase{"ClosedBill", 5005, kTable3, NoSeat, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BillClaim, AWriteMeetingAnotherSessionsClaimFailsAtOnce) {
  BillSession a(path, kOlena);
  a.OpenBill(BillOfTableSeat, kTable2, 2);
  BillSession b(path, kAndrii);
  const size_t log = LogSize();
  // B opens without probing: the header's post and total meet A's claim.
  b.OpenBill(BillOfTableSeat, kTable2, 2);
  EXPECT_FALSE(b.Bill().Doctitle.Active());
  const std::string logged = LogSince(log);
  EXPECT_NE(logged.find("ReOpen DataSet Doctitle "), std::string::npos) << logged;
  EXPECT_NE(logged.find("update conflicts with concurrent update"), std::string::npos) << logged;
}

struct Op16Case {
  const char* name;
  const char* op16;
  bool claimed;
};

class CompanyOption : public BillClaim, public ::testing::WithParamInterface<Op16Case> {};

TEST_P(CompanyOption, SwitchesTheClaim) {
  const Op16Case& c = GetParam();
  office->ExecSQL(std::string("update company set op16=") + c.op16);
  BillSession a(path, kOlena);
  BillSession b(path, kAndrii);
  a.OpenBill(BillOfTableSeat, kTable2, 2);
  EXPECT_EQ(a.Claimed(), c.claimed);
  EXPECT_EQ(b.Bill().CheckLockBill(BillOfTableSeat, kTable2, 2), !c.claimed);
  if (c.claimed) return;
  // Without the claim both waiters work on the same bill.
  b.OpenBill(BillOfTableSeat, kTable2, 2);
  ASSERT_EQ(b.BillKey().AsInteger(), 5002);
  a.AddDish(kBorshch);
  b.AddDish(kSolyanka);
  EXPECT_EQ(office
                ->QueryValue("select count(*) from dealership03 where idinvoice03=5002 and "
                             "isgo<>2")
                .AsInteger(),
            4);
}

INSTANTIATE_TEST_SUITE_P(Cases, CompanyOption,
                         ::testing::Values(Op16Case{"Off", "0", false}, Op16Case{"On", "1", true},
                                           // An empty option counts as on.
                                           Op16Case{"Empty", "null", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BillClaim, OwnProbeSucceedsAndReleasesTheClaim) {
  BillSession a(path, kOlena);
  BillSession b(path, kAndrii);
  a.OpenBill(BillOfTableSeat, kTable2, 2);
  EXPECT_TRUE(a.Bill().CheckLockBill(BillOfTableSeat, kTable2, 2));
  EXPECT_FALSE(a.Claimed());
  EXPECT_TRUE(b.Bill().CheckLockBill(BillOfTableSeat, kTable2, 2));
}

TEST_F(BillClaim, ASaveReleasesTheClaimWhileItsTransactionRunsAndTakesItAgain) {
  BillSession a(path, kOlena);
  BillSession b(path, kAndrii);
  a.OpenBill(BillOfTableSeat, kTable2, 2);
  // B probes at every start of A's bill transaction.
  std::vector<bool> probes;
  auto engineStart = a.DocTr.BeforeStart;
  a.DocTr.BeforeStart = [&](db::Transaction& t) {
    engineStart(t);
    probes.push_back(b.Bill().CheckLockBill(BillOfTableSeat, kTable2, 2));
  };
  a.AddDish(kBorshch);
  ASSERT_FALSE(probes.empty());
  for (bool free : probes) EXPECT_TRUE(free);
  a.DocTr.BeforeStart = engineStart;
  EXPECT_TRUE(a.Claimed());
  EXPECT_FALSE(b.Bill().CheckLockBill(BillOfTableSeat, kTable2, 2));
}

struct LeaveCase {
  const char* name;
  bool leaveOrderScreen;
  bool freeAfterWrite;
};

class WriteAfterward : public BillClaim, public ::testing::WithParamInterface<LeaveCase> {};

TEST_P(WriteAfterward, RetakesOnlyAClaimItReleased) {
  const LeaveCase& c = GetParam();
  BillSession a(path, kOlena);
  BillSession b(path, kAndrii);
  a.OpenBill(BillOfTableSeat, kTable2, 2);
  if (c.leaveOrderScreen) {
    a.CloseOrderScreen();
    EXPECT_TRUE(b.Bill().CheckLockBill(BillOfTableSeat, kTable2, 2));
  }
  // The main menu's shift check: a statement of the session committed in TrWrite.
  db::Query q(&a.webdatabase, &a.TrWrite);
  q.SetSQL("update cashjornal set amountend=amountend where idkey=2");
  q.ExecQuery();
  a.TrWrite.Commit();
  EXPECT_EQ(a.Claimed(), !c.freeAfterWrite);
  EXPECT_EQ(b.Bill().CheckLockBill(BillOfTableSeat, kTable2, 2), c.freeAfterWrite);
}

INSTANTIATE_TEST_SUITE_P(Cases, WriteAfterward,
                         ::testing::Values(LeaveCase{"WhileOnTheBill", false, false},
                                           LeaveCase{"AfterLeavingTheBill", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BillClaim, TakingTheCurrentBillWithoutABillReleases) {
  BillSession a(path, kOlena);
  a.Bill().LockRecord(5002, false);
  ASSERT_TRUE(a.Claimed());
  a.Bill().LockRecord(CurrentBill, false);  // the header was never opened
  EXPECT_FALSE(a.Claimed());

  a.OpenBill(5005, kTable3, NoSeat);  // closed: the header opens empty
  a.Bill().LockRecord(5002, false);
  a.Bill().LockRecord(CurrentBill, false);
  EXPECT_FALSE(a.Claimed());
}

TEST_F(BillClaim, ATakeThatFailsReleasesSilently) {
  BillSession a(path, kOlena);
  BillSession b(path, kAndrii);
  a.OpenBill(BillOfTableSeat, kTable2, 2);
  // B cannot claim A's bill; B's own claim on another bill ends with the failure.
  b.Bill().LockRecord(5003, false);
  ASSERT_TRUE(b.Claimed());
  EXPECT_NO_THROW(b.Bill().LockRecord(5002, false));
  EXPECT_FALSE(b.Claimed());

  // Without the company row the option cannot be read: nothing is claimed, nothing raised.
  b.Company.Close();
  EXPECT_NO_THROW(b.Bill().LockRecord(5003, false));
  EXPECT_FALSE(b.Claimed());
  // The probe opens the company row itself.
  EXPECT_FALSE(b.Bill().CheckLockBill(BillOfTableSeat, kTable2, 2));
  EXPECT_TRUE(b.Company.Active());
}

TEST_F(BillClaim, EndsWithTheSessionsConnection) {
  auto a = std::make_unique<BillSession>(path, kOlena);
  BillSession b(path, kAndrii);
  a->OpenBill(BillOfTableSeat, kTable2, 2);
  EXPECT_FALSE(b.Bill().CheckLockBill(BillOfTableSeat, kTable2, 2));
  a.reset();
  EXPECT_TRUE(b.Bill().CheckLockBill(BillOfTableSeat, kTable2, 2));
}

}  // namespace
}  // namespace billtest
