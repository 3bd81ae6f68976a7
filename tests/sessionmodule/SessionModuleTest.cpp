// A new browser session: settings file, cookies, the working connection and its log lines.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "DemoDb.h"
#include "WebTestSupport.h"
#include "common/ULang.h"
#include "common/Ucommon.h"
#include "platform/web/WebApplication.h"
#include "session/MainModule.h"

namespace fs = std::filesystem;

namespace {

// A desktop browser's user agent, used by most tests.
const char* kChromeUA =
    "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0 "
    "Safari/537.36";
// A phone browser's user agent, used only by PosSettingsAreRead, where ClientInfo is expected to
// name another browser.
const char* kIPhoneUA =
    "Mozilla/5.0 (iPhone; CPU iPhone OS 17_0 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like "
    "Gecko) Version/17.0 Mobile/15E148 Safari/604.1";

// Reads the file as raw bytes; a log that was never written gives an empty string and so no
// messages.
std::string ReadAll(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// The messages of the log's lines, without their date and time.
std::vector<std::string> LogMessages(const fs::path& log) {
  std::vector<std::string> out;
  std::istringstream in(ReadAll(log));
  std::string line;
  while (std::getline(in, line)) {
    // Drops the carriage return left by CRLF line endings.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t t1 = line.find('\t');
    // Each line is date, tab, time, tab, message. Only text after the second tab is kept, so tabs
    // inside the message survive. Lines with fewer than two tabs are dropped.
    size_t t2 = t1 == std::string::npos ? t1 : line.find('\t', t1 + 1);
    if (t2 != std::string::npos) out.push_back(line.substr(t2 + 1));
  }
  return out;
}

// A program folder with its own settings file and log, and a web application whose sessions
// get the real session module.
class NewSession : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder name carries the process id and the test name, so concurrent runs and separate
    // tests never share a settings file or log.
    dir_ = fs::temp_directory_path() /
           ("servanto-session-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Cleared first in case an earlier run left files behind.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // Points the program path into the folder, where WriteSettings puts servanto.ini and Log reads
    // servanto.log.
    SetExeFileNameForTesting((dir_ / "servanto").string());
    // Port 0 lets the system choose a free port; Start returns the one it got, and pages connect
    // to it.
    app_.Port = 0;
    app_.BindAddress = "127.0.0.1";
    app_.RegisterSessionModule(
        [](web::Session& s) { return std::make_unique<TUniMainModule>(s); });
    port_ = app_.Start();
  }
  void TearDown() override {
    app_.Stop();
    // Reset so that code running after the test does not write into the removed folder.
    SetExeFileNameForTesting("");
    fs::remove_all(dir_);
  }

  void WriteSettings(const std::string& text) {
    std::ofstream(dir_ / "servanto.ini", std::ios::binary) << text;
  }
  static std::string DemoSettings() {
    return "[Database Setting]\nDataBase=" + fixtures::DemoDatabasePath() +
           "\nUserName=SYSDBA\nPassword=masterkey\n";
  }

  // Returns the page's session module once it is made: its first form has come (a page may
  // get its shell before that, while the module still attaches).
  TUniMainModule& Open(webtest::Page& page) {
    EXPECT_EQ(page.shell.status, 200);
    // Waits for the first show operation; only after it does FindSession's session hold the
    // module.
    EXPECT_FALSE(page.WaitOp("show").is_null());
    auto s = app_.FindSession(page.sid);
    EXPECT_TRUE(s);
    auto* m = dynamic_cast<TUniMainModule*>(s->Module());
    EXPECT_TRUE(m);
    return *m;
  }
  web::Session& SessionOf(webtest::Page& page) { return *app_.FindSession(page.sid); }
  std::vector<std::string> Log() { return LogMessages(dir_ / "servanto.log"); }

  fs::path dir_;
  web::WebApplication app_;
  unsigned short port_ = 0;
};

}  // namespace

