#include "common/Ucommon.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// Points the program's paths into a fresh folder for the duration of a test.
class ProgramInFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("servanto-paths-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    SetExeFileNameForTesting((dir_ / "servanto").string());
  }
  void TearDown() override {
    SetExeFileNameForTesting("");
    fs::remove_all(dir_);
  }
  fs::path dir_;
};

}  // namespace

TEST(ProgramPaths, DeriveFromTheProgramFile) {
  struct Case {
    std::string exe, folder, ini, log, cgi, touch, fdb;
  } cases[] = {
      {"/opt/pos/servanto", "/opt/pos/", "/opt/pos/servanto.ini", "/opt/pos/servanto.log",
       "/opt/pos/cgi/", "/opt/pos/cgi/1579_touch/", "/opt/pos/servanto.fdb"},
      // A dot in a folder name is not an extension.
      {"/opt/pos.v2/servanto", "/opt/pos.v2/", "/opt/pos.v2/servanto.ini",
       "/opt/pos.v2/servanto.log", "/opt/pos.v2/cgi/", "/opt/pos.v2/cgi/1579_touch/",
       "/opt/pos.v2/servanto.fdb"},
      {"/srv/app.bin", "/srv/", "/srv/app.ini", "/srv/app.log", "/srv/cgi/",
       "/srv/cgi/1579_touch/", "/srv/app.fdb"},
  };
  for (const auto& c : cases) {
    SetExeFileNameForTesting(c.exe);
    EXPECT_EQ(GetExeFileName(), c.exe);
    EXPECT_EQ(GetExeFolder(), c.folder);
    EXPECT_EQ(GetIniFileName(), c.ini);
    EXPECT_EQ(GetLogFileName(), c.log);
    EXPECT_EQ(GetFrameworkFolder(""), c.cgi);
    EXPECT_EQ(GetFrameworkFolder("touch"), c.touch);
    EXPECT_EQ(GetExeFileWithExt(".fdb"), c.fdb);
  }
  SetExeFileNameForTesting("");
}

TEST(ProgramPaths, FrameworkFolderUsesTheNameUnchanged) {
  SetExeFileNameForTesting("/p/servanto");
  EXPECT_EQ(GetFrameworkFolder("ext"), "/p/cgi/1579_ext/");
  EXPECT_EQ(GetFrameworkFolder(" Uni "), "/p/cgi/1579_ Uni /");
  SetExeFileNameForTesting("");
}

TEST(ProgramPaths, TheRealProgramIsThisTestBinary) {
  std::string exe = GetExeFileName();
  ASSERT_FALSE(exe.empty());
  EXPECT_TRUE(fs::exists(exe));
  // The test binary has no extension, so its settings file is its name with ".ini".
  EXPECT_EQ(GetIniFileName(), exe + ".ini");
  EXPECT_EQ(GetExeFolder(), fs::path(exe).parent_path().string() + "/");
}

TEST_F(ProgramInFolder, FirstLineCreatesTheLogAndLaterLinesAppend) {
  ASSERT_FALSE(fs::exists(dir_ / "servanto.log"));
  WriteLog("Database Open");
  ASSERT_TRUE(fs::exists(dir_ / "servanto.log"));
  WriteLog("Setting file " + (dir_ / "servanto.ini").string());
  std::string text = ReadAll(dir_ / "servanto.log");
  std::regex line(R"(\d\d/\d\d/\d{4}\t\d\d:\d\d:\d\d\t([^\r\n]*)\r\n)");
  std::vector<std::string> msgs;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), line); it != std::sregex_iterator();
       ++it)
    msgs.push_back((*it)[1]);
  ASSERT_EQ(msgs.size(), 2u) << text;
  EXPECT_EQ(msgs[0], "Database Open");
  EXPECT_EQ(msgs[1], "Setting file " + (dir_ / "servanto.ini").string());
}

TEST(LogText, ControlCharactersAndBrokenBytesShowAsEscapes) {
  struct Case {
    std::string text, shown;
  } cases[] = {
      {"Database Open", "Database Open"},
      {"Помилка з`єднання «Каса 1» ő", "Помилка з`єднання «Каса 1» ő"},
      {"a\r\nb\nc\td", "a\\r\\nb\\nc\\td"},
      {std::string("\0x\x1b[31m\x7f", 8), "\\x00x\\x1B[31m\\x7F"},
      // C1 controls and the Unicode line and paragraph separators break lines in some viewers.
      {"a\u0085b\u2028c\u2029d", "a\\xC2\\x85b\\xE2\\x80\\xA8c\\xE2\\x80\\xA9d"},
      // Bytes that are not UTF-8: a stray continuation, a cut sequence, an overlong form, a
      // surrogate.
      {"\x80 \xD0 \xC0\xAF \xED\xA0\x80", "\\x80 \\xD0 \\xC0\\xAF \\xED\\xA0\\x80"},
      {"C:\\pos\\n", "C:\\pos\\n"},  // a backslash stays as it is
  };
  for (const Case& c : cases) EXPECT_EQ(EscapeLogText(c.text), c.shown) << c.text;
}

