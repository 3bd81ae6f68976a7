// The payment dialog: the change as the paid amount is typed, the cash and card modes, save and
// do not save, and the mode a bill of another payment type shows.
#include <gtest/gtest.h>

#include <optional>

#include "BillScreens.h"
#include "session/MainModule.h"

namespace waitertest {
namespace {

using PaymentDialog = BillScreens;

// A header value as the session holds it ("<null>" for empty), read while no dialog is shown.
std::string Header(WaiterSession& s, const char* field) {
  return s.Run([&](TUniMainModule& m) {
    const db::TField& f = m.Doctitle.FieldByName(field);
    return f.IsNull() ? std::string("<null>") : f.AsString();
  });
}

// Opens the payment dialog from the bill menu on table 1's bill (5001).
void OpenDialog(WaiterSession& s) {
  s.TitleButton("mdlSale", 1);
  s.Click("mdlSale", "UnimMenuItem2");
  ASSERT_EQ(s.Front(), "BillPayment");
}

bool Shown(const WaiterSession& s, const char* name) {
  return s.Prop("BillPayment", name, "hidden").is_null();
}

// The mode label's texts, read before a dialog is in front.
struct Modes {
  explicit Modes(WaiterSession& s)
      : cash(s.Run([](TUniMainModule&) { return LangText("Cash"); })),
        card(s.Run([](TUniMainModule&) { return LangText("Creditcard"); })) {}
  std::string operator()(const std::string& key) const { return key == "Cash" ? cash : card; }
  std::string cash, card;
};

TEST_F(PaymentDialog, ChangeFollowsThePaidAmountAtOnce) {
  const struct {
    std::optional<double> toPay, advance, paid;
    const char* change;
  } cases[] = {
      {40, 0, 50, "10"},     {40, 0, 40, "0"},      {100, 30, 110, "-20"},
      {100, 30, 90, "0"},    {-40, 0, 50, "10"},    {40, std::nullopt, 50, "10"},
      {std::nullopt, 0, 50, "50"}, {40, 0, std::nullopt, "0"},
      // The change is counted from the amount to pay as shown, to two decimals.
      {10.625, 0, 10.63, "0"}, {10.625, 0, 11, "0.37"},
  };
  WaiterSession s(kAndrii);
  ASSERT_TRUE(OpenOrder(s, kTable1));
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "to pay " << c.toPay.value_or(-999) << ", advance "
                                      << c.advance.value_or(-999) << ", paid "
                                      << c.paid.value_or(-999));
    s.Run([&](TUniMainModule& m) {
      m.Doctitle.Edit();
      auto set = [&](const char* f, std::optional<double> v) {
        if (v)
          m.Doctitle.FieldByName(f).SetAsFloat(*v);
        else
          m.Doctitle.FieldByName(f).Clear();
      };
      set("AMOUNTTOPAY", c.toPay);
      set("AMOUNTAVANS2", c.advance);
      m.Doctitle.FieldByName("AMOUNTPAY").SetAsInteger(7);
      m.Doctitle.FieldByName("AMOUNTBACK").SetAsInteger(99);
    });
    OpenDialog(s);
    s.Type("BillPayment", "UnimDBNumberEdit1", c.paid ? json(std::to_string(*c.paid)) : json(""));
    // What the waiter sees at once, and what the header holds.
    const json shown = s.Prop("BillPayment", "UnimDBNumberEdit2", "value");
    ASSERT_TRUE(shown.is_string() && !shown.get<std::string>().empty()) << shown;
    EXPECT_EQ(std::stod(shown.get<std::string>()), std::stod(c.change));
    s.Click("BillPayment", "UnimBitBtn4");
    ASSERT_EQ(s.Front(), "mdlSale");
  }
  // Do not save left the bill as it was stored.
  EXPECT_EQ(Sql("select coalesce(amountback, 0) || '|' || coalesce(amountpay, 0) from invoice03 "
                "where idkey = 5001"),
            "0.000|0.000");
}

TEST_F(PaymentDialog, CashWithChangeIsStoredOnSave) {
  WaiterSession s(kAndrii);
  ASSERT_TRUE(OpenOrder(s, kTable1));  // 230 to pay
  const Modes Mode(s);
  OpenDialog(s);
  EXPECT_EQ(s.Prop("BillPayment", "UnimLabel1", "text"), Mode("Cash"));
  EXPECT_TRUE(Shown(s, "UnimDBNumberEdit1"));
  s.Type("BillPayment", "UnimDBNumberEdit1", "250");
  s.Click("BillPayment", "UnimBitBtn3");
  EXPECT_EQ(s.Front(), "mdlSale");
  EXPECT_EQ(Sql("select amountpay || '|' || amountback || '|' || idparam from invoice03 "
                "where idkey = 5001"),
            "250.000|20.000|0");
}

