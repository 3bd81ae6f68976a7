// The terminal payment screen through a waiter's real session on loopback, paying table 1's
// bill (food 170 on terminal 1, drinks 60 on terminal 2) on two emulated terminals.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <optional>

#include "DemoDb.h"
#include "PaymentHarness.h"
#include "common/ULang.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/db/Retry.h"
#include "platform/db/Transaction.h"
#include "screens/terminal/UfrmPrivat.h"

namespace paymenttest {
namespace {

using waitertest::Select;
using Keys = std::vector<std::string>;

constexpr int kTable1 = 101;
// kBill is text because it is joined straight into SQL and into the expected log lines; Stored and
// the log checks read this bill, so the screen shown for kTable1 has to carry it.
constexpr const char* kBill = "5001";
// The question button 1 asks for a share of 170, with the amount written to two decimals.
const char kQuestion170[] = "Провести платіж на суму 170.00?";
// The box shown when button 2 is tapped before terminal 1 is paid; it is a notice, so PayGuard
// acknowledges it with mrOk instead of refusing it with mrNo.
const char kUnpaidFirst[] = "Для проведення другої оплати слід провести першу";
// The details text of the default approved purchase, as stored in BANKTEXT1 and written to the
// log: fields joined by "| ". Its issuer field is the one PurchaseOk takes as argument, so later
// tests replace only that part when they change the issuer.
const char kDetails[] =
    "RRN 312345678901| AID A1B2C3| TID 000123| PAN 4444********1111| IssuerName VISA| "
    "MerchantID M0042| TerminalID T7788";
// The frames a payment sends to a terminal that approves the purchase in its first reply; a status
// reply adds a getLastStatMsgCode poll after these.
const Keys kPurchase = {"PingDevice", "identify", "Purchase"};

// Each test works on its own copy of the demo database, and the emulated terminals' settings are
// written into it before any session opens.
class TerminalScreenTest : public waitertest::DemoCopyTest {
 protected:
  void SetUp() override {
    DemoCopyTest::SetUp();
    // This must follow the base SetUp, which provides db; a test that recreates db has to write
    // the settings again.
    WriteTerminalSettings(db, terminals);
  }

  // The bill's payment columns as stored: BANKAMOUNT1, BANKTEXT1, BANKAMOUNT2, BANKTEXT2,
  // IDPARAM, AMOUNTBACK.
  std::vector<std::string> Stored() {
    // Reads through db by SQL, not from the screen's dataset, so only values the session has
    // posted show up; at(0) fails the test if the bill row is missing.
    return Select(db, std::string("select bankamount1, banktext1, bankamount2, banktext2, "
                                  "idparam, amountback from invoice03 where idkey=") +
                          kBill)
        .at(0);
  }

  // Taps a pay button and answers its question.
  void Pay(PaymentSession& s, int n, int answer = mrYes) {
    // Button 1 pays the first group on terminals.one, and button 2 pays the second group on
    // terminals.two.
    s.Click("frmPrivat", n == 1 ? "UnimBitBtn1" : "UnimBitBtn2");
    // Exactly one box must open, the confirmation; an ASSERT here returns only from Pay, not from
    // the calling test.
    const std::vector<waitertest::Box> boxes = s.TakeBoxes();
    ASSERT_EQ(boxes.size(), 1u) << "the question";
    EXPECT_EQ(boxes[0].kind, "confirm");
    // mrYes lets the payment start; mrNo refuses it and sends nothing to the terminals (the
    // AnsweredNo case).
    s.Answer(answer);
  }

