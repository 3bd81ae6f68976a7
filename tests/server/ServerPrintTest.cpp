// Two waiters on one bill of a database of the Firebird server without the bill claim (company
// option OP16 = 0), each in a program session of their own: every dish reaches the kitchen on
// exactly one ticket, and a row is marked sent only when a ticket with it printed, whatever the
// other waiter's screen shows and however close together the two print. A write of the bill that
// meets a print holding its rows waits for it or is refused whole, and the right to cancel a sent
// row goes by the row as stored.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "DemoDb.h"
#include "OrderScreen.h"
#include "common/ULang.h"
#include "common/Ucommon.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/db/Retry.h"
#include "platform/db/Transaction.h"
#include "platform/report/Printing.h"
#include "screens/waiter/UmdlSale.h"
#include "session/MainModule.h"

namespace waitertest {
namespace {

namespace fs = std::filesystem;

const char kBorshch[] = "Борщ український з пампушками";
const char kSolyanka[] = "Солянка м'ясна збірна";
const char kDeruny[] = "Деруни зі сметаною";
const char kCappuccino[] = "Капучино";

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// A point one thread waits at until another passes it. The wait is bounded only so that a
// broken case fails instead of hanging the suite.
class Gate {
 public:
  void Open() {
    std::lock_guard<std::mutex> lock(m_);
    open_ = true;
    cv_.notify_all();
  }
  void Wait() {
    std::unique_lock<std::mutex> lock(m_);
    if (!cv_.wait_for(lock, std::chrono::seconds(60), [&] { return open_; }))
      ADD_FAILURE() << "a gate was never opened";
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool open_ = false;
};

class ServerPrint : public ::testing::Test {
 protected:
  void SetUp() override {
    server_ = Env("SERVANTO_FBSERVER");
    if (server_.empty()) GTEST_SKIP() << "no Firebird server: run scripts/fbserver.sh start";
    password_ = Env("SERVANTO_FBSERVER_PASSWORD");
    // The harness's own connections (Value, Select, Arrange) log in with these.
    setenv("ISC_USER", "SYSDBA", 1);
    setenv("ISC_PASSWORD", password_.c_str(), 1);
    Start();
  }
  void TearDown() override {
    if (server_.empty()) return;
    db::SetConflictBackoff(nullptr);
    report::SetPrintBackend(nullptr);
    for (const std::string& d : made_) fixtures::RunIsql(d, "DROP DATABASE;", {});
  }

  // A fresh demo database of the server without the bill claim, the settings that name it,
  // and the tickets spooled into an empty folder.
  void Start() {
    const std::string file = Env("SERVANTO_FBSERVER_DATA") + "/servanto-print-" +
                             std::to_string(getpid()) + "-" + std::to_string(made_.size()) +
                             ".fdb";
    db_ = server_ + ":" + file;
    auto r = fixtures::RunCommand(fixtures::ShellQuote(fixtures::RepoRoot() + "/db/create-db.sh") +
                                  " " + fixtures::ShellQuote(db_) + " UTF8 2>&1");
    ASSERT_EQ(r.status, 0) << r.output;
    made_.push_back(db_);
    std::ofstream f(GetIniFileName(), std::ios::trunc);
    f << "[Database Setting]\nProtocol=3\nServer=" << server_ << "\nDataBase=" << file
      << "\nCodePage=UTF8\nUserName=SYSDBA\nPassword=" << password_
      << "\n\n[POS Setting]\nVlm_terminal_name=kassa 1\nPOS_IDDepot=1\n"
         "POSLumexVelmora=velmora\nShowDialog=0\nVlm_Printer1=Guest\nVlm_Printer2=Final\n";
    f.close();
    shelltest::Arrange(db_).Sql("update company set op16 = 0");
    spool_ = SpoolPrintJobs();
  }

