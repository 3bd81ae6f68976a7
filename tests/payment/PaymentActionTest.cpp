// The bill menu's payment and the payment dialog's card button: each terminal's share of the
// bill on the terminal screen, its field set shown with a share and hidden without one, bill
// after bill in one session.
#include <gtest/gtest.h>

#include "BillScreens.h"
#include "screens/terminal/UfrmPrivat.h"
#include "session/MainModule.h"

namespace waitertest {
namespace {

using PaymentAction = BillScreens;

constexpr int kTable3 = 103;

// What the terminal screen holds: each set shown or not and its share.
struct Shares {
  bool shown1, shown2;
  double share1, share2;
  bool operator==(const Shares&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Shares& s) {
  return o << "{" << s.shown1 << " " << s.share1 << ", " << s.shown2 << " " << s.share2 << "}";
}

// As the page shows it.
Shares Screen(const WaiterSession& s) {
  const auto shown = [&](const char* set) { return s.Prop("frmPrivat", set, "hidden").is_null(); };
  const auto share = [&](const char* edit) {
    const json v = s.Prop("frmPrivat", edit, "value");
    return v.is_string() && !v.get<std::string>().empty() ? std::stod(v.get<std::string>()) : -1;
  };
  return {shown("BankP1"), shown("BankP2"), share("CalcPay1"), share("CalcPay2")};
}

// The header as the payment leaves it before the terminal screen: state, IDPARAM, AMOUNTBACK.
std::string HeaderState(WaiterSession& s) {
  return s.Run([](TUniMainModule& m) {
    const bool editing = m.Doctitle.State() == db::dsEdit;
    return std::string(editing ? "edit" : "browse") + "|" +
           m.Doctitle.FieldByName("IDPARAM").AsString() + "|" +
           m.Doctitle.FieldByName("AMOUNTBACK").AsString();
  });
}

void Pay(WaiterSession& s) {
  s.TitleButton("mdlSale", 1);
  s.Click("mdlSale", "UnimMenuItem2");
}

// A bill of drinks only on table 4 and one whose every coloured row is cancelled on table 3.
void ArrangeBills(const std::string& db) {
  shelltest::Arrange a(db);
  const char* bill =
      "insert into INVOICE03 (IDKEY, IDPARENT, IDPARAM, IDCOMPANY, IDDATE, IDNO, IDCURRENCY, "
      "RATEAMOUNT, TAXNDS, TAXNDSTYPE, USERNAME, LASTCREATE, IDDEPOT, INVOICEDISCOUNT, "
      "IDCASHJORNAL, SALEAMOUNT, IDREPL, IDSAVE, AMOUNTSALE1, RATEAMOUNTAVANS1, RATEAMOUNTAVANS2, "
      "IDCLASS, XF_TABLE, XF_CHAIR, XF_PRINT1, BANKAMOUNT1, BANKAMOUNT2) values (?, ?, 0, 1, "
      "current_date, ?, 'UAH', 1, 0, 0, 'Андрій Мельник', current_timestamp, 1, 0, 2, ?, '', 0, 0, "
      "0, 0, 1, ?, -1, 0, 0, 0)";
  const char* row =
      "insert into DEALERSHIP03 (IDKEY, IDINVOICE03, IDCOMMODITY, IDSCHEME, COSTPRICE, SALEPRICE, "
      "IDCOLOR, QUANTITYFACTOR, QUANTITYBOX, QUANTITY, SALEPRICEEXPECT, SALEPRICEDISCOUNT, "
      "SALEPRICEDOC, QUANTITYBACK, ISGO, XF_PRINT) values (?, ?, ?, 0, 0, ?, ?, 1, 1, 1, ?, 0, ?, "
      "0, ?, 1)";
  using V = rtl::Variant;
  a.Sql(bill, {V(5901), V(5901), V("5901"), V(95), V(kTable4)});
  a.Sql(row, {V(5911), V(5901), V(1032), V(60), V(2), V(60), V(60), V(-1)});
  a.Sql(row, {V(5912), V(5901), V(1033), V(35), V(2), V(35), V(35), V(-1)});
  a.Sql(bill, {V(5902), V(5902), V("5902"), V(0), V(kTable3)});
  a.Sql(row, {V(5913), V(5902), V(1001), V(85), V(1), V(85), V(85), V(2)});
  a.Sql(row, {V(5914), V(5902), V(1032), V(60), V(2), V(60), V(60), V(2)});
}

TEST_F(PaymentAction, EachBillShowsTheTerminalsItHasAShareFor) {
  ArrangeBills(db);
  Settings({{"IP1", "127.0.0.1"}, {"IP2", "127.0.0.1"}, {"POSTerminalColor1", "1"},
            {"POSTerminalColor2", "2"}});
  WaiterSession s(kAndrii);
  const struct {
    const char* what;
    int table;
    bool opens;
    Shares shares;
  } cases[] = {
      {"drinks only", kTable4, true, {false, true, 0, 95}},
      {"food and drinks: terminal 1 is back", kTable1, true, {true, true, 170, 60}},
      {"every coloured row cancelled", kTable3, false, {false, false, 0, 0}},
      {"drinks only again", kTable4, true, {false, true, 0, 95}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(OpenOrder(s, c.table));
    Pay(s);
    EXPECT_FALSE(MenuOpen(s));
    EXPECT_EQ(s.Front(), c.opens ? "frmPrivat" : "mdlSale");
    if (s.Find("frmPrivat", "")) {
      EXPECT_EQ(Screen(s), c.shares);
    }
    if (c.opens) {
      EXPECT_EQ(HeaderState(s), "edit|1|0");
      // Closed without a payment: back to cash.
      s.Click("frmPrivat", "UnimBitBtn4");
      EXPECT_EQ(s.Front(), "mdlSale");
    } else {
      EXPECT_EQ(HeaderState(s), "browse|0|0");
    }
    s.Close("mdlSale");
  }
}

TEST_F(PaymentAction, AddressesWithoutColourListsOpenNothing) {
  Settings({{"IP1", "127.0.0.1"}, {"IP2", "127.0.0.1"}});
  WaiterSession s(kAndrii);
  ASSERT_TRUE(OpenOrder(s, kTable1));
  Pay(s);
  EXPECT_FALSE(MenuOpen(s));
  EXPECT_EQ(s.Front(), "mdlSale");
  EXPECT_FALSE(s.Showing("frmPrivat"));
  EXPECT_EQ(HeaderState(s), "browse|0|0");
}

// Without addresses the payment dialog's card button still opens the terminal screen above the
// dialog, even when the bill has no share at all; closing it shows the dialog again.
TEST_F(PaymentAction, CardButtonWithColourListsOpensTheTerminalScreenAboveTheDialog) {
  ArrangeBills(db);
  Settings({{"POSTerminalColor1", "1"}, {"POSTerminalColor2", "2"}});
  WaiterSession s(kAndrii);
  const struct {
    const char* what;
    int table;
    Shares shares;
  } cases[] = {
      {"food and drinks", kTable1, {true, true, 170, 60}},
      {"every coloured row cancelled", kTable3, {false, false, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(OpenOrder(s, c.table));
    Pay(s);
    ASSERT_EQ(s.Front(), "BillPayment");
    s.Click("BillPayment", "UnimBitBtn2");
    EXPECT_EQ(s.Front(), "frmPrivat");
    EXPECT_TRUE(s.Showing("BillPayment"));
    EXPECT_EQ(Screen(s), c.shares);
    s.Click("frmPrivat", "UnimBitBtn4");
    EXPECT_EQ(s.Front(), "BillPayment");
    s.Click("BillPayment", "UnimBitBtn4");
    EXPECT_EQ(s.Front(), "mdlSale");
    s.Close("mdlSale");
  }
}

}  // namespace
}  // namespace waitertest