  // Keys(n) lists the command names terminal n has received, in order; the fixture checks them
  // after the session has run.
  Terminals terminals;
};

// ---- refused before it starts

struct GuardCase {
  const char* name;
  // Shares shown for terminal 1 and terminal 2; a share of 0 means that group's rows add up to 0.
  double share1, share2;
  std::function<void(TUniMainModule&)> arrange;  // the header as it stands at the tap
  // Which pay button is tapped: 1, or any other value for button 2.
  int button;
  std::vector<std::string> boxes;  // opened by the tap
  // Whether the end report runs, which shows as a single 1000 pause; only SecondBeforeFirst ends
  // without it.
  bool endReport;
};

// gtest prints the case by name only, which also names the instantiated test.
void PrintTo(const GuardCase& c, std::ostream* os) {
  *os << c.name;
}

class PayGuard : public TerminalScreenTest, public ::testing::WithParamInterface<GuardCase> {};

// Every case is stopped before a single frame reaches either terminal, and the screen must end as
// a finished payment does: stop button hidden, button 1 enabled and the status label empty.
TEST_P(PayGuard, SendsNothingToTheTerminals) {
  const GuardCase& c = GetParam();
  PaymentSession s(terminals);
  s.ShowScreen(kTable1, NoSeat, c.share1, c.share2);
  // arrange runs inside the session, so it changes the header or the screen as they stand just
  // before the tap.
  if (c.arrange) s.Run(c.arrange);
  s.Click("frmPrivat", c.button == 1 ? "UnimBitBtn1" : "UnimBitBtn2");
  std::vector<std::string> boxes = s.TakeTexts();
  EXPECT_EQ(boxes, c.boxes);
  // The unpaid-first notice is closed with mrOk; any question is refused with mrNo.
  if (!boxes.empty()) s.Answer(boxes[0] == kUnpaidFirst ? mrOk : mrNo);
  EXPECT_TRUE(terminals.Keys(1).empty());
  EXPECT_TRUE(terminals.Keys(2).empty());
  // The end report hides the stop button, empties the status and pauses once.
  EXPECT_EQ(s.Pauses(), c.endReport ? std::vector<int>{1000} : std::vector<int>{});
  EXPECT_FALSE(s.Visible("UnimBitBtn5"));
  EXPECT_TRUE(s.Enabled("UnimBitBtn1"));
  EXPECT_EQ(s.Prop("frmPrivat", "TitleLabel", "text"), "");
  EXPECT_TRUE(s.Unhooked());
}

// Setting BANKAMOUNT1 to 50 or clearing it both stop button 1 without a question.
// SecondWithoutFirstShare shows that button 2 may go first when terminal 1 has a share of 0: it
// asks for 60.00 instead of showing the unpaid-first notice.
INSTANTIATE_TEST_SUITE_P(
    Cases, PayGuard,
    ::testing::Values(
        // A group shown with no share: its food rows add up to 0.
        GuardCase{"NoShare", 0, 60, [](TUniMainModule&) { frmPrivat().BankP1->SetVisible(true); },
                  1, {}, true},
        GuardCase{"AlreadyPaid", 170, 60,
                  [](TUniMainModule& m) { m.Doctitle.FieldByName("BANKAMOUNT1").SetAsInteger(50); },
                  1, {}, true},
        GuardCase{"EmptyAmount", 170, 60,
                  [](TUniMainModule& m) { m.Doctitle.FieldByName("BANKAMOUNT1").Clear(); }, 1, {},
                  true},
        GuardCase{"AnsweredNo", 170, 60, nullptr, 1, {kQuestion170}, true},
        GuardCase{"SecondBeforeFirst", 170, 60, nullptr, 2, {kUnpaidFirst}, false},
        GuardCase{"SecondWithoutFirstShare", 0, 60, nullptr, 2,
                  {"Провести платіж на суму 60.00?"}, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A share of 1234.5 is asked as "1 234.50", with a space between thousands and two decimals; the
// box offers exactly mrYes and mrNo, and mrNo leaves terminal 1 untouched.
TEST_F(TerminalScreenTest, QuestionShowsTheShareWithTwoDecimalsAndGroups) {
  PaymentSession s(terminals);
  s.ShowScreen(kTable1, NoSeat, 1234.5, 0);
  s.Click("frmPrivat", "UnimBitBtn1");
  const std::vector<waitertest::Box> boxes = s.TakeBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Провести платіж на суму 1 234.50?");
  EXPECT_EQ(boxes[0].buttons, json::array({mrYes, mrNo}));
  s.Answer(mrNo);
  EXPECT_TRUE(terminals.Keys(1).empty());
}

// ---- payments

TEST_F(TerminalScreenTest, PaysTerminalOneThenTerminalTwo) {
  // Terminal 1 first answers the purchase with a status code, so the screen polls
  // getLastStatMsgCode, which returns the approval; terminal 2 approves at once under another
  // issuer.
  terminals.one.Script("Purchase", emu::Say(emu::StatusCode(9)));
  terminals.one.Script("getLastStatMsgCode", emu::Say(emu::PurchaseOk()));
  terminals.two.Script("Purchase", emu::Say(emu::PurchaseOk("MASTERCARD")));
  // The log size is taken before the session starts, so LogMessagesSince reads only this test's
  // lines.
  const size_t log = shelltest::LogSize();
  PaymentSession s(terminals);
  s.ShowScreen(kTable1, NoSeat, 170, 60);
  Pay(s, 1);
  EXPECT_TRUE(s.TakeBoxes().empty());
  // The handshake's lines stand under the start's; statuses show in the label only.
  EXPECT_EQ(s.Memo(), (std::vector<std::string>{"ідентифікація", "перевірка зв'язку",
                                                "Зачекайте будь ласка..."}));
  EXPECT_EQ(terminals.Keys(1), (Keys{"PingDevice", "identify", "Purchase", "getLastStatMsgCode"}));
  // Frames()[2] is the Purchase frame, the third after PingDevice and identify; its amount is sent
  // as the whole number "170".
  const json purchase1 = terminals.one.Frames()[2].json["params"];
  EXPECT_EQ(purchase1["amount"], "170");
  EXPECT_EQ(purchase1["merchantId"], std::to_string(kMerchant1));
  // Once the payment is in the header, the edit shows the paid amount with two decimals.
  EXPECT_EQ(s.Prop("frmPrivat", "UnimDBNumberEdit1", "value"), "170.00");
  EXPECT_FALSE(s.Visible("UnimBitBtn5"));
  EXPECT_TRUE(s.Unhooked());
  std::vector<std::string> stored = Stored();
  EXPECT_EQ(stored[0], "170");
  EXPECT_EQ(stored[1], kDetails);
  // BANKAMOUNT2 stays 0 until terminal 2 is paid.
  EXPECT_EQ(stored[2], "0");
  // Start, ping, identification, the status and the end each paused once.
  EXPECT_EQ(s.Pauses(), std::vector<int>(5, 1000));

  // The header was posted and is browsing now; the second payment edits it again.
  Pay(s, 2);
  EXPECT_TRUE(s.TakeBoxes().empty());
  // No poll follows here, because terminal 2 approved the purchase in its first reply.
  EXPECT_EQ(terminals.Keys(2), kPurchase);
  const json purchase2 = terminals.two.Frames()[2].json["params"];
  EXPECT_EQ(purchase2["amount"], "60");
  EXPECT_EQ(purchase2["merchantId"], std::to_string(kMerchant2));
  stored = Stored();
  EXPECT_EQ(stored[0], "170");
  EXPECT_EQ(stored[2], "60");
  EXPECT_NE(stored[3].find("| IssuerName MASTERCARD|"), std::string::npos) << stored[3];
  // IDPARAM turns 1 once a card payment is stored; CloseWithoutPayment finds it at 0.
  EXPECT_EQ(stored[4], "1");
  // A charged card is in the log before the header is touched.
  const std::vector<std::string> lines = shelltest::LogMessagesSince(log);
  // The line has an exact form: bill, terminal and amount, then the full details text.
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      std::string("Card payment bill 5001, terminal 1, amount 170: ") + kDetails),
            lines.end());

  // A paid terminal asks nothing again.
  s.Click("frmPrivat", "UnimBitBtn1");
  EXPECT_TRUE(s.TakeBoxes().empty());
  // Still four frames: the paid button sends nothing and opens no box.
  EXPECT_EQ(terminals.Keys(1).size(), 4u);
}

// The share is stored to the cent: 1234.56 comes back as "1234.56".
TEST_F(TerminalScreenTest, ExactShareIsStored) {
  terminals.one.Script("Purchase", emu::Say(emu::PurchaseOk()));
  PaymentSession s(terminals);
  s.ShowScreen(kTable1, NoSeat, 1234.56, 0);
  Pay(s, 1);
  EXPECT_EQ(Stored()[0], "1234.56");
}

struct ErrorCase {
  const char* name;
  // Scripts the terminals so the payment fails at a chosen step.
  std::function<void(Terminals&)> script;
  std::string memo;  // the line the report puts on top
  // The box text is the terminal's description only, so a purchase error without a description
  // opens an empty box.
  std::string box;
};

void PrintTo(const ErrorCase& c, std::ostream* os) {
  *os << c.name;
}

class ErrorReport : public TerminalScreenTest, public ::testing::WithParamInterface<ErrorCase> {};

// The report's line must head the memo and appear in it exactly once. The payment stays unstored
// (BANKAMOUNT1 is 0), and the screen is left ready for another try.
TEST_P(ErrorReport, GoesToTheMemoOnceAndToABox) {
  const ErrorCase& c = GetParam();
  c.script(terminals);
  PaymentSession s(terminals);
  s.ShowScreen(kTable1, NoSeat, 170, 60);
  Pay(s, 1);
  EXPECT_EQ(s.TakeTexts(), std::vector<std::string>{c.box});
  const std::vector<std::string> memo = s.Memo();
  ASSERT_FALSE(memo.empty());
  EXPECT_EQ(memo[0], c.memo);
  EXPECT_EQ(std::count(memo.begin(), memo.end(), c.memo), 1);
  EXPECT_FALSE(s.Visible("UnimBitBtn5"));
  EXPECT_TRUE(s.Enabled("UnimBitBtn1"));
  EXPECT_TRUE(s.Unhooked());
  EXPECT_EQ(Stored()[0], "0");
}

// The memo line starts with the failing step's name and a space, followed by the description; the
// box carries only the description.
INSTANTIATE_TEST_SUITE_P(
    Cases, ErrorReport,
    ::testing::Values(
        ErrorCase{"Timeout", [](Terminals& t) { t.one.Script("PingDevice", {}); },
                  "Timeout Нема відповіді від терміналу", "Нема відповіді від терміналу"},
        ErrorCase{"PurchaseWithoutDescription",
                  [](Terminals& t) {
                    t.one.Script("Purchase", emu::Say(emu::PurchaseError(true, "")));
                  },
                  "Purchase ", ""},
        ErrorCase{"Declined",
                  [](Terminals& t) {
                    t.one.Script("Purchase",
                                 emu::Say(emu::PurchaseError(false, "Недостатньо коштів")));
                  },
                  "Purchase  Недостатньо коштів", "Недостатньо коштів"}),
    [](const auto& info) { return std::string(info.param.name); });

// With false as its last argument, PrivatBankError opens no box, writes no memo line and does not
// hide the stop button, which stays as it is set here.
TEST_F(TerminalScreenTest, ErrorNotToBeShownChangesNothing) {
  PaymentSession s(terminals);
  s.ShowScreen(kTable1, NoSeat, 170, 60);
  s.Run([](TUniMainModule&) {
    TfrmPrivat& f = frmPrivat();
    f.UnimBitBtn5->SetVisible(true);
    f.PrivatBankError("Timeout", "Нема відповіді від терміналу", false);
  });
  EXPECT_TRUE(s.TakeTexts().empty());
  EXPECT_TRUE(s.Memo().empty());
  EXPECT_TRUE(s.Visible("UnimBitBtn5"));
}

// ---- close

TEST_F(TerminalScreenTest, CloseWithoutPaymentGoesBackToCash) {
  PaymentSession s(terminals);
  s.ShowScreen(kTable1, NoSeat, 170, 60);
  s.Click("frmPrivat", "UnimBitBtn4");
  EXPECT_FALSE(s.Showing("frmPrivat"));
  EXPECT_EQ(s.Front(), "mdlSale");
  const std::vector<std::string> stored = Stored();
  EXPECT_EQ(stored[4], "0");
  EXPECT_EQ(stored[5], "0");
  EXPECT_EQ(s.Prop("mdlSale", "PayFld", "value"), "Готівка");
}

// After a card payment, Close keeps BANKAMOUNT1 and IDPARAM, and the sale's payment field shows
// the card type.
TEST_F(TerminalScreenTest, CloseAfterAPaymentKeepsTheCardPayment) {
  terminals.one.Script("Purchase", emu::Say(emu::PurchaseOk()));
  PaymentSession s(terminals);
  s.ShowScreen(kTable1, NoSeat, 170, 60);
  Pay(s, 1);
  s.Click("frmPrivat", "UnimBitBtn4");
  EXPECT_FALSE(s.Showing("frmPrivat"));
  const std::vector<std::string> stored = Stored();
  EXPECT_EQ(stored[0], "170");
  EXPECT_EQ(stored[4], "1");
  EXPECT_EQ(s.Prop("mdlSale", "PayFld", "value"), "Кредитна картка");
}

// ---- a charged card is never lost

TEST_F(TerminalScreenTest, PaymentTheHeaderRefusesStaysInTheEditAndTheLog) {
  // The boxes below must contain this exception's message.
  shelltest::Arrange(db).Sql(
      "create exception E_NO_CARD 'Рахунок заблоковано'");
  // The refusal is lifted through a sequence: a session already holding the trigger would
  // not see it dropped.
  shelltest::Arrange(db).Sql("create sequence G_NO_CARD");
  // G_NO_CARD starts at 0: refuse(1) raises it to 1, so the trigger refuses, and refuse(-1) brings
  // it back to 0, so the update passes.
  auto refuse = [this](int step) {
    shelltest::Arrange(db).Sql("execute block as declare v bigint; begin v = gen_id(G_NO_CARD, " +
                               std::to_string(step) + "); end");
  };
  refuse(1);
  // The trigger fires only when BANKAMOUNT1 changes and the sequence is 1, so the header update
  // that stores the payment is refused.
  shelltest::Arrange(db).Sql(
      "create trigger T_NO_CARD for INVOICE03 before update as begin "
      "if (new.BANKAMOUNT1 is distinct from old.BANKAMOUNT1 and gen_id(G_NO_CARD, 0) = 1) "
      "then exception E_NO_CARD; end");
  terminals.one.Script("Purchase", emu::Say(emu::PurchaseOk()));
  const size_t log = shelltest::LogSize();
  PaymentSession s(terminals);
  s.ShowScreen(kTable1, NoSeat, 170, 60);
  Pay(s, 1);

  const std::vector<std::string> boxes = s.TakeTexts();
  ASSERT_EQ(boxes.size(), 1u);
  // rfind(prefix, 0) == 0 checks that the box starts with the prefix; the database message follows
  // it.
  EXPECT_EQ(boxes[0].rfind("Оплату проведено, але не записано в рахунок: ", 0), 0u) << boxes[0];
  EXPECT_NE(boxes[0].find("Рахунок заблоковано"), std::string::npos) << boxes[0];
  const std::vector<std::string> lines = shelltest::LogMessagesSince(log);
  auto logged = [&](const std::string& start) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return l.rfind(start, 0) == 0; });
  };
  EXPECT_TRUE(logged(std::string("Card payment bill 5001, terminal 1, amount 170: ") + kDetails));
  // A second line records that the charged payment was not stored, next to the regular payment
  // line.
  EXPECT_TRUE(logged("Card payment not stored bill 5001, terminal 1, amount 170: "));
  // The edit still shows 170.00 while the database holds 0, because the session keeps the unstored
  // payment.
  EXPECT_EQ(s.Prop("frmPrivat", "UnimDBNumberEdit1", "value"), "170.00");
  EXPECT_FALSE(s.Visible("UnimBitBtn5"));
  EXPECT_TRUE(s.Unhooked());
  EXPECT_EQ(Stored()[0], "0");

