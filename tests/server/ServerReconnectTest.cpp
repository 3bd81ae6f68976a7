// The program's session on a database of the Firebird server (server:file settings) while the
// server is halted and started again: the attachment dies with the server, a tap while it is
// down says so once, and the next tap once it is back makes the connection again and stores
// its dish once; leaving the order screen or tapping a table while it is down says so once in
// the session's language; a payment dialog or a row editor open across the restart saves what
// was typed and tells no failure when the save worked.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "DemoDb.h"
#include "OrderScreen.h"
#include "common/Ucommon.h"

namespace waitertest {
namespace {

const char kUnreachable[] = "Немає зв'язку з базою даних, спробуйте ще раз";
const char kBorshch[] = "Борщ український з пампушками";
const char kShashlyk[] = "Шашлик зі свинини";

// Set by scripts/test after scripts/fbserver.sh start.
std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

class ServerRestart : public ::testing::Test {
 protected:
  void SetUp() override {
    server_ = Env("SERVANTO_FBSERVER");
    if (server_.empty()) GTEST_SKIP() << "no Firebird server: run scripts/fbserver.sh start";
    password_ = Env("SERVANTO_FBSERVER_PASSWORD");
    // The harness's own connections (Value, Arrange) log in with these.
    setenv("ISC_USER", "SYSDBA", 1);
    setenv("ISC_PASSWORD", password_.c_str(), 1);
  }
  void TearDown() override {
    if (server_.empty()) return;
    Script("resume");  // whatever a failed case left halted
    for (const std::string& d : made_) fixtures::RunIsql(d, "DROP DATABASE;", {});
  }

  static std::string Script(const std::string& command) {
    auto r =
        fixtures::RunCommand(fixtures::ShellQuote(fixtures::RepoRoot() + "/scripts/fbserver.sh") +
                             " " + command + " 2>&1");
    EXPECT_EQ(r.status, 0) << command << ": " << r.output;
    return r.output;
  }

  // A demo database of the server's and the settings file that names it as the program's
  // settings do for a server: protocol 3, server and file apart.
  std::string Database(const std::string& tag, const char* showDialog = "0") {
    const std::string file = Env("SERVANTO_FBSERVER_DATA") + "/servanto-restart-" + tag + "-" +
                             std::to_string(getpid()) + ".fdb";
    const std::string name = server_ + ":" + file;
    auto r = fixtures::RunCommand(fixtures::ShellQuote(fixtures::RepoRoot() + "/db/create-db.sh") +
                                  " " + fixtures::ShellQuote(name) + " UTF8 2>&1");
    EXPECT_EQ(r.status, 0) << r.output;
    made_.push_back(name);
    std::ofstream f(GetIniFileName(), std::ios::trunc);
    f << "[Database Setting]\nProtocol=3\nServer=" << server_ << "\nDataBase=" << file
      << "\nCodePage=UTF8\nUserName=SYSDBA\nPassword=" << password_
      << "\n\n[POS Setting]\nVlm_terminal_name=kassa 1\nPOS_IDDepot=1\n"
         "POSLumexVelmora=velmora\nShowDialog="
      << showDialog << "\n";
    return name;
  }

  static void TapDish(WaiterSession& s, const std::string& name) {
    const int row = RowOf(s, "mdlSale", "mGrid", name);
    ASSERT_NE(row, -1) << name;
    s.Tap("mdlSale", "mGrid", row);
  }

  // The live rows of the open bill of table 4, by dish name, as the back office sees them.
  static std::string Table4Rows(const std::string& db) {
    auto r = fixtures::RunIsql(
        db,
        "set heading off; select c.text from dealership03 d join invoice03 i on i.idkey = "
        "d.idinvoice03 join commodity c on c.idkey = d.idcommodity where i.xf_table = 104 and "
        "i.idsave = 0 and d.isgo <> 2 order by d.idkey;",
        {});
    std::string out;
    size_t pos = 0;
    while (pos < r.output.size()) {
      size_t end = r.output.find('\n', pos);
      if (end == std::string::npos) end = r.output.size();
      std::string line = r.output.substr(pos, end - pos);
      while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
      if (!line.empty()) out += (out.empty() ? "" : "; ") + line;
      pos = end + 1;
    }
    return out;
  }

  static std::string Value(const std::string& db, const std::string& sql) {
    auto r = fixtures::RunIsql(db, "set heading off; " + sql + ";", {});
    std::string v = r.output;
    while (!v.empty() && (v.front() == '\n' || v.front() == ' ')) v.erase(v.begin());
    while (!v.empty() && (v.back() == '\n' || v.back() == ' ' || v.back() == '\r')) v.pop_back();
    return v;
  }