TEST_F(NewSession, FirstVisitGetsTheDefaults) {
  WriteSettings(DemoSettings());
  webtest::Page page(port_, "", kChromeUA);
  TUniMainModule& m = Open(page);
  // With no cookies, the session gets language slot 1, the neptune theme and normal-size controls.
  EXPECT_EQ(m.POSSetting->CurrentLang, 1);
  EXPECT_EQ(m.POSSetting->CurrentTheme, "neptune");
  EXPECT_EQ(SessionOf(page).TouchTheme(), "neptune");
  EXPECT_FALSE(SessionOf(page).BigControls());
  EXPECT_EQ(m.POSSetting->CurrentPOS, "kassa 1");
  EXPECT_EQ(m.POSSetting->CurrentNetID, "kassa 1");
  // -1 means the settings name no depot.
  EXPECT_EQ(m.POSSetting->CurrrentDepot, -1);
  EXPECT_TRUE(m.POSSetting->ShowDialog);
  EXPECT_EQ(m.POSLumexVelmora, "velmora");
  EXPECT_FALSE(m.OldMenuStyle);
  EXPECT_EQ(m.PaperWidth, 0);
  EXPECT_TRUE(m.webdatabase.Connected());
  EXPECT_EQ(m.ClientInfo(), "Browser Chrome IP:127.0.0.1");
  EXPECT_FALSE(m.isapply());
  // The session's own formats: times with "hh:nn:ss", currency format 0.
  EXPECT_EQ(SessionOf(page).FormatSettings().LongTimeFormat, "hh:nn:ss");
  EXPECT_EQ(SessionOf(page).FormatSettings().CurrencyFormat, 0);
  EXPECT_EQ(rtl::DefaultFormatSettings().LongTimeFormat, "HH:mm:ss");
}

TEST_F(NewSession, CookiesChooseThemeLanguageAndSize) {
  WriteSettings(DemoSettings());
  struct Case {
    std::string cookie;
    int lang;
    std::string theme;
    bool big;
    int logLines;  // conversion errors logged
  } cases[] = {
      {"_theme=ios; _lang=3; _view=1", 3, "ios", true, 0},
      {"_THEME=material; _LANG=2", 2, "material", false, 0},
      {"_view=2", 1, "neptune", true, 0},
      {"_view=x", 1, "neptune", false, 1},
      {"_lang=abc", 0, "neptune", false, 1},
      {"_lang=; _view=; _theme=", 1, "neptune", false, 0},
      {"_lang=7", 7, "neptune", false, 0},
      // The theme names a stylesheet, so only the four known ones are taken.
      {"_theme=%3Cscript%3E", 1, "neptune", false, 0},
      {"_theme=Triton", 1, "neptune", false, 0},
  };
  // Each case deletes the log before opening a fresh page, so the log holds only this session's
  // lines. Cookie names match in any letter case. An empty value keeps the default without a log
  // line. A value that is not a number logs one conversion error, and for the language it yields
  // 0.
  for (const auto& c : cases) {
    fs::remove(dir_ / "servanto.log");
    webtest::Page page(port_, c.cookie, kChromeUA);
    TUniMainModule& m = Open(page);
    EXPECT_EQ(m.POSSetting->CurrentLang, c.lang) << c.cookie;
    EXPECT_EQ(m.POSSetting->CurrentTheme, c.theme) << c.cookie;
    EXPECT_EQ(SessionOf(page).TouchTheme(), c.theme) << c.cookie;
    EXPECT_EQ(SessionOf(page).BigControls(), c.big) << c.cookie;
    auto log = Log();
    // There must be at least the three start lines, plus any conversion errors.
    ASSERT_GE(log.size(), 3u) << c.cookie;
    // Conversion errors come first, then the settings lines.
    for (int i = 0; i < c.logLines; ++i)
      EXPECT_NE(log[i].find("is not a valid integer value"), std::string::npos) << log[i];
    // The first settings line follows straight after the errors. The doubled backslash is a
    // literal backslash and t, as the log writes it.
    EXPECT_TRUE(log[c.logLines].starts_with("Setting file \\t")) << c.cookie;
  }
}

