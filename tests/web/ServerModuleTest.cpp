// The server host: settings, texts, folder log lines, formats, and the program itself.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "WebTestSupport.h"
#include "common/Ucommon.h"
#include "host/ServerModule.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/FormatSettings.h"

namespace fs = std::filesystem;

namespace {

class ServerModuleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The static counter keeps folders apart between tests in one process, and the pid keeps them
    // apart between test processes running at once.
    static std::atomic<int> n{0};
    dir = fs::temp_directory_path() /
          ("servanto-host-" + std::to_string(getpid()) + "-" + std::to_string(n++));
    fs::create_directories(dir);
    // Points the executable name into the fresh folder, so servanto.ini and servanto.log are read
    // and written beside it, as Ini and LogMessages expect; TearDown clears it before the folder
    // goes.
    SetExeFileNameForTesting((dir / "servanto").string());
  }
  void TearDown() override {
    SetExeFileNameForTesting("");
    fs::remove_all(dir);
  }
  void Ini(const std::string& text) { std::ofstream(dir / "servanto.ini") << text; }
  // Splits the log on CRLF and keeps only the text after the second tab of each line, so
  // "a\tb\tmsg\r\n" yields "msg"; every line is expected to carry at least two tabs.
  std::vector<std::string> LogMessages() {
    std::ifstream in(dir / "servanto.log", std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    std::vector<std::string> out;
    std::string all = ss.str();
    size_t pos = 0;
    while (pos < all.size()) {
      size_t end = all.find("\r\n", pos);
      std::string line = all.substr(pos, end - pos);
      size_t t1 = line.find('\t'), t2 = line.find('\t', t1 + 1);
      out.push_back(line.substr(t2 + 1));
      pos = end + 2;
    }
    return out;
  }
  fs::path dir;
};

TEST_F(ServerModuleTest, PortAndSessionTimeoutComeFromTheSettingsFile) {
  struct Case {
    const char* ini;  // nullptr: no settings file
    unsigned short port;
    int timeout;
  } cases[] = {
      {nullptr, 8077, 600000},
      {"[POS Setting]\nPort=8080\n", 8080, 600000},
      {"[POS Setting]\nPort=eighty\nSessionTimeout=12x\n", 8077, 600000},
      {"[POS Setting]\nPort=70000\nSessionTimeout=300000\n", 70000 & 0xFFFF, 300000},
      {"[Database Setting]\nPort=8080\n", 8077, 600000},
  };
  // Unparsable values fall back to 8077 and 600000, a Port under any section other than POS
  // Setting is ignored, and 70000 wraps to 70000 & 0xFFFF, which is 4464, when stored in the
  // unsigned short.
  for (auto& c : cases) {
    SCOPED_TRACE(c.ini ? c.ini : "no file");
    // Removing the file first stops one case's settings from leaking into the next; the nullptr
    // case then runs with no file at all.
    fs::remove(dir / "servanto.ini");
    if (c.ini) Ini(c.ini);
    web::WebApplication app;
    TUniServerModule module(app);
    EXPECT_EQ(app.Port, c.port);
    EXPECT_EQ(app.SessionTimeout, c.timeout);
  }
}

// Constructing the module alone writes these lines: four client subfolders, then the bare cgi base
// twice, which also becomes FrameworkFilesRoot.
TEST_F(ServerModuleTest, StartLogsTheSixClientFolders) {
  web::WebApplication app;
  TUniServerModule module(app);
  std::string base = dir.string() + "/cgi/";
  std::vector<std::string> expected = {base + "1579_ext/",
                                       base + "1579_touch/",
                                       base + "1579_unim/",
                                       base + "1579_uni/",
                                       base,
                                       base};
  EXPECT_EQ(LogMessages(), expected);
  EXPECT_EQ(app.FrameworkFilesRoot, base);
}