TEST(LogText, ClientValuesAreCutTo200Characters) {
  EXPECT_EQ(LogValue(""), "");
  EXPECT_EQ(LogValue(std::string(200, 'x')), std::string(200, 'x'));
  EXPECT_EQ(LogValue(std::string(8000, 'x')), std::string(200, 'x') + "…");
  // Characters, not bytes: a Cyrillic letter is never split.
  std::string cyr;
  for (int i = 0; i < 201; ++i) cyr += "ж";
  EXPECT_EQ(LogValue(cyr), cyr.substr(0, 400) + "…");
  // Bytes that are not UTF-8 count one each.
  EXPECT_EQ(LogValue(std::string(300, '\xFF')), std::string(200, '\xFF') + "…");
}

TEST_F(ProgramInFolder, EveryCallIsOneLineWhateverTheMessageHolds) {
  // A message that carries a whole forged line of its own.
  const std::string forged = "x\n01/01/2030\t12:00:00\tFORGED admin signed in\r\n";
  WriteLog(forged);
  EXPECT_TRUE(AppendLogLine("head", "a\r\nb"));
  std::string text = ReadAll(dir_ / "servanto.log");
  std::regex line(R"(\d\d/\d\d/\d{4}\t\d\d:\d\d:\d\d\t(.*)\r\nhead\t(.*)\r\n)");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(text, m, line)) << text;
  EXPECT_EQ(m[1], "x\\n01/01/2030\\t12:00:00\\tFORGED admin signed in\\r\\n");
  EXPECT_EQ(m[2], "a\\r\\nb");
}

TEST_F(ProgramInFolder, LogFailuresAreSilent) {
  // A log path that is a folder cannot be opened for writing.
  fs::create_directories(dir_ / "servanto.log");
  EXPECT_NO_THROW(WriteLog("lost"));
  EXPECT_FALSE(AppendLogLine("head", "lost"));
  // A folder that does not exist.
  SetExeFileNameForTesting((dir_ / "missing" / "servanto").string());
  EXPECT_NO_THROW(WriteLog("lost"));
  EXPECT_FALSE(fs::exists(dir_ / "missing"));
}

TEST_F(ProgramInFolder, ReadOnlyLogStaysUnchanged) {
  fs::path log = dir_ / "servanto.log";
  WriteLog("before");
  std::string before = ReadAll(log);
  chmod(log.c_str(), 0444);
  chmod(dir_.c_str(), 0755);
  auto attempt = [] {
    WriteLog("after");
    return !AppendLogLine("head", "after");
  };
  if (geteuid() == 0) {
    // Root writes through file modes, so the write is tried as an ordinary user.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
      _exit(attempt() ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  } else {
    EXPECT_TRUE(attempt());
  }
  EXPECT_EQ(ReadAll(log), before);
}

TEST_F(ProgramInFolder, ConcurrentWritersLoseNoLine) {
  constexpr int kThreads = 8, kLines = 1000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < kLines; ++i)
        WriteLog("writer " + std::to_string(t) + " line " + std::to_string(i) + " " +
                 std::string(40, char('a' + t)));
    });
  for (auto& th : threads) th.join();

  std::string text = ReadAll(dir_ / "servanto.log");
  std::regex line(R"(^\d\d/\d\d/\d{4}\t\d\d:\d\d:\d\d\twriter (\d) line (\d+) ([a-h]{40})$)");
  std::set<std::pair<int, int>> seen;
  std::istringstream in(text);
  std::string l;
  int count = 0;
  while (std::getline(in, l)) {
    ASSERT_FALSE(l.empty());
    ASSERT_EQ(l.back(), '\r');
    l.pop_back();
    std::smatch m;
    ASSERT_TRUE(std::regex_match(l, m, line)) << l;
    int t = std::stoi(m[1]);
    EXPECT_EQ(m[3].str(), std::string(40, char('a' + t)));
    seen.insert({t, std::stoi(m[2])});
    ++count;
  }
  EXPECT_EQ(count, kThreads * kLines);
  EXPECT_EQ(seen.size(), size_t(kThreads * kLines));
}