  // The card is not charged twice: the session holds the result, and the button says so.
  s.Click("frmPrivat", "UnimBitBtn1");
  // The held result answers the tap with the BANKRESULTHELD text instead of starting a new
  // purchase, so terminal 1 receives no further frame.
  EXPECT_EQ(s.TakeTexts(),
            std::vector<std::string>{LangTextFor("BANKRESULTHELD", 1, "velmora", "")});
  s.Answer(mrOk);
  EXPECT_EQ(terminals.Keys(1), kPurchase);

  // Close posts again: refused, the screen stays with the payment.
  s.Click("frmPrivat", "UnimBitBtn4");
  const std::vector<std::string> again = s.TakeTexts();
  ASSERT_EQ(again.size(), 1u);
  EXPECT_NE(again[0].find("Рахунок заблоковано"), std::string::npos) << again[0];
  EXPECT_TRUE(s.Showing("frmPrivat"));

  // With the sequence back at 0 the trigger lets the update through, so Close stores the held
  // payment with its details.
  refuse(-1);
  s.Click("frmPrivat", "UnimBitBtn4");
  EXPECT_EQ(s.TakeTexts(), std::vector<std::string>{});
  EXPECT_FALSE(s.Showing("frmPrivat"));
  const std::vector<std::string> stored = Stored();
  EXPECT_EQ(stored[0], "170");
  EXPECT_EQ(stored[1], kDetails);
  EXPECT_EQ(stored[4], "1");
}