TEST_F(ServerModuleTest, TextsLocaleAndPageRules) {
  web::WebApplication app;
  TUniServerModule module(app);
  EXPECT_EQ(app.ExtLocale, "ukr");
  EXPECT_EQ(app.Title, "Velmora XE Servanto");
  EXPECT_EQ(app.ServerMessages.UnavailableErrMsg, "Сервер не доступний. Спробуйте пізніше");
  EXPECT_EQ(app.ServerMessages.TerminateMessage, "Веб сесія завершена");
  EXPECT_EQ(app.ServerMessages.InvalidSessionMessage, "Час очікування вичерпано. Сесія закрита.");
  EXPECT_EQ(app.ServerMessages.LoadingMessage, "Загрузка...");
  EXPECT_EQ(app.ConnectionFailureRecovery.ErrorMessage, "Помилка з`єднання");
  EXPECT_EQ(app.ConnectionFailureRecovery.RetryMessage, "Повторна спроба...");
  EXPECT_EQ(app.AjaxTimeout, 60000);
  EXPECT_EQ(app.ViewportContent, "width=device-width, initial-scale=1, maximum-scale=1");
  // The glyph rule must come before the list-group rule in the custom CSS.
  EXPECT_LT(app.CustomCSS.find(".custom64Glyph"), app.CustomCSS.find(".list-group"));
  EXPECT_NE(app.CustomCSS.find("background-color: #1985D0; color: #ffffff;"), std::string::npos);
}

TEST(ServerModuleUnit, ProcessWideFormats) {
  // Sets process-wide format defaults, so the date check below shows day before month with
  // slashes, per dd/MM/yyyy.
  ServerModuleUnitInit();
  const rtl::FormatSettings& fs = rtl::DefaultFormatSettings();
  EXPECT_EQ(fs.CurrencyFormat, 3);
  EXPECT_EQ(fs.DecimalSeparator, ".");
  EXPECT_EQ(fs.ThousandSeparator, " ");
  EXPECT_EQ(fs.DateSeparator, "/");
  EXPECT_EQ(fs.ShortDateFormat, "dd/MM/yyyy");
  EXPECT_EQ(fs.LongTimeFormat, "HH:mm:ss");
  EXPECT_EQ(fs.ShortTimeFormat, "HH:mm:ss");
  EXPECT_EQ(rtl::DateToStr(rtl::EncodeDate(2026, 3, 7)), "07/03/2026");
}

// The real program, copied beside its own settings file: it serves and ends cleanly.
TEST(ServerProgram, ServesThePageAndEndsCleanlyOnSignals) {
  // Each signal gets its own run in the same folder, which is why the copy overwrites the
  // executable left by the previous run.
  for (int sig : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(sig);
    fs::path dir = fs::temp_directory_path() / ("servanto-prog-" + std::to_string(getpid()));
    fs::create_directories(dir);
    fs::copy_file(SERVANTO_EXE, dir / "servanto", fs::copy_options::overwrite_existing);
    // Port=0 leaves the port choice to the program, and the test learns the real one from its
    // first stdout line.
    std::ofstream(dir / "servanto.ini") << "[POS Setting]\nPort=0\n";
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    pid_t pid = fork();
    // The child sends stdout into the pipe and runs the copied program; 127 marks a failed exec.
    if (pid == 0) {
      dup2(out[1], 1);
      close(out[0]);
      execl((dir / "servanto").c_str(), "servanto", nullptr);
      _exit(127);
    }
    // Closing the parent's write end lets read see end-of-file if the child dies before printing.
    close(out[1]);
    std::string line;
    char ch;
    while (read(out[0], &ch, 1) == 1 && ch != '\n') line += ch;
    unsigned port = 0;
    ASSERT_EQ(std::sscanf(line.c_str(), "Serving on port %u", &port), 1) << line;
    webtest::Reply page = webtest::Http(static_cast<unsigned short>(port), "GET", "/");
    EXPECT_EQ(page.status, 200);
    EXPECT_NE(page.body.find("<title>Velmora XE Servanto</title>"), std::string::npos);
    EXPECT_NE(page.body.find("Час очікування вичерпано. Сесія закрита."), std::string::npos);
    // Either signal must end the program with exit status 0, and the log's first line must still
    // name the ext folder.
    kill(pid, sig);
    int status = 0;
    waitpid(pid, &status, 0);
    close(out[0]);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::ifstream log(dir / "servanto.log");
    std::string first;
    std::getline(log, first);
    EXPECT_NE(first.find("/cgi/1579_ext/"), std::string::npos);
    fs::remove_all(dir);
  }
}

}  // namespace