  // A dish of the kitchen's menu, or of the bar's (the second root group).
  static void TapDish(WaiterSession& s, const std::string& name) {
    const bool bar = name == kCappuccino;
    if (bar) s.Type("mdlSale", "mDepots", 1);
    const int row = RowOf(s, "mdlSale", "mGrid", name);
    ASSERT_NE(row, -1) << name;
    s.Tap("mdlSale", "mGrid", row);
    if (bar) s.Type("mdlSale", "mDepots", 0);
  }
  // The bill menu's service print; `wait` false sends the tap and returns at once.
  static void ServicePrint(WaiterSession& s, bool wait = true) {
    s.TitleButton("mdlSale", 1);
    if (wait)
      s.Click("mdlSale", "UnimMenuItem1");
    else
      s.Post(s.Id("mdlSale", "UnimMenuItem1"), "click");
  }
  // Taps the bill menu's item at its place in the menu (1 the service print, 2 payment, 3 the
  // discount card, 4 the pre-bill, 6 cancelling the bill).
  static void MenuItem(WaiterSession& s, int place) {
    s.TitleButton("mdlSale", 1);
    s.Click("mdlSale", "UnimMenuItem" + std::to_string(place));
  }
  // Holds the session's next service print after its tickets printed, before its rows are
  // marked, until `release` opens; `held` opens when it is there.
  static void HoldNextPrint(WaiterSession& s, Gate& held, Gate& release) {
    s.Run([&](TUniMainModule& m) {
      m.SessionPrinting().TicketsPrinted = [&held, &release, &m] {
        Gate& h = held;
        Gate& r = release;
        m.SessionPrinting().TicketsPrinted = nullptr;  // this closure is gone from here on
        h.Open();
        r.Wait();
      };
    });
  }

  // How many order tickets (cancellation tickets with `cancelled`) of the kitchen and the bar
  // name each dish.
  std::map<std::string, int> Tickets(bool cancelled = false) const {
    std::map<std::string, int> out;
    if (!fs::exists(spool_)) return out;
    for (const auto& e : fs::directory_iterator(spool_)) {
      const std::string name = e.path().filename().string();
      if (name.rfind("Kitchen-", 0) != 0 && name.rfind("Bar-", 0) != 0) continue;
      const std::string text = Squeezed(
          fixtures::RunCommand("pdftotext " + fixtures::ShellQuote(e.path().string()) + " -")
              .output);
      if ((text.find("Скасування") != std::string::npos) != cancelled) continue;
      for (const char* dish : {kBorshch, kSolyanka, kDeruny, kCappuccino})
        for (size_t at = text.find(Squeezed(dish)); at != std::string::npos;
             at = text.find(Squeezed(dish), at + 1))
          ++out[dish];
    }
    return out;
  }
  // The print mark of the live or cancelled row of each dish on table 4's bill.
  std::map<std::string, std::string> Marks() const {
    std::map<std::string, std::string> out;
    for (const auto& row : Select(db_,
                                  "select c.text, d.xf_print from dealership03 d join invoice03 i "
                                  "on i.idkey = d.idinvoice03 join commodity c on c.idkey = "
                                  "d.idcommodity where i.xf_table = 104 order by d.idkey"))
      out[row.at(0)] += row.at(1);
    return out;
  }
  // Table 4's bill as the back office holds it, but for the print marks: the header's state and
  // amounts, and each row's state, reason, quantity and price.
  std::vector<std::vector<std::string>> BillState() const {
    auto state = Select(db_,
                        "select i.idsave, i.invoicediscount, i.saleamount, i.amountpay, "
                        "i.xf_print1 from invoice03 i where i.xf_table = 104");
    for (auto& row : Select(db_,
                            "select d.idkey, d.isgo, d.xf_reason, d.quantity, d.salepricedoc from "
                            "dealership03 d join invoice03 i on i.idkey = d.idinvoice03 where "
                            "i.xf_table = 104 order by d.idkey"))
      state.push_back(row);
    return state;
  }
  // One value of table 4's bill: `what` over its header i, rows d and their items c, the rows
  // narrowed by `where`.
  std::string BillValue(const std::string& what, const std::string& where = "1 = 1") const {
    return Value(db_, "select " + what +
                          " from invoice03 i join dealership03 d on d.idinvoice03 = i.idkey "
                          "join commodity c on c.idkey = d.idcommodity where i.xf_table = 104 "
                          "and " +
                          where);
  }
  // Spooled jobs of a printer.
  int Jobs(const std::string& printer) const {
    int n = 0;
    if (fs::exists(spool_))
      for (const auto& e : fs::directory_iterator(spool_))
        if (e.path().filename().string().rfind(printer + "-", 0) == 0) ++n;
    return n;
  }
  // Every row marked sent is on exactly one order ticket; every unsent one on none.
  void ExpectSentExactlyWhenPrinted() const {
    const auto tickets = Tickets();
    for (const auto& [dish, mark] : Marks()) {
      const auto t = tickets.find(dish);
      EXPECT_EQ(t == tickets.end() ? 0 : t->second, mark == "0" ? 0 : 1) << dish << " mark " << mark;
    }
  }
  static std::string Squeezed(const std::string& text) {
    std::string out;
    for (char c : text)
      if (c != ' ' && c != '\n' && c != '\f' && c != '\t' && c != '\r') out += c;
    return out;
  }

