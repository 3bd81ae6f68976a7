// The cash-shift check against the demo database, with shifts dated relative to the database
// server's current date.
#include <gtest/gtest.h>

#include "DemoDb.h"
#include "ShellHarness.h"

namespace shelltest {
namespace {

// trWriteActive starts true, so its expected false can only come from the check itself.
struct Outcome {
  int status = 99;
  bool shiftOpen = false;  // xc_cashjornal active
  int shiftKey = 0;        // its row's key, 0 when it has none
  bool trWriteActive = true;
};

// Sets the place and depot that the check reads from POSSetting, runs the check inside the
// session, and records the shift dataset and the write transaction as the check left them.
Outcome Check(ShellSession& s, const std::string& place, int depot) {
  return s.Run([&](TUniMainModule& m) {
    m.POSSetting->CurrentPOS = place;
    m.POSSetting->CurrrentDepot = depot;
    Outcome o;
    o.status = m.CheckCashJornal("IDCLOSE");
    o.shiftOpen = m.xc_cashjornal.Active();
    // The key is read only when the dataset is open and has a row; otherwise it stays 0.
    if (o.shiftOpen && !m.xc_cashjornal.IsEmpty())
      o.shiftKey = m.xc_cashjornal.FieldByName("idkey").AsInteger();
    o.trWriteActive = m.TrWrite.Active();
    return o;
  });
}

class CashShiftTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // One database serves the whole suite. Shifts are dated with current_date, so their age is
    // counted on the server's date, not the test machine's.
    database = fixtures::CreateDemoDatabase();
    Arrange a(database);
    auto shift = [&](int key, const std::string& place, const std::string& opened,
                     const std::string& closed) {
      a.Sql(
          "insert into CASHJORNAL (IDKEY, IDDEPOT, CASHPLACE, IDDATEOPEN, IDDATECLOSE, "
          "AMOUNTBEGIN, AMOUNTEND) values (" +
          std::to_string(key) + ", 2, '" + place + "', " + opened + ", " + closed + ", 0, 0)");
    };
    shift(10, "T-TODAY", "current_date", "null");
    shift(11, "T-YESTERDAY", "current_date - 1", "null");
    shift(12, "T-TWO", "current_date - 2", "null");
    shift(13, "T-THREE", "current_date - 3", "null");
    shift(14, "T-TOMORROW", "current_date + 1", "null");
    // Keys 15 to 18 give two places two shifts each, and the higher key wins whatever the dates:
    // 16 is picked over 15 even though 15 opened later, so that place shows as not open.
    shift(15, "T-NEWER-CLOSED", "current_date", "null");
    shift(16, "T-NEWER-CLOSED", "current_date - 1", "current_date");
    shift(17, "T-NEWER-OPEN", "current_date - 1", "current_date");
    shift(18, "T-NEWER-OPEN", "current_date", "null");
    shift(19, "КАСА 5", "current_date", "null");
    // A card payment on today's shift of "kassa 1" beside the certificate, and one of the
    // closed shift that must not count.
    a.Sql(
        "insert into INVOICE03_PAY (IDKEY, IDINVOICE03, IDMASTERTYPE, AMOUNT, IDDATE) "
        "values (9001, 5001, 2, 40.5, current_date)");
    a.Sql(
        "insert into INVOICE03_PAY (IDKEY, IDINVOICE03, IDMASTERTYPE, AMOUNT, IDDATE) "
        "values (9002, 5000, 1, 77, current_date - 3)");
  }
  // Every test writes a settings file that points at the suite's database.
  void SetUp() override { WriteSettings({.database = database}); }

  static std::string database;
};
std::string CashShiftTest::database;

TEST_F(CashShiftTest, NewestShiftOfThePlaceAndDepotDecides) {
  struct Case {
    std::string place;
    int depot;
    int status;
    int shiftKey;
  } cases[] = {
      {"T-TODAY", 2, TUniMainModule::ShiftOpen, 10},
      {"T-YESTERDAY", 2, TUniMainModule::ShiftOpen, 11},
      {"T-TWO", 2, TUniMainModule::ShiftOpen, 12},
      {"T-THREE", 2, TUniMainModule::ShiftTooLong, 13},
      {"T-TOMORROW", 2, TUniMainModule::ShiftTooLong, 14},
      {"T-NEWER-CLOSED", 2, TUniMainModule::ShiftNotOpen, 16},
      {"T-NEWER-OPEN", 2, TUniMainModule::ShiftOpen, 18},
      {"T-NONE", 2, TUniMainModule::ShiftNotOpen, 0},
      {"T-TODAY", 1, TUniMainModule::ShiftNotOpen, 0},  // the depot is compared exactly
      {"t-today", 2, TUniMainModule::ShiftOpen, 10},
      {"kassa 1", 1, TUniMainModule::ShiftOpen, 2},  // stored as "KASSA 1"
      {"Каса 5", 2, TUniMainModule::ShiftOpen, 19},
      {"KASSA 2", 3, TUniMainModule::ShiftTooLong, 3},
  };
  ShellSession s;
  // One session runs all cases, so each check must replace the previous check's shift. Open dates
  // of today, -1 and -2 count as open; -3 and +1 count as too long. Place names match in any
  // letter case, including Cyrillic.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.place + " depot " + std::to_string(c.depot));
    Outcome o = Check(s, c.place, c.depot);
    EXPECT_EQ(o.status, c.status);
    // The dataset stays open even when no shift matches; its key is then 0.
    EXPECT_TRUE(o.shiftOpen);
    EXPECT_EQ(o.shiftKey, c.shiftKey);
    EXPECT_FALSE(o.trWriteActive);
  }
}