// Another waiter's save holds the bill's header (its total) as the approved payment is stored:
// the store waits it out as a save does. Held through every try, the session holds the payment,
// the box says why in words, and Close stores it once the header is free.
TEST_F(TerminalScreenTest, APaymentStoredWhileAnotherWaitersSaveHoldsTheHeaderWaitsForIt) {
  // The first pass rolls the holder back at the first wait; the second holds the row through every
  // try.
  for (const bool released : {true, false}) {
    SCOPED_TRACE(released ? "released at the first wait" : "held through every try");
    // The first pass stored the payment, so the second pass needs a fresh database with the bill
    // unpaid and the terminal settings written again.
    if (!released) {
      db = fixtures::CreateDemoDatabase();
      WriteTerminalSettings(db, terminals);
    }
    shelltest::Arrange(db).Sql("update company set op16 = 0");
    terminals.one.Script("Purchase", emu::Say(emu::PurchaseOk()));
    PaymentSession s(terminals);
    s.ShowScreen(kTable1, NoSeat, 170, 60);
    // The busy text is read inside the session so that it is in the session's language.
    const std::string busy = s.Run([](TUniMainModule&) { return LangText("billbusy"); });

    // A separate connection updates the bill row without committing, in a nowait transaction, so
    // the session's update of the same row meets a lock conflict.
    db::Database other;
    other.DatabaseName = db;
    other.DBParams = {"user_name=SYSDBA", "lc_ctype=UTF8"};
    other.Open();
    db::Transaction tr(&other);
    tr.TRParams = {"read_committed", "rec_version", "nowait"};
    tr.StartTransaction();
    db::Query hold(&other, &tr);
    hold.SetSQL(std::string("update invoice03 set saleamount = saleamount where idkey = ") + kBill);
    hold.ExecQuery();
    std::vector<int> waits;
    // The hook is called with the try number before each retry; in the released pass the first
    // call rolls the holder back, so the next try succeeds and waits ends as {1}.
    db::SetConflictBackoff([&](int n) {
      waits.push_back(n);
      if (released && tr.Active()) tr.Rollback();
    });
    Pay(s, 1);
    // Reset so the rest of the test uses the default backoff.
    db::SetConflictBackoff(nullptr);

    if (released) {
      EXPECT_EQ(waits, std::vector<int>{1});
      EXPECT_TRUE(s.TakeTexts().empty());
      EXPECT_EQ(Stored()[0], "170");
      continue;
    }
    // After four waits the store gives up, and the box gives the not-stored prefix followed by the
    // busy text.
    EXPECT_EQ(waits, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(s.TakeTexts(),
              std::vector<std::string>{"Оплату проведено, але не записано в рахунок: " + busy});
    EXPECT_EQ(Stored()[0], "0");
    // Releasing the row lets Close store the held payment and set IDPARAM.
    tr.Rollback();
    s.Click("frmPrivat", "UnimBitBtn4");
    EXPECT_TRUE(s.TakeTexts().empty());
    EXPECT_FALSE(s.Showing("frmPrivat"));
    EXPECT_EQ(Stored()[0], "170");
    EXPECT_EQ(Stored()[4], "1");
  }
}

TEST_F(TerminalScreenTest, LongTerminalTextIsStoredCutAndThePaymentRecorded) {
  // A 2000-character issuer makes the details longer than the 1000 characters that are stored.
  const std::string issuer(2000, 'W');
  terminals.one.Script("Purchase", emu::Say(emu::PurchaseOk(issuer)));
  const size_t log = shelltest::LogSize();
  PaymentSession s(terminals);
  s.ShowScreen(kTable1, NoSeat, 170, 60);
  Pay(s, 1);
  EXPECT_TRUE(s.TakeTexts().empty());
  const std::vector<std::string> stored = Stored();
  EXPECT_EQ(stored[0], "170");
  // whole is kDetails with its issuer field replaced; BANKTEXT1 keeps its first 1000 characters,
  // while the log line keeps all of it.
  const std::string whole = std::string(kDetails).replace(
      std::string(kDetails).find("VISA"), 4, issuer);
  EXPECT_EQ(stored[1], whole.substr(0, 1000));
  const std::vector<std::string> lines = shelltest::LogMessagesSince(log);
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "Card payment bill 5001, terminal 1, amount 170: " + whole),
            lines.end());
}