  std::string server_, password_, db_;
  std::vector<std::string> made_;
  fs::path spool_;
};

// Waiter B opened the table before A added the dishes: B's screen shows no rows when B sends
// the order. The print goes by the database: A's dishes go to the kitchen and the bar on one
// ticket each, and A's own print a moment later finds nothing left.
TEST_F(ServerPrint, APrintFromAnEmptyViewSendsTheOtherWaitersDishes) {
  WaiterSession a(kAndrii), b(kOlena);
  ASSERT_TRUE(OpenOrder(a, kTable4));
  ASSERT_TRUE(OpenOrder(b, kTable4));
  for (const char* dish : {kBorshch, kSolyanka, kCappuccino}) TapDish(a, dish);
  ASSERT_TRUE(Column(b, "mdlSale", "bGrid").empty());

  ServicePrint(b);
  EXPECT_TRUE(b.TakeTexts().empty());
  ExpectSentExactlyWhenPrinted();
  EXPECT_EQ(Marks(), (std::map<std::string, std::string>{
                         {kBorshch, "1"}, {kSolyanka, "1"}, {kCappuccino, "1"}}));
  EXPECT_EQ(Column(b, "mdlSale", "bGrid").size(), 3u);

  const size_t log = shelltest::LogSize();
  ServicePrint(a);
  EXPECT_TRUE(a.TakeTexts().empty());
  EXPECT_EQ(Tickets(), (std::map<std::string, int>{
                           {kBorshch, 1}, {kSolyanka, 1}, {kCappuccino, 1}}));
  // Said as an empty print says it: one line for each route without rows.
  EXPECT_EQ(shelltest::LogMessagesSince(log),
            (std::vector<std::string>{"No data for printing  10 Printer Kitchen",
                                      "No data for printing  20 Printer Bar"}));
}

// A's print is held after its tickets printed, before it marks its rows, while B's print of the
// same bill runs: each dish is on one ticket, and B's print finds nothing left.
TEST_F(ServerPrint, TwoPrintsAtTheSameMomentPutEachRowOnOneTicket) {
  WaiterSession a(kAndrii), b(kOlena);
  ASSERT_TRUE(OpenOrder(a, kTable4));
  for (const char* dish : {kBorshch, kSolyanka, kCappuccino}) TapDish(a, dish);
  ASSERT_TRUE(OpenOrder(b, kTable4));
  Gate aHeld, aGoes, bBlockedOrDone, aDone;
  HoldNextPrint(a, aHeld, aGoes);
  // B's print meets A's rows: it waits until A is done.
  bool bWaited = false;
  db::SetConflictBackoff([&](int) {
    bWaited = true;
    bBlockedOrDone.Open();
    aDone.Wait();
  });
  const size_t log = shelltest::LogSize();
  ServicePrint(a, false);
  aHeld.Wait();
  ServicePrint(b, false);
  std::thread bSettles([&] {
    b.Settle();
    bBlockedOrDone.Open();
  });
  bBlockedOrDone.Wait();
  aGoes.Open();
  a.Settle();
  aDone.Open();
  bSettles.join();
  db::SetConflictBackoff(nullptr);

  EXPECT_TRUE(a.TakeTexts().empty());
  EXPECT_TRUE(b.TakeTexts().empty());
  EXPECT_EQ(Tickets(), (std::map<std::string, int>{
                           {kBorshch, 1}, {kSolyanka, 1}, {kCappuccino, 1}}));
  ExpectSentExactlyWhenPrinted();
  // B's print ran while A's held its rows, and then said what an empty print says.
  EXPECT_TRUE(bWaited);
  EXPECT_EQ(shelltest::LogMessagesSince(log),
            (std::vector<std::string>{"No data for printing  10 Printer Kitchen",
                                      "No data for printing  20 Printer Bar"}));
}

// B adds a dish while A's print is held between its tickets and its mark: the new row was on
// none of A's tickets and stays unsent; B's next print sends it.
TEST_F(ServerPrint, ARowAddedWhileAPrintRunsStaysUnsentForTheNextPrint) {
  WaiterSession a(kAndrii), b(kOlena);
  ASSERT_TRUE(OpenOrder(a, kTable4));
  for (const char* dish : {kBorshch, kCappuccino}) TapDish(a, dish);
  ASSERT_TRUE(OpenOrder(b, kTable4));
  Gate aHeld, aGoes;
  HoldNextPrint(a, aHeld, aGoes);
  ServicePrint(a, false);
  aHeld.Wait();
  TapDish(b, kDeruny);
  EXPECT_TRUE(b.TakeTexts().empty());
  aGoes.Open();
  a.Settle();

  EXPECT_EQ(Marks(), (std::map<std::string, std::string>{
                         {kBorshch, "1"}, {kCappuccino, "1"}, {kDeruny, "0"}}));
  ExpectSentExactlyWhenPrinted();

  ServicePrint(b);
  EXPECT_EQ(Tickets(), (std::map<std::string, int>{
                           {kBorshch, 1}, {kCappuccino, 1}, {kDeruny, 1}}));
  ExpectSentExactlyWhenPrinted();
}

// B sent A's borsch to the kitchen; A's screen still shows it new, and A cancels it with a
// reason. Another writer tries the row between its cancellation ticket and the mark that the
// kitchen was told. The kitchen gets that cancellation once, whether the bill is then closed or
// cancelled as a whole.
TEST_F(ServerPrint, ACancelledRowsCancellationTicketPrintsOnce) {
  for (const bool cancelBill : {false, true}) {
    SCOPED_TRACE(cancelBill ? "bill cancelled" : "bill closed");
    if (cancelBill) Start();
    WaiterSession a(kAndrii), b(kOlena);
    ASSERT_TRUE(OpenOrder(a, kTable4));
    for (const char* dish : {kBorshch, kCappuccino}) TapDish(a, dish);
    ASSERT_TRUE(OpenOrder(b, kTable4));
    ServicePrint(b);
    ASSERT_EQ(Marks(), (std::map<std::string, std::string>{{kBorshch, "1"}, {kCappuccino, "1"}}));

    const std::string row =
        Value(db_,
              "select d.idkey from dealership03 d join invoice03 i on i.idkey = d.idinvoice03 "
              "where i.xf_table = 104 and d.idcommodity = 1001");
    bool otherWriterKeptOut = false;
    a.Run([&](TUniMainModule& m) {
      m.SessionPrinting().TicketsPrinted = [this, &row, &otherWriterKeptOut, pm = &m] {
        const std::string database = db_, password = password_, key = row;
        bool& keptOut = otherWriterKeptOut;
        pm->SessionPrinting().TicketsPrinted = nullptr;  // this closure is gone from here on
        db::Database other;
        other.DatabaseName = database;
        other.DBParams = {"user_name=SYSDBA", "password=" + password, "lc_ctype=UTF8"};
        other.Open();
        db::Transaction tr(&other);
        tr.TRParams = {"read_committed", "rec_version", "nowait"};
        tr.StartTransaction();
        db::Query q(&other, &tr);
        q.SetSQL("update dealership03 set salepricediscount = salepricediscount where idkey = " +
                 key);
        try {
          q.ExecQuery();
        } catch (const db::DbError& e) {
          keptOut = e.IsLockConflict();
        }
        tr.Rollback();
      };
    });
    a.Tap("mdlSale", "bGrid", RowOf(a, "mdlSale", "bGrid", kBorshch));
    ASSERT_EQ(a.Front(), "UnimBillrow");
    a.Click("UnimBillrow", "UnimBitBtn3");
    a.TakeTexts();  // the question for the reason
    a.Answer(mrOk, "гість передумав");
    EXPECT_EQ(a.Front(), "mdlSale");
    EXPECT_TRUE(a.TakeTexts().empty());
    EXPECT_TRUE(otherWriterKeptOut);

    if (cancelBill) {
      a.TitleButton("mdlSale", 1);
      a.Click("mdlSale", "UnimMenuItem6");
      a.Answer(6);  // Yes
    } else {
      a.Run([](TUniMainModule&) { mdlSale().BillmenuClick(mdlSale().BillmenuItem(4)); });
    }
    EXPECT_EQ(a.Front(), "mdlTables");
    EXPECT_EQ(Tickets(true)[kBorshch], 1);
    EXPECT_EQ(Tickets(true)[kCappuccino], cancelBill ? 1 : 0);
    EXPECT_EQ(Marks()[kBorshch], "2");
  }
}

// While A's print holds the bill's new rows (between its tickets and its mark), B closes the
// bill, cancels it, gives it a discount, takes its payment, prints its pre-bill, or saves or
// cancels one of the held rows. A write that meets the held rows is run again after each wait:
// held through every try it is refused whole with one translated message (the bill open, no
// discount without its prices, the row as it was), released at the first wait it goes through
// on its next try. Writes that touch none of the held rows go through at once. The kitchen gets
// each dish once either way.
TEST_F(ServerPrint, AWriteThatMeetsAHeldPrintIsRunAgainOrRefusedWhole) {
  enum Held { Throughout, UntilFirstWait };
  const std::vector<int> fourWaits{1, 2, 3, 4};
  const std::string borshch = "c.text = '" + std::string(kBorshch) + "'";
  auto close = [](WaiterSession& b) {
    b.Run([](TUniMainModule&) { mdlSale().BillmenuClick(mdlSale().BillmenuItem(4)); });
  };
  auto cancelBill = [](WaiterSession& b) {
    MenuItem(b, 6);
    b.TakeTexts();  // the question
    b.Answer(6);    // Yes
  };
  auto discount = [](WaiterSession& b) {
    MenuItem(b, 3);
    b.Type("BillDiscount", "UnimDBNumberEdit1", "10");
    b.Click("BillDiscount", "UnimBitBtn1");
  };
  auto pay = [](WaiterSession& b) {
    MenuItem(b, 2);
    b.Type("BillPayment", "UnimDBNumberEdit1", "500");
    b.Click("BillPayment", "UnimBitBtn3");
  };
  auto preBill = [](WaiterSession& b) { MenuItem(b, 4); };
  auto saveRow = [](WaiterSession& b) {
    b.Tap("mdlSale", "bGrid", RowOf(b, "mdlSale", "bGrid", kBorshch));
    b.Type("UnimBillrow", "UnimDBNumberEdit2", "2");
    b.Click("UnimBillrow", "UnimBitBtn1");
  };
  auto cancelRow = [](WaiterSession& b) {
    b.Tap("mdlSale", "bGrid", RowOf(b, "mdlSale", "bGrid", kBorshch));
    b.Click("UnimBillrow", "UnimBitBtn3");
    b.TakeTexts();  // the question for the reason
    b.Answer(mrOk, "гість передумав");
  };
  // A value read once the write is done.
  using Read = std::function<std::string()>;
  auto bill = [this](const std::string& what, const std::string& where = "1 = 1") -> Read {
    return [this, what, where] { return BillValue(what, where); };
  };
  auto jobs = [this](const std::string& printer) -> Read {
    return [this, printer] { return std::to_string(Jobs(printer)); };
  };
  struct Case {
    const char* what;
    Held held;
    std::function<void(WaiterSession&)> write;
    std::vector<int> waits;
    const char* message;  // the key of B's one message; none when empty
    const char* front;    // B's form afterwards
    // What the write stored; nothing may have changed when empty.
    std::vector<std::pair<Read, std::string>> stored;
  };
  const Case cases[] = {
      {"close, held throughout", Throughout, close, fourWaits, "billbusy", "mdlSale", {}},
      {"close, released", UntilFirstWait, close, {1}, "", "mdlTables",
       {{bill("max(i.idsave)"), "-1"}, {bill("list(distinct d.isgo)"), "-1"}, {jobs("Final"), "1"}}},
      // A bill the database would not cancel leaves the screen all the same.
      {"cancel, held throughout", Throughout, cancelBill, fourWaits, "billbusy", "mdlTables", {}},
      {"cancel, released", UntilFirstWait, cancelBill, {1}, "", "mdlTables",
       {{bill("max(i.idsave)"), "2"}, {bill("list(distinct d.isgo)"), "2"}}},
      {"discount, held throughout", Throughout, discount, fourWaits, "billbusy", "BillDiscount",
       {}},
      {"discount, released", UntilFirstWait, discount, {1}, "", "mdlSale",
       {{bill("max(i.invoicediscount) || ' ' || max(i.saleamount)"), "10.00 130.500"},
        {bill("d.salepricedoc", borshch), "76.5"}}},
      {"payment", Throughout, pay, {}, "", "mdlSale", {{bill("max(i.amountpay)"), "500"}}},
      {"pre-bill", Throughout, preBill, {}, "", "mdlSale",
       {{bill("max(i.xf_print1)"), "1"}, {jobs("Guest"), "1"}}},
      {"row's quantity, held throughout", Throughout, saveRow, fourWaits, "billrowbusy",
       "UnimBillrow", {}},
      // Released, the row is sent: the save meets a row changed since the editor read it.
      {"row's quantity, released", UntilFirstWait, saveRow, {1}, "billrowchanged", "UnimBillrow",
       {}},
      {"row's cancellation, held throughout", Throughout, cancelRow, fourWaits, "billrowbusy",
       "UnimBillrow", {}},
      {"row's cancellation, released", UntilFirstWait, cancelRow, {1}, "", "mdlSale",
       {{bill("d.isgo || ' ' || d.xf_print || ' ' || d.xf_reason", borshch),
         "2 2 гість передумав"},
        {bill("max(i.saleamount)"), "60"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (&c != &cases[0]) Start();
    WaiterSession a(kOlena), b(kAndrii);
    ASSERT_TRUE(OpenOrder(a, kTable4));
    for (const char* dish : {kBorshch, kCappuccino}) TapDish(a, dish);
    ASSERT_TRUE(OpenOrder(b, kTable4));
    const std::string message =
        b.Run([&](TUniMainModule&) { return *c.message ? LangText(c.message) : std::string(); });
    const auto before = BillState();

    Gate aHeld, aGoes;
    HoldNextPrint(a, aHeld, aGoes);
    ServicePrint(a, false);
    aHeld.Wait();
    std::vector<int> waits;
    db::SetConflictBackoff([&](int n) {
      waits.push_back(n);
      if (c.held == UntilFirstWait && n == 1) {
        aGoes.Open();
        a.Settle();
      }
    });
    c.write(b);
    db::SetConflictBackoff(nullptr);
    aGoes.Open();
    a.Settle();

    EXPECT_EQ(waits, c.waits);
    EXPECT_EQ(b.TakeTexts(),
              message.empty() ? std::vector<std::string>{} : std::vector<std::string>{message});
    EXPECT_EQ(b.Front(), c.front);
    if (c.stored.empty()) {
      EXPECT_EQ(BillState(), before);
    }
    for (const auto& [read, expected] : c.stored) EXPECT_EQ(read(), expected);
    EXPECT_EQ(Tickets(), (std::map<std::string, int>{{kBorshch, 1}, {kCappuccino, 1}}));
    ExpectSentExactlyWhenPrinted();
    if (c.held == UntilFirstWait && std::string(c.what).rfind("cancel", 0) == 0) {
      EXPECT_EQ(Tickets(true), (std::map<std::string, int>{{kBorshch, 1}, {kCappuccino, 1}}));
    }
  }
}

// Olena may cancel rows but not rows the kitchen has. Andrii sends her borsch to the kitchen
// after her screen read it, before she opens the row or while she types the reason: her cancel
// is refused with the rights message, and the row stays as it was, unsent to the kitchen again.
TEST_F(ServerPrint, ARowSentMeanwhileIsCancelledOnlyWithTheRightToCancelSentRows) {
  for (const bool whileTyping : {false, true}) {
    SCOPED_TRACE(whileTyping ? "sent while the reason was typed" : "sent before the row opened");
    if (whileTyping) Start();
    WaiterSession o(kOlena), n(kAndrii);
    ASSERT_TRUE(OpenOrder(o, kTable4));
    for (const char* dish : {kBorshch, kCappuccino}) TapDish(o, dish);
    ASSERT_TRUE(OpenOrder(n, kTable4));
    const std::string refusal = o.Run([](TUniMainModule&) {
      return LangText("accessdenide") + " [" +
             LangText("lmxresource.lmx_ff_users_r_chapter1lmxresource.lmx_ff_users_r_"
                      "cancelprinted") +
             "]";
    });
    if (!whileTyping) ServicePrint(n);
    o.Tap("mdlSale", "bGrid", RowOf(o, "mdlSale", "bGrid", kBorshch));
    ASSERT_EQ(o.Front(), "UnimBillrow");
    o.Click("UnimBillrow", "UnimBitBtn3");
    if (whileTyping) {
      EXPECT_EQ(o.TakeTexts().size(), 1u);  // the question for the reason
      ServicePrint(n);
      o.Answer(mrOk, "гість передумав");
    }
    EXPECT_EQ(o.TakeTexts(), std::vector<std::string>{refusal});
    EXPECT_EQ(o.Front(), "UnimBillrow");
    EXPECT_EQ(BillValue("d.isgo || ' ' || d.xf_print || ' ' || coalesce(d.xf_reason, '-')",
                        "c.text = '" + std::string(kBorshch) + "'"),
              "0 1 -");
    EXPECT_EQ(BillValue("max(i.saleamount)"), "145");
    EXPECT_TRUE(Tickets(true).empty());
  }
}

}  // namespace
}  // namespace waitertest
