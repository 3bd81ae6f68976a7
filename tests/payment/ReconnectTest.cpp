// A session whose database connection is lost (its attachment ended from outside, as a server
// restart ends it) and a database out of reach for a while (its file moved away): the next tap
// makes the connection again and works, the open bill is read again with its claim, the
// payment dialog can be left and saved later, and a card charged meanwhile is stored once.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <thread>

#include "BillScreens.h"
#include "DemoDb.h"
#include "PaymentHarness.h"
#include "common/ULang.h"
#include "platform/db/DbError.h"
#include "screens/terminal/UfrmPrivat.h"
#include "session/MainModule.h"

namespace waitertest {
namespace {

const char kUnreachable[] = "Немає зв'язку з базою даних, спробуйте ще раз";
const char kOtherUser[] = "Помилка! Інший користувач редагує дані!";
const char kBillGone[] = "Рахунок уже закрито або перенесено";

int AttachmentOf(WaiterSession& s) {
  return s.Run([](TUniMainModule& m) {
    return m.webdatabase.QueryValue("select current_connection from rdb$database").AsInteger();
  });
}

// Ends an attachment from another connection, as a server restart or a broken network does.
void Cut(const std::string& db, int attachment) {
  shelltest::Arrange(db).Sql("delete from mon$attachments where mon$attachment_id = ?",
                             {rtl::Variant(attachment)});
}

// The database cannot be reached while this lives (its file is moved away); Back() ends it.
// Made after a Cut: the engine releases a cut attachment on a thread of its own a moment later,
// and until the database's last attachment is gone it still attaches anyone by its old name,
// file or no file. So the move waits until that name attaches no more.
class Away {
 public:
  explicit Away(std::string path) : path_(std::move(path)) {
    away_ = std::rename(path_.c_str(), (path_ + ".away").c_str()) == 0;
    EXPECT_TRUE(away_) << path_;
    bool gone = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (away_ && !gone && std::chrono::steady_clock::now() < end) {
      try {
        shelltest::Arrange still(path_);
        std::this_thread::yield();
      } catch (const std::exception&) {
        gone = true;
      }
    }
    EXPECT_TRUE(gone) << path_ << " still attaches";
  }
  ~Away() { Back(); }
  void Back() {
    if (away_) {
      EXPECT_EQ(std::rename((path_ + ".away").c_str(), path_.c_str()), 0) << path_;
    }
    away_ = false;
  }