// ---- ways out of a payment

TEST_F(TerminalScreenTest, ErrorInAReportEndsThePaymentAfterTheEndReport) {
  terminals.one.Script("Purchase", emu::Say(emu::StatusCode(9)));
  PaymentSession s(terminals);
  s.ShowScreen(kTable1, NoSeat, 170, 60);
  // The pause after the status fails, as a report's push could.
  s.OnPause = [&s, n = 0](int) mutable {
    if (++n == 4) throw std::runtime_error("report failed");
  };
  Pay(s, 1);
  EXPECT_EQ(s.TakeTexts(), std::vector<std::string>{"report failed"});
  EXPECT_FALSE(s.Visible("UnimBitBtn5"));
  EXPECT_TRUE(s.Enabled("UnimBitBtn1"));
  EXPECT_TRUE(s.Enabled("UnimBitBtn4"));
  EXPECT_TRUE(s.Unhooked());
  // Five pauses: the end report still runs after the failed report, the terminal's connections are
  // closed and nothing is stored.
  EXPECT_EQ(s.Pauses().size(), 5u);
  EXPECT_TRUE(terminals.one.AllClosed());
  EXPECT_EQ(Stored()[0], "0");
}

TEST_F(TerminalScreenTest, TapsDuringAPaymentAreDropped) {
  terminals.one.Script("Purchase", emu::Say(emu::StatusCode(9)));
  terminals.one.Script("getLastStatMsgCode", emu::Say(emu::PurchaseOk()));
  PaymentSession s(terminals);
  s.ShowScreen(kTable1, NoSeat, 170, 60);
  // The status's pause holds the payment until the taps are queued.
  std::mutex mu;
  std::condition_variable cv;
  bool inStatus = false, tapped = false;
  s.OnPause = [&, n = 0](int) mutable {
    if (++n != 4) return;
    std::unique_lock lk(mu);
    inStatus = true;
    cv.notify_all();
    // The payment blocks here until the test has posted all three taps.
    cv.wait(lk, [&] { return tapped; });
  };
  s.Click("frmPrivat", "UnimBitBtn1");
  const std::vector<waitertest::Box> question = s.TakeBoxes();
  ASSERT_EQ(question.size(), 1u);
  s.Post(question[0].id, "answer", {{"btn", mrYes}});
  {
    std::unique_lock lk(mu);
    // The 30-second bound makes a payment that never reaches its status fail the test instead of
    // hanging it.
    ASSERT_TRUE(cv.wait_for(lk, std::chrono::seconds(30), [&] { return inStatus; }));
  }
  // Taps on both pay buttons and on Close arrive while the payment runs; none of them may open a
  // box, reach terminal 2 or close the screen.
  s.Post(s.Id("frmPrivat", "UnimBitBtn1"), "click");
  s.Post(s.Id("frmPrivat", "UnimBitBtn2"), "click");
  s.Post(s.Id("frmPrivat", "UnimBitBtn4"), "click");
  {
    std::lock_guard lk(mu);
    tapped = true;
  }
  cv.notify_all();
  s.Settle();
  EXPECT_TRUE(s.TakeBoxes().empty());
  EXPECT_TRUE(s.Showing("frmPrivat"));
  EXPECT_EQ(terminals.Keys(1), (Keys{"PingDevice", "identify", "Purchase", "getLastStatMsgCode"}));
  EXPECT_TRUE(terminals.Keys(2).empty());
  EXPECT_EQ(Stored()[0], "170");
}

