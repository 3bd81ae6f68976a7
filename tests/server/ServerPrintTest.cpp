// Two waiters on one bill of a database of the Firebird server without the bill claim (company
// option OP16 = 0), each in a program session of their own: every dish reaches the kitchen on
// exactly one ticket, and a row is marked sent only when a ticket with it printed, whatever the
// other waiter's screen shows and however close together the two print.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "DemoDb.h"
#include "OrderScreen.h"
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
         "POSLumexVelmora=velmora\nShowDialog=0\n";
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

}  // namespace
}  // namespace waitertest