// Table 1's bill as one row of 0.125 borsch at 85: the bill stores 10.625, the waiter is shown
// 10.63 to pay, and the guest who pays that gets no change.
TEST_F(PaymentDialog, OddQuantityBillIsPaidAtItsShownAmountWithoutChange) {
  shelltest::Arrange a(db);
  a.Sql("update dealership03 set isgo = 2 where idkey = 5102");
  a.Sql("update dealership03 set quantityfactor = 0.125, quantity = 0.125 where idkey = 5101");
  a.Sql("update invoice03 set saleamount = 10.625 where idkey = 5001");
  WaiterSession s(kAndrii);
  ASSERT_TRUE(OpenOrder(s, kTable1));
  OpenDialog(s);
  EXPECT_EQ(s.Prop("BillPayment", "UnimDBNumberEdit3", "value"), "10.63");
  s.Type("BillPayment", "UnimDBNumberEdit1", "11");
  EXPECT_EQ(s.Prop("BillPayment", "UnimDBNumberEdit2", "value"), "0.37");
  s.Type("BillPayment", "UnimDBNumberEdit1", "10.63");
  EXPECT_EQ(s.Prop("BillPayment", "UnimDBNumberEdit2", "value"), "0.00");
  s.Click("BillPayment", "UnimBitBtn3");
  EXPECT_EQ(s.Front(), "mdlSale");
  EXPECT_EQ(Sql("select saleamount || '|' || amountpay || '|' || amountback from invoice03 "
                "where idkey = 5001"),
            "10.625|10.630|0.000");
}

TEST_F(PaymentDialog, CardWithoutColourListsOnlySetsTheModeUntilSave) {
  WaiterSession s(kAndrii);
  ASSERT_TRUE(OpenOrder(s, kTable1));
  const Modes Mode(s);
  OpenDialog(s);
  s.Type("BillPayment", "UnimDBNumberEdit1", "250");
  s.Click("BillPayment", "UnimBitBtn2");
  EXPECT_EQ(s.Front(), "BillPayment");
  EXPECT_EQ(s.Prop("BillPayment", "UnimLabel1", "text"), Mode("Creditcard"));
  EXPECT_FALSE(Shown(s, "UnimDBNumberEdit1"));
  EXPECT_FALSE(Shown(s, "UnimDBNumberEdit2"));
  EXPECT_EQ(Sql("select idparam || '|' || coalesce(idcreditcard, '<null>') from invoice03 "
                "where idkey = 5001"),
            "0|<null>");
  s.Click("BillPayment", "UnimBitBtn3");
  EXPECT_EQ(Sql("select idparam || '|' || idcreditcard || '|' || amountback from invoice03 "
                "where idkey = 5001"),
            "1|Visa|0.000");

  // Cash after card: the card is gone and the inputs are back.
  OpenDialog(s);
  EXPECT_EQ(s.Prop("BillPayment", "UnimLabel1", "text"), Mode("Creditcard"));
  s.Click("BillPayment", "UnimBitBtn1");
  EXPECT_EQ(s.Prop("BillPayment", "UnimLabel1", "text"), Mode("Cash"));
  EXPECT_TRUE(Shown(s, "UnimDBNumberEdit1"));
  EXPECT_TRUE(Shown(s, "UnimDBNumberEdit2"));
  s.Click("BillPayment", "UnimBitBtn3");
  EXPECT_EQ(Sql("select idparam || '|' || coalesce(idcreditcard, '<null>') from invoice03 "
                "where idkey = 5001"),
            "0|<null>");
}

TEST_F(PaymentDialog, DoNotSaveRevertsTheHeader) {
  WaiterSession s(kAndrii);
  ASSERT_TRUE(OpenOrder(s, kTable1));
  OpenDialog(s);
  s.Type("BillPayment", "UnimDBNumberEdit1", "300");
  s.Click("BillPayment", "UnimBitBtn2");
  s.Click("BillPayment", "UnimBitBtn4");
  EXPECT_EQ(s.Front(), "mdlSale");
  EXPECT_EQ(Header(s, "IDPARAM"), "0");
  EXPECT_EQ(Header(s, "IDCREDITCARD"), "<null>");
  EXPECT_EQ(Header(s, "AMOUNTPAY"), "<null>");
  EXPECT_EQ(Sql("select idparam || '|' || coalesce(amountpay, '<null>') from invoice03 "
                "where idkey = 5001"),
            "0|<null>");
}

// Types other than cash and card keep what the last use showed; an empty type is cash.
TEST_F(PaymentDialog, ModeOfAnotherPaymentTypeStaysAsLeftAndEmptyIsCash) {
  WaiterSession s(kAndrii);
  ASSERT_TRUE(OpenOrder(s, kTable1));
  const Modes Mode(s);
  OpenDialog(s);
  s.Click("BillPayment", "UnimBitBtn2");
  s.Click("BillPayment", "UnimBitBtn4");
  const struct {
    const char* what;
    std::optional<int> param;
    const char* mode;
    bool inputs;
  } cases[] = {
      {"no payment (2)", 2, "Creditcard", false},
      {"empty", std::nullopt, "Cash", true},
      {"staff (4) after cash", 4, "Cash", true},
      {"card", 1, "Creditcard", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    s.Run([&](TUniMainModule& m) {
      m.Doctitle.Edit();
      if (c.param)
        m.Doctitle.FieldByName("IDPARAM").SetAsInteger(*c.param);
      else
        m.Doctitle.FieldByName("IDPARAM").Clear();
    });
    OpenDialog(s);
    EXPECT_EQ(s.Prop("BillPayment", "UnimLabel1", "text"), Mode(c.mode));
    EXPECT_EQ(Shown(s, "UnimDBNumberEdit1"), c.inputs);
    EXPECT_EQ(Shown(s, "UnimDBNumberEdit2"), c.inputs);
    s.Click("BillPayment", "UnimBitBtn4");
  }
}

}  // namespace
}  // namespace waitertest