TEST_F(NewSession, CookieTextInTheLogIsOneLineAndCut) {
  WriteSettings(DemoSettings());
  struct Case {
    std::string cookie, line;
  } cases[] = {
      // A cookie that carries a forged line of its own.
      {"_Lang=x%0A01/01/2030%0912:00:00%09FORGED admin signed in",
       "'x\\n01/01/2030\\t12:00:00\\tFORGED admin signed in' is not a valid integer value"},
      {"_view=" + std::string(5000, 'z'),
       "'" + std::string(200, 'z') + "…' is not a valid integer value"},
  };
  // In the first case, the newline and tab of the decoded cookie appear as backslash escapes, so
  // the message stays on one log line. In the second, a 5000-character value is cut to 200
  // characters plus an ellipsis.
  for (const auto& c : cases) {
    fs::remove(dir_ / "servanto.log");
    webtest::Page page(port_, c.cookie, kChromeUA);
    Open(page);
    auto log = Log();
    // The conversion error and the three lines of every start, nothing more.
    ASSERT_EQ(log.size(), 4u) << c.cookie.substr(0, 80);
    EXPECT_EQ(log[0], c.line);
    // rfind at position 0 tests whether the line starts with the text.
    EXPECT_EQ(log[1].rfind("Setting file ", 0), 0u) << log[1];
  }
}

TEST_F(NewSession, LogLinesOfAStartInOrder) {
  WriteSettings(DemoSettings());
  webtest::Page page(port_, "", kChromeUA);
  Open(page);
  auto log = Log();
  ASSERT_EQ(log.size(), 3u);
  // The three start lines in order: the settings path, the database name, then the open.
  EXPECT_EQ(log[0], "Setting file \\t" + (dir_ / "servanto.ini").string());
  EXPECT_EQ(log[1], "Load setting for the database " + fixtures::DemoDatabasePath());
  EXPECT_EQ(log[2], "Database Open");
}

// Protocol builds the database name: with 3 it is server colon path, with 2 server at path, with 1
// a UNC path, and with an unknown value it is empty. CodePage defaults to WIN1251. A value of only
// spaces adds no parameter, but other values keep their spaces, as the password " p w " shows.
// Without a settings file, the name is Empty.
TEST_F(NewSession, DatabaseNameAndParameterLinesFromTheSettings) {
  struct Case {
    std::string settings;
    std::string name;
    std::vector<std::string> params;
  } cases[] = {
      // A closed port on loopback stands for a server that cannot be reached.
      {"[Database Setting]\nProtocol=3\nServer=127.0.0.1/1\nDataBase=/db/main.fdb\n",
       "127.0.0.1/1:/db/main.fdb",
       {"lc_ctype=WIN1251"}},
      {"[Database Setting]\nProtocol=2\nServer=srv\nDataBase=main\nCodePage=UTF8\n",
       "srv@main",
       {"lc_ctype=UTF8"}},
      {"[Database Setting]\nProtocol=1\nServer=srv\nDataBase=main\n", "\\\\srv\\main",
       {"lc_ctype=WIN1251"}},
      {"[Database Setting]\nProtocol=7\nServer=srv\nDataBase=main\n", "", {"lc_ctype=WIN1251"}},
      // Blank values add no line; values are taken as read.
      {"[Database Setting]\nDataBase=/x.fdb\nUserName=SYSDBA\nPassword=\"   \"\nRole=\n"
       "CodePage=WIN1251\n",
       "/x.fdb",
       {"user_name=SYSDBA", "lc_ctype=WIN1251"}},
      {"[Database Setting]\nDataBase=/x.fdb\nUserName=u\nPassword=\" p w \"\nRole=R1\n",
       "/x.fdb",
       {"user_name=u", "password= p w ", "sql_role_name=R1", "lc_ctype=WIN1251"}},
      // No settings file at all.
      {"", "Empty", {"lc_ctype=WIN1251"}},
  };
  for (const auto& c : cases) {
    // Both files are removed so that a case without settings really has none, and the log holds
    // only this case's lines.
    fs::remove(dir_ / "servanto.ini");
    fs::remove(dir_ / "servanto.log");
    if (!c.settings.empty()) WriteSettings(c.settings);
    webtest::Page page(port_, "", kChromeUA);
    TUniMainModule& m = Open(page);
    EXPECT_EQ(m.webdatabase.DatabaseName, c.name) << c.settings;
    EXPECT_EQ(m.webdatabase.DBParams, c.params) << c.settings;
    // The connection failed: its error and the database name are logged, the session lives.
    EXPECT_FALSE(m.webdatabase.Connected());
    auto log = Log();
    ASSERT_EQ(log.size(), 3u) << c.settings;
    EXPECT_EQ(log[1], "Load setting for the database " + c.name);
    EXPECT_NE(log[2], "Database Open");
    // The third line is the connection error. It ends with an escaped tab and the name that
    // failed.
    EXPECT_TRUE(log[2].ends_with("\\t" + c.name)) << log[2];
  }
}