TEST_F(TerminalScreenTest, PaymentRunsToItsEndWhenTheSessionEnds) {
  terminals.one.Script("Purchase", emu::Say(emu::StatusCode(9)));
  terminals.one.Script("getLastStatMsgCode", emu::Say(emu::PurchaseOk()));
  // The session times out while the terminal reads the card.
  terminals.clock->At(3000, [] { web::UniSession().RequestEnd(web::EndReason::Timeout); });
  PaymentSession s(terminals);
  s.ShowScreen(kTable1, NoSeat, 170, 60);
  s.Click("frmPrivat", "UnimBitBtn1");
  const std::vector<waitertest::Box> question = s.TakeBoxes();
  ASSERT_EQ(question.size(), 1u);
  s.Post(question[0].id, "answer", {{"btn", mrYes}});
  // Waits up to 60 for the page's end op; afterwards the poll frame and the stored details show
  // that the payment finished.
  EXPECT_FALSE(s.page.WaitOp("end", 60).is_null());
  EXPECT_EQ(terminals.Keys(1), (Keys{"PingDevice", "identify", "Purchase", "getLastStatMsgCode"}));
  const std::vector<std::string> stored = Stored();
  EXPECT_EQ(stored[0], "170");
  EXPECT_EQ(stored[1], kDetails);
}

}  // namespace
}  // namespace paymenttest
