// The main menu's open-bills button: which bills of the shift a user may see.
#include <gtest/gtest.h>

#include <set>

#include "DemoDb.h"
#include "ShellHarness.h"
#include "screens/shell/Mainm.h"

namespace shelltest {
namespace {

class MainMenuTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    database = fixtures::CreateDemoDatabase();
    Arrange a(database);
    // A waiter whose name holds a quote, with one open bill of today's shift.
    a.Sql(
        "insert into USERPRIVILAGE (IDKEY, USERNAME, PRIVILAGELIST, TEXT, IDPASSWORD, IDACTIVE, "
        "USERTYPE) values (30, 'oneil', 'lmxresource.vlm_res_kassalmxresource.vlm_res_mw_sale' "
        "|| ascii_char(13), 'O''Neil', '8080', 0, 0)");
    a.Sql(
        "insert into INVOICE03 (IDKEY, IDPARENT, IDPARAM, IDCOMPANY, IDDATE, IDNO, IDCURRENCY, "
        "RATEAMOUNT, TAXNDS, TAXNDSTYPE, USERNAME, LASTCREATE, IDDEPOT, INVOICEDISCOUNT, "
        "IDCASHJORNAL, SALEAMOUNT, IDREPL, IDSAVE, AMOUNTSALE1, RATEAMOUNTAVANS1, "
        "RATEAMOUNTAVANS2, IDCLASS, XF_TABLE, XF_CHAIR, XF_PRINT1, BANKAMOUNT1, BANKAMOUNT2) "
        "values (5900, 5900, 0, 1, current_date, '5900', 'UAH', 1, 0, 0, 'O''Neil', "
        "current_timestamp, 1, 0, 2, 50, '', 0, 0, 0, 0, 1, 202, -1, 0, 0, 0)");
  }
  void SetUp() override { WriteSettings({.database = database}); }

  static std::string database;
};
std::string MainMenuTest::database;

TEST_F(MainMenuTest, OpenBillsShowOwnBillsUnlessTheUserMaySeeAll) {
  struct Case {
    std::string password;
    std::set<int> bills;
  } cases[] = {
      {"8080", {5900}},                       // a quote in the name
      {"5551234", {5001, 5002}},              // own bills only
      {"2222", {5001, 5002, 5003, 5900}},     // may see every bill
      {"adm9000", {5001, 5002, 5003, 5900}},  // type 1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.password);
    ShellSession s;
    auto bills = s.Run([&](TUniMainModule& m) {
      std::set<int> keys;
      std::string message;
      if (!m.LoginCheck(c.password, message)) return keys;
      MainmForm().UnimBitBtn3Click(nullptr);
      if (!m.ActiveBills.Active()) return keys;
      for (m.ActiveBills.First(); !m.ActiveBills.Eof(); m.ActiveBills.Next())
        keys.insert(m.ActiveBills.FieldByName("IDKEY").AsInteger());
      return keys;
    });
    EXPECT_EQ(bills, c.bills);
    EXPECT_TRUE(s.TakeMessages().empty());
  }
}

}  // namespace
}  // namespace shelltest