TEST_F(CashShiftTest, ShiftRowCarriesDepotNameAndPaymentSums) {
  ShellSession s;
  ASSERT_EQ(Check(s, "kassa 1", 1).status, TUniMainModule::ShiftOpen);
  s.Run([](TUniMainModule& m) {
    EXPECT_EQ(m.xc_cashjornal.RecordCount(), 1);
    EXPECT_EQ(m.xc_cashjornal.FieldByName("DEPOTTEXT").AsString(), "Ресторан «Смачна хата»");
    EXPECT_EQ(m.xc_cashjornal.FieldByName("IDDEPOT").AsInteger(), 1);
    // AMOUNTBON is the 40.5 card payment inserted above; the 77 from the closed shift is in
    // neither sum.
    EXPECT_EQ(m.xc_cashjornal.FieldByName("AMOUNTSER").AsDecimal(), rtl::Decimal::FromInt(100));
    EXPECT_EQ(m.xc_cashjornal.FieldByName("AMOUNTBON").AsDecimal(), rtl::Decimal::Parse("40.5"));
  });
}

TEST_F(CashShiftTest, MissingDepotIsAnErrorWithoutRunningTheCheck) {
  ShellSession s;
  // A first good check loads shift 10, so the test can see whether a failing check leaves it in
  // place.
  ASSERT_EQ(Check(s, "T-TODAY", 2).shiftKey, 10);
  // -1 is the unconfigured depot and 99 a key the demo data lacks. Only the error line is logged,
  // with no TrWrite line, so no transaction ran.
  for (int depot : {-1, 99}) {
    SCOPED_TRACE(depot);
    size_t log = LogSize();
    Outcome o = Check(s, "T-TODAY", depot);
    EXPECT_EQ(o.status, TUniMainModule::ShiftCheckError);
    // The shift of the last check stays.
    EXPECT_TRUE(o.shiftOpen);
    EXPECT_EQ(o.shiftKey, 10);
    EXPECT_EQ(LogMessagesSince(log),
              std::vector<std::string>{"Перевірка торгової зміни Не вказаний підрозділ"});
  }
}

TEST_F(CashShiftTest, CheckIsLoggedWithItsTransaction) {
  ShellSession s;
  size_t log = LogSize();
  Check(s, "T-TODAY", 2);
  // A normal check logs just the name of the transaction it uses.
  EXPECT_EQ(LogMessagesSince(log), std::vector<std::string>{"TrWrite"});
}

TEST_F(CashShiftTest, FailedCheckIsLoggedAndClearsTheShift) {
  ShellSession s;
  ASSERT_EQ(Check(s, "T-TODAY", 2).shiftKey, 10);
  // Longer than the block's cash-place input holds.
  const std::string place(300, 'x');
  size_t log = LogSize();
  Outcome o = Check(s, place, 2);
  EXPECT_EQ(o.status, TUniMainModule::ShiftCheckError);
  EXPECT_FALSE(o.shiftOpen);
  auto lines = LogMessagesSince(log);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "TrWrite");
  const std::string head =
      "CheckCashJornal Перевірка торгової зміни IDCLOSE pos " + place + " Depot 2 ";
  EXPECT_EQ(lines[1].rfind(head, 0), 0u) << lines[1];
  EXPECT_GT(lines[1].size(), head.size());
}

TEST_F(CashShiftTest, CheckCommitsWorkPendingInTheWriteTransaction) {
  // A database of its own, because this test commits a change that the suite's shared database
  // must not carry.
  std::string own = fixtures::CreateDemoDatabase();
  WriteSettings({.database = own});
  ShellSession s;
  s.Run([](TUniMainModule& m) {
    db::Query q(&m.webdatabase, &m.TrWrite);
    // Leaves TrWrite active, holding an uncommitted update.
    q.SetSQL("update COMPANY set PHONE = '+380000000001' where IDKEY = 1");
    q.ExecQuery();
    ASSERT_TRUE(m.TrWrite.Active());
    EXPECT_EQ(m.CheckCashJornal("IDCLOSE"), TUniMainModule::ShiftOpen);
    EXPECT_FALSE(m.TrWrite.Active());
  });
  db::Database other;
  other.DatabaseName = own;
  other.DBParams = {"user_name=SYSDBA", "lc_ctype=UTF8"};
  other.Open();
  // A second connection sees the new phone, so the check ended TrWrite with a commit, not a
  // rollback.
  EXPECT_EQ(other.QueryValue("select PHONE from COMPANY where IDKEY = 1").AsString(),
            "+380000000001");
}

}  // namespace
}  // namespace shelltest