 private:
  std::string path_;
  bool away_ = false;
};

class Reconnect : public BillScreens {
 protected:
  void SetUp() override {
    BillScreens::SetUp();
    Settings({{"ShowDialog", "0"}});
  }
  void TapDish(WaiterSession& s, const std::string& name) {
    const int row = RowOf(s, "mdlSale", "mGrid", name);
    ASSERT_NE(row, -1) << name;
    s.Tap("mdlSale", "mGrid", row);
  }
  // The live rows of the open bill of table 4, by dish name, as the back office sees them.
  std::string Table4Rows() {
    const auto rows = Select(db,
                             "select c.text from dealership03 d join invoice03 i on i.idkey = "
                             "d.idinvoice03 join commodity c on c.idkey = d.idcommodity where "
                             "i.xf_table = 104 and i.idsave = 0 and d.isgo <> 2 order by d.idkey");
    std::string out;
    for (const auto& r : rows) out += (out.empty() ? "" : "; ") + r.at(0);
    return out;
  }
};

const char kBorshch[] = "Борщ український з пампушками";
const char kShashlyk[] = "Шашлик зі свинини";

TEST_F(Reconnect, TheTapAfterACutWorksAndEachDishIsStoredOnce) {
  WaiterSession s(kOlena);
  ASSERT_TRUE(OpenOrder(s, kTable4));
  TapDish(s, kBorshch);
  const int before = AttachmentOf(s);
  Cut(db, before);
  TapDish(s, kShashlyk);
  EXPECT_EQ(s.TakeTexts(), std::vector<std::string>{});
  EXPECT_EQ(s.Front(), "mdlSale");
  EXPECT_EQ(Table4Rows(), std::string(kBorshch) + "; " + kShashlyk);
  EXPECT_EQ(Column(s, "mdlSale", "bGrid"), (std::vector<std::string>{kBorshch, kShashlyk}));
  EXPECT_NE(AttachmentOf(s), before);
  // The claim is held again: another waiter cannot open the bill.
  WaiterSession andrii(kAndrii);
  EXPECT_FALSE(andrii.Run([](TUniMainModule& m) {
    return m.CheckLockBill(BillOfTableSeat, kTable4, NoSeat);
  }));
}

TEST_F(Reconnect, WhileTheDatabaseIsAwayATapSaysSoOnceAndTheScreenStays) {
  WaiterSession s(kOlena);
  ASSERT_TRUE(OpenOrder(s, kTable4));
  TapDish(s, kBorshch);
  Cut(db, AttachmentOf(s));
  {
    Away away(db);
    TapDish(s, kShashlyk);
    EXPECT_EQ(s.TakeTexts(), std::vector<std::string>{kUnreachable});
    EXPECT_EQ(s.Front(), "mdlSale");
    // A tap that needs no database changes page and says nothing.
    s.TitleButton("mdlSale", 3);
    EXPECT_EQ(s.TakeTexts(), std::vector<std::string>{});
    EXPECT_EQ(s.Prop("mdlSale", "BillCarousel", "active"), 1);
    s.TitleButton("mdlSale", 2);
  }
  // The dish whose tap failed is not stored, and not stored later either: the next tap stores
  // its own dish once.
  TapDish(s, kShashlyk);
  EXPECT_EQ(s.TakeTexts(), std::vector<std::string>{});
  EXPECT_EQ(Table4Rows(), std::string(kBorshch) + "; " + kShashlyk);
  EXPECT_EQ(Column(s, "mdlSale", "bGrid"), (std::vector<std::string>{kBorshch, kShashlyk}));
}

// Meanwhile the bill was claimed by another waiter, or closed by the back office: the order
// screen closes to the hall plan with the message a table tap gives.
TEST_F(Reconnect, ABillTakenOrClosedMeanwhileClosesTheOrderScreen) {
  const struct {
    const char* what;
    std::function<void(const std::string&)> meanwhile;
    const char* message;
  } cases[] = {
      {"claimed", nullptr, kOtherUser},
      {"closed",
       [](const std::string& database) {
         shelltest::Arrange(database).Sql(
             "update invoice03 set idsave = -1 where xf_table = 104 and idsave = 0");
       },
       kBillGone},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    db = fixtures::CreateDemoDatabase();
    Settings({{"ShowDialog", "0"}});
    WaiterSession s(kOlena);
    ASSERT_TRUE(OpenOrder(s, kTable4));
    TapDish(s, kBorshch);
    Cut(db, AttachmentOf(s));
    WaiterSession andrii(kAndrii);
    if (c.meanwhile) {
      c.meanwhile(db);
    } else {
      ASSERT_TRUE(OpenOrder(andrii, kTable4));
    }
    TapDish(s, kShashlyk);
    EXPECT_EQ(s.TakeTexts(), std::vector<std::string>{c.message});
    EXPECT_EQ(s.Front(), "mdlTables");
    EXPECT_EQ(Table4Rows(), c.meanwhile ? "" : kBorshch);
  }
}

// An engine error the layer does not take for a lost connection (met as the server stopped)
// shows the outage message when the database no longer answers, and its own text while it
// does.
TEST_F(Reconnect, AnEngineErrorShowsTheOutageMessageOnlyWhenTheDatabaseIsGone) {
  const std::string cursor = "SQL error code = -502; Attempt to reopen an open cursor";
  const struct {
    const char* what;
    bool cut;
    std::function<std::string(TUniMainModule&)> text;
    std::string shown;
  } cases[] = {
      {"engine error, database answers", false,
       [&](TUniMainModule& m) { return m.ErrorText(db::DbError(cursor)); }, cursor},
      {"engine error, attachment gone", true,
       [&](TUniMainModule& m) { return m.ErrorText(db::DbError(cursor)); }, kUnreachable},
      {"not the engine's, attachment gone", true,
       [](TUniMainModule& m) { return m.ErrorText(std::runtime_error("Unknown field")); },
       "Unknown field"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WaiterSession s(kOlena);
    const int attachment = AttachmentOf(s);
    // Cut within the tap, after the probe that begins it.
    EXPECT_EQ(s.Run([&](TUniMainModule& m) {
      if (c.cut) Cut(db, attachment);
      return c.text(m);
    }),
              c.shown);
  }
}

// Opens the payment dialog from the bill menu.
void OpenPayment(WaiterSession& s) {
  s.TitleButton("mdlSale", 1);
  s.Click("mdlSale", "UnimMenuItem2");
  ASSERT_EQ(s.Front(), "BillPayment");
}

TEST_F(Reconnect, ThePaymentDialogCanBeLeftAndLaterSaved) {
  WaiterSession s(kAndrii);
  ASSERT_TRUE(OpenOrder(s, kTable1));  // 230 to pay
  const int attachment = AttachmentOf(s);
  OpenPayment(s);
  s.Type("BillPayment", "UnimDBNumberEdit1", "250");
  Cut(db, attachment);
  {
    Away away(db);
    // Save says why and keeps the dialog with what was typed.
    s.Click("BillPayment", "UnimBitBtn3");
    EXPECT_EQ(s.TakeTexts(), std::vector<std::string>{kUnreachable});
    EXPECT_EQ(s.Front(), "BillPayment");
    // Do not save always closes it; the edit is dropped.
    s.Click("BillPayment", "UnimBitBtn4");
    EXPECT_EQ(s.Front(), "mdlSale");
    s.TakeTexts();
    OpenPayment(s);
    s.Type("BillPayment", "UnimDBNumberEdit1", "240");
    s.Click("BillPayment", "UnimBitBtn3");
    EXPECT_EQ(s.TakeTexts(), std::vector<std::string>{kUnreachable});
  }
  // Back: the same Save stores the payment, once the dialog's first tap made the connection.
  s.Click("BillPayment", "UnimBitBtn3");
  EXPECT_EQ(s.TakeTexts(), std::vector<std::string>{});
  EXPECT_EQ(s.Front(), "mdlSale");
  EXPECT_EQ(Sql("select amountpay || '|' || amountback || '|' || idparam from invoice03 "
                "where idkey = 5001"),
            "240.000|10.000|0");
  // The claim is held again.
  WaiterSession olena(kOlena);
  EXPECT_FALSE(olena.Run([](TUniMainModule& m) {
    return m.CheckLockBill(BillOfTableSeat, kTable1, NoSeat);
  }));
}

}  // namespace
}  // namespace waitertest

namespace paymenttest {
namespace {

using waitertest::Select;

constexpr const char* kBill = "5001";

class HeldBankResult : public waitertest::DemoCopyTest {
 protected:
  void SetUp() override {
    DemoCopyTest::SetUp();
    WriteTerminalSettings(db, terminals);
    terminals.one.Script("Purchase", emu::Say(emu::PurchaseOk()));
  }
  std::string Stored() {
    const auto r = Select(db, std::string("select bankamount1, idparam from invoice03 where "
                                          "idkey=") +
                                  kBill)
                       .at(0);
    return r.at(0) + "|" + r.at(1);
  }
  size_t Lines(size_t from, const std::string& start) {
    size_t n = 0;
    for (const std::string& l : shelltest::LogMessagesSince(from)) n += l.rfind(start, 0) == 0;
    return n;
  }
  Terminals terminals;
};

// The first tap once the database is back stores the held result before its own handler runs:
// the pay button, which then asks nothing (the card is paid), as well as Close, which posts the
// header again.
TEST_F(HeldBankResult, IsNotChargedAgainAndIsStoredOnceAtTheFirstTapWhenTheDatabaseIsBack) {
  const struct {
    const char* what;
    const char* button;
    bool closes;
  } taps[] = {
      {"pay", "UnimBitBtn1", false},
      {"close", "UnimBitBtn4", true},
  };
  for (const auto& t : taps) {
    SCOPED_TRACE(t.what);
    db = fixtures::CreateDemoDatabase();
    WriteTerminalSettings(db, terminals);
    if (&t != &taps[0]) terminals.one.Script("Purchase", emu::Say(emu::PurchaseOk()));
    const size_t log = shelltest::LogSize();
    const size_t keys = terminals.Keys(1).size();
    PaymentSession s(terminals);
    {
      std::optional<waitertest::Away> away;
      s.ShowScreen(101, NoSeat, 170, 60);
      waitertest::Cut(db, waitertest::AttachmentOf(s));
      away.emplace(db);
      s.Click("frmPrivat", "UnimBitBtn1");
      ASSERT_EQ(s.TakeTexts(), std::vector<std::string>{"Провести платіж на суму 170.00?"});
      s.Answer(mrYes);
      EXPECT_EQ(s.TakeTexts(), std::vector<std::string>{
                                   std::string("Оплату проведено, але не записано в рахунок: ") +
                                   waitertest::kUnreachable});
      // The pay button tells why it charges nothing.
      s.Click("frmPrivat", "UnimBitBtn1");
      EXPECT_EQ(s.TakeTexts(),
                std::vector<std::string>{LangTextFor("BANKRESULTHELD", 1, "velmora", "")});
      s.Answer(mrOk);
      EXPECT_EQ(terminals.Keys(1).size(), keys + 3);
    }
    EXPECT_EQ(Stored(), "0|0");
    s.Click("frmPrivat", t.button);
    EXPECT_EQ(s.TakeTexts(), std::vector<std::string>{});
    EXPECT_EQ(Stored(), "170|1");
    EXPECT_EQ(s.Showing("frmPrivat"), !t.closes);
    if (!t.closes) {
      s.Click("frmPrivat", "UnimBitBtn4");
      EXPECT_EQ(s.TakeTexts(), std::vector<std::string>{});
      EXPECT_FALSE(s.Showing("frmPrivat"));
      EXPECT_EQ(Stored(), "170|1");
    }
    EXPECT_EQ(Lines(log, "Card payment stored later bill 5001, terminal 1, amount 170"), 1u);
    EXPECT_EQ(terminals.Keys(1).size(), keys + 3);
  }
}

TEST_F(HeldBankResult, ReachesTheBillOnlyWhereItIsNotThereYet) {
  // What the bill holds when the database comes back: the store whose answer was lost did
  // reach it, or another amount is there.
  const struct {
    const char* what;
    const char* meanwhile;  // the bill's terminal-1 amount set from outside, or nullptr
    const char* stored;
    const char* line;
  } cases[] = {
      {"not there", nullptr, "170|1", "Card payment stored later "},
      {"there already", "170", "170|0", "Card payment found stored "},
      {"another amount", "99", "99|0", "Card payment cannot be stored (the bill holds 99) "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    db = fixtures::CreateDemoDatabase();
    WriteTerminalSettings(db, terminals);
    if (&c != &cases[0]) terminals.one.Script("Purchase", emu::Say(emu::PurchaseOk()));
    const size_t log = shelltest::LogSize();
    {
      PaymentSession s(terminals);
      s.ShowScreen(101, NoSeat, 170, 60);
      waitertest::Cut(db, waitertest::AttachmentOf(s));
      {
        waitertest::Away away(db);
        s.Click("frmPrivat", "UnimBitBtn1");
        ASSERT_EQ(s.TakeTexts().size(), 1u);  // the question
        s.Answer(mrYes);
        ASSERT_EQ(s.TakeTexts().size(), 1u);  // the failure
      }
      if (c.meanwhile)
        shelltest::Arrange(db).Sql(std::string("update invoice03 set bankamount1 = ") +
                                   c.meanwhile + " where idkey = " + kBill);
      // The session ends without another tap: its end stores what it holds.
    }
    const std::string line = std::string(c.line) + "bill 5001, terminal 1, amount 170";
    // The end runs on the session's worker after the page has gone.
    for (int i = 0; i < 600 && Lines(log, line) == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(Lines(log, line), 1u);
    EXPECT_EQ(Stored(), c.stored);
  }
}

}  // namespace
}  // namespace paymenttest