// IPPort2=abc reads as 0, while the terminal colours are kept as text.
TEST_F(NewSession, PosSettingsAreRead) {
  WriteSettings(DemoSettings() +
                "[POS Setting]\nVlm_terminal_name=Kassa 2\nVlm_inetid=bar\nVlm_Printer1=Pre\n"
                "Vlm_Printer2=Final\nIDLang=3\nShowDialog=0\nPOS_IDDepot=2\nPaperWidth=1\n"
                "POSLumexVelmora=lumex\nIP1=127.0.0.1\nIPPort1=2000\nMarchant1=5\n"
                "IP2=127.0.0.2\nIPPort2=abc\nMarchant2=6\nPOSTerminalColor1=1,2\n"
                "POSTerminalColor2=3\nOldMenuStyle=1\n");
  webtest::Page page(port_, "", kIPhoneUA);
  TUniMainModule& m = Open(page);
  const TPOSSetting& s = *m.POSSetting;
  EXPECT_EQ(s.CurrentPOS, "Kassa 2");
  EXPECT_EQ(s.CurrentNetID, "bar");
  EXPECT_EQ(s.Printer1, "Pre");
  EXPECT_EQ(s.Printer2, "Final");
  // IDLang sets ReportLang, not the session's CurrentLang.
  EXPECT_EQ(s.ReportLang, 3);
  EXPECT_FALSE(s.ShowDialog);
  EXPECT_EQ(s.CurrrentDepot, 2);
  EXPECT_EQ(m.PaperWidth, 1);
  EXPECT_EQ(m.POSLumexVelmora, "lumex");
  EXPECT_EQ(s.IP1, "127.0.0.1");
  EXPECT_EQ(s.IPPort1, 2000);
  EXPECT_EQ(s.Marchant1, 5);
  EXPECT_EQ(s.IPPort2, 0);  // not a number
  EXPECT_EQ(m.POSTerminalColor1, "1,2");
  EXPECT_EQ(m.POSTerminalColor2, "3");
  EXPECT_TRUE(m.OldMenuStyle);
  // The terminal addresses reach the card-terminal client; merchants travel with each payment.
  EXPECT_EQ(m.PrivatBank->tcpip1(), "127.0.0.1");
  EXPECT_EQ(m.PrivatBank->ipport1(), 2000);
  EXPECT_EQ(m.PrivatBank->tcpip2(), "127.0.0.2");
  // isapply is true here but false with the demo settings alone, so some of these POS lines switch
  // it on.
  EXPECT_TRUE(m.isapply());
  EXPECT_EQ(m.ClientInfo(), "Browser Safary IP:127.0.0.1");
}

// Attachments of other connections to the demo database, as the engine counts them.
static int OtherAttachments(db::Database& probe) {
  // Counts user attachments other than the probe's own; the server's system attachments are left
  // out.
  return probe
      .QueryValue("select count(*) from mon$attachments where mon$system_flag = 0 and "
                  "mon$attachment_id <> current_connection")
      .AsInteger();
}

TEST_F(NewSession, EndOfSessionReleasesItsAttachment) {
  WriteSettings(DemoSettings());
  db::Database probe;
  probe.DatabaseName = fixtures::DemoDatabasePath();
  probe.DBParams = {"user_name=SYSDBA", "lc_ctype=UTF8"};
  probe.Open();
  // Counted before the page opens, so attachments that already exist cancel out.
  int before = OtherAttachments(probe);

  webtest::Page page(port_, "", kChromeUA);
  Open(page);
  EXPECT_EQ(OtherAttachments(probe), before + 1);

  auto session = app_.FindSession(page.sid);
  session->RequestEnd(web::EndReason::Terminate);
  // Join waits until the session has ended. After it the module is gone, and the connection count
  // drops back to its earlier value.
  session->Join();
  EXPECT_EQ(session->Module(), nullptr);
  EXPECT_EQ(OtherAttachments(probe), before);
}