  std::string server_, password_;
  std::vector<std::string> made_;
};

TEST_F(ServerRestart, TheTapAfterTheServerIsBackStoresItsDishOnce) {
  const struct {
    const char* what;
    bool tapWhileDown;
  } cases[] = {
      {"restarted between two taps", false},
      {"a tap while the server is down", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string db = Database(c.tapWhileDown ? "down" : "between");
    WaiterSession s(kOlena);
    ASSERT_TRUE(OpenOrder(s, kTable4));
    TapDish(s, kBorshch);
    Script("halt");
    // the database file outlives the server
    const std::string file = db.substr(db.find(':') + 1);
    EXPECT_EQ(fixtures::RunCommand("test -f " + fixtures::ShellQuote(file)).status, 0) << file;
    if (c.tapWhileDown) {
      TapDish(s, kShashlyk);
      EXPECT_EQ(s.TakeTexts(), std::vector<std::string>{kUnreachable});
      EXPECT_EQ(s.Front(), "mdlSale");
    }
    Script("resume");
    TapDish(s, kShashlyk);
    EXPECT_EQ(s.TakeTexts(), std::vector<std::string>{});
    EXPECT_EQ(s.Front(), "mdlSale");
    EXPECT_EQ(Table4Rows(db), std::string(kBorshch) + "; " + kShashlyk);
    EXPECT_EQ(Column(s, "mdlSale", "bGrid"), (std::vector<std::string>{kBorshch, kShashlyk}));
  }
}

// Opens the payment dialog from the bill menu.
void OpenPayment(WaiterSession& s) {
  s.TitleButton("mdlSale", 1);
  s.Click("mdlSale", "UnimMenuItem2");
  ASSERT_EQ(s.Front(), "BillPayment");
}

// The first Save after the server is back stores the payment and says nothing, however the
// outage met the dialog.
TEST_F(ServerRestart, APaymentSavedOnceTheServerIsBackIsStoredAndNotToldItFailed) {
  enum When { BeforeTheStop, DuringTheOutage, SentWithSave };
  const struct {
    const char* what;
    bool openedDuringOutage;
    When typed;
  } cases[] = {
      {"opened and typed before the stop", false, BeforeTheStop},
      {"typed during the outage", false, DuringTheOutage},
      {"typed during the outage, sent with Save", false, SentWithSave},
      {"opened during the outage", true, DuringTheOutage},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string db = Database("pay" + std::to_string(&c - cases));
    WaiterSession s(kOlena);
    ASSERT_TRUE(OpenOrder(s, kTable4));
    TapDish(s, kBorshch);
    if (!c.openedDuringOutage) OpenPayment(s);
    if (c.typed == BeforeTheStop) s.Type("BillPayment", "UnimDBNumberEdit1", "5000");
    Script("halt");
    if (c.openedDuringOutage) {
      OpenPayment(s);
      s.TakeTexts();  // what opening it met is not the question here
    }
    if (c.typed == DuringTheOutage) s.Type("BillPayment", "UnimDBNumberEdit1", "5000");
    EXPECT_EQ(s.Front(), "BillPayment");
    s.TakeTexts();
    Script("resume");
    if (c.typed == SentWithSave) {
      s.Send(s.Id("BillPayment", "UnimBitBtn3"), "click", json::object(),
             {{s.Id("BillPayment", "UnimDBNumberEdit1"), "5000"}});
    } else {
      s.Click("BillPayment", "UnimBitBtn3");
    }
    EXPECT_EQ(s.TakeTexts(), std::vector<std::string>{});
    EXPECT_EQ(s.Front(), "mdlSale");
    EXPECT_EQ(Value(db, "select amountpay from invoice03 where xf_table = 104 and idsave = 0"),
              "5000.000");
  }
}

// Leaving the order screen or tapping a table while the database cannot be reached says so
// once, in the session's language, and a leave ends on the hall plan also when the server
// stops half-way through it.
TEST_F(ServerRestart, LeavingTheOrderScreenOrOpeningATableInAnOutageSaysSoOnce) {
  enum Path { Leave, LeaveAsTheServerStops, TableTap };
  const struct {
    const char* what;
    Path path;
    const char* cookie;
    const char* told;
  } cases[] = {
      {"leave", Leave, "", kUnreachable},
      {"leave, English", Leave, "_Lang=3", "The database cannot be reached, try again"},
      {"leave as the server stops", LeaveAsTheServerStops, "", kUnreachable},
      {"table tap", TableTap, "", kUnreachable},
      {"table tap, Hungarian", TableTap, "_Lang=2", "Az adatbázis nem érhető el, próbálja újra"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Database("out" + std::to_string(&c - cases));
    WaiterSession s(kOlena, c.cookie);
    s.OpenTables();
    s.Click(s.TableButton("Основний зал", "4"));
    ASSERT_EQ(s.Front(), "mdlSale");
    if (c.path == TableTap) {
      s.Close("mdlSale");
      ASSERT_EQ(s.Front(), "mdlTables");
    }
    if (c.path == LeaveAsTheServerStops) {
      // The server stops while the plan is read: between the first hall's tables and the
      // second's.
      s.Run([](TUniMainModule& m) {
        m.xf_tables.BeforeOpen = [&m](db::TDataSet&) {
          if (m.xf_halls.FieldByName("IDKEY").AsInteger() == 200) Script("halt");
        };
      });
    } else {
      Script("halt");
    }
    if (c.path == TableTap)
      s.Click(s.TableButton("Основний зал", "4"));
    else
      s.Close("mdlSale");
    EXPECT_EQ(s.TakeTexts(), std::vector<std::string>{c.told});
    EXPECT_EQ(s.Front(), "mdlTables");
    s.Run([](TUniMainModule& m) { m.xf_tables.BeforeOpen = nullptr; });
    Script("resume");
    // The next tap works.
    s.Click(s.TableButton("Основний зал", "4"));
    EXPECT_EQ(s.TakeTexts(), std::vector<std::string>{});
    EXPECT_EQ(s.Front(), "mdlSale");
  }
}

// A stored row open in the row editor while the server restarts: what the waiter typed is kept
// and the first Save stores it, unless the row or the bill changed meanwhile.
TEST_F(ServerRestart, ARowEditedAcrossTheRestartStoresWhatWasTyped) {
  const char kChanged[] =
      "Інший офіціант змінив цей рядок. Показано його поточні значення, змініть їх ще раз.";
  const char kBillGone[] = "Рахунок уже закрито або перенесено";
  const char kRow[] =
      "select cast(quantityfactor as integer) || '|' || coalesce(xf_descriptiom, '') from "
      "dealership03 where idinvoice03 in (select idkey from invoice03 where xf_table = 104)";
  const struct {
    const char* what;
    bool typedBeforeTheStop;  // else the typed value rides with Save
    const char* meanwhile;    // done from outside once the server is back, or nullptr
    std::vector<std::string> told;
    const char* front;
    const char* stored;  // the row's quantity|comment
  } cases[] = {
      {"typed value sent with Save", false, nullptr, {}, "mdlSale", "3|"},
      {"typed before the stop", true, nullptr, {}, "mdlSale", "3|"},
      {"row changed meanwhile",
       false,
       "update dealership03 set xf_descriptiom = 'без цибулі' where idinvoice03 in (select "
       "idkey from invoice03 where xf_table = 104)",
       {kChanged},
       "UnimBillrow",
       "1|без цибулі"},
      {"bill closed meanwhile",
       false,
       "update invoice03 set idsave = -1 where xf_table = 104 and idsave = 0",
       {kBillGone},
       "mdlTables",
       "1|"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string db = Database("row" + std::to_string(&c - cases), "1");
    WaiterSession s(kOlena);
    ASSERT_TRUE(OpenOrder(s, kTable4));
    TapDish(s, kBorshch);
    ASSERT_EQ(s.Front(), "UnimBillrow");
    s.Click("UnimBillrow", "UnimBitBtn1");
    ASSERT_EQ(s.Front(), "mdlSale");
    s.TitleButton("mdlSale", 3);
    s.Tap("mdlSale", "bGrid", RowOf(s, "mdlSale", "bGrid", kBorshch));
    ASSERT_EQ(s.Front(), "UnimBillrow");
    const std::string quantity = s.Id("UnimBillrow", "UnimDBNumberEdit2");
    if (c.typedBeforeTheStop) s.Type("UnimBillrow", "UnimDBNumberEdit2", "3");
    Script("halt");
    Script("resume");
    if (c.meanwhile) {
      ASSERT_EQ(Value(db, c.meanwhile), "");
    }
    s.Send(s.Id("UnimBillrow", "UnimBitBtn1"), "click", json::object(),
           c.typedBeforeTheStop ? json(nullptr) : json{{quantity, "3"}});
    EXPECT_EQ(s.TakeTexts(), c.told);
    EXPECT_EQ(s.Front(), c.front);
    EXPECT_EQ(Value(db, kRow), c.stored);
    if (s.Front() != "UnimBillrow") continue;
    // Refused: the editor shows the row as it is stored now, and a Save stores the waiter's
    // quantity on it.
    EXPECT_EQ(s.Prop("UnimBillrow", "UnimDBMemo1", "value"), "без цибулі");
    s.Type("UnimBillrow", "UnimDBNumberEdit2", "3");
    s.Click("UnimBillrow", "UnimBitBtn1");
    EXPECT_EQ(s.TakeTexts(), std::vector<std::string>{});
    EXPECT_EQ(Value(db, kRow), "3|без цибулі");
  }
}

}  // namespace
}  // namespace waitertest
