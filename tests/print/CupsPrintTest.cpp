// The pre-bill through a real CUPS server: a cupsd of the test's own on loopback whose queue
// hands every job to a backend that copies it, its type, options and copies into a folder.
#include <arpa/inet.h>
#include <cups/cups.h>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "PrintSession.h"
#include "platform/report/Printing.h"
#include "platform/report/Template.h"

namespace print_test {
namespace {

using report_test::ReadFile;
using report_test::WriteFile;
using ::testing::HasSubstr;

constexpr const char* kCupsd = "/usr/sbin/cupsd";

constexpr const char* kCaptureBackend = R"(#!/bin/sh
if [ $# -eq 0 ]; then
  echo 'direct capture "Unknown" "Job capture"'
  exit 0
fi
dir=${DEVICE_URI#capture:}
if [ -n "$6" ]; then cp "$6" "$dir/job-$1.data"; else cat > "$dir/job-$1.data"; fi
printf '%s\n' "$CONTENT_TYPE" > "$dir/job-$1.type"
printf '%s\n' "$5" > "$dir/job-$1.options"
printf '%s\n' "$4" > "$dir/job-$1.copies"
touch "$dir/job-$1.done"
exit 0
)";

int FreeLoopbackPort() {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  close(s);
  return ntohs(a.sin_port);
}

bool Accepts(int port) {
  const int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  close(s);
  return ok;
}

std::string Trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

// cupsd in the foreground as a child process, with its own configuration, spool and backend
// folders under a temporary folder.
class CupsServer {
 public:
  CupsServer() : port_(FreeLoopbackPort()) {
    const fs::path root = dir_.Path();
    for (const char* d : {"etc", "bin/backend", "spool", "state", "cache", "tmp", "log"})
      fs::create_directories(root / d);
    for (const char* d : {"daemon", "filter", "cgi-bin", "notifier", "monitor", "driver"})
      if (fs::exists(fs::path("/usr/lib/cups") / d))
        fs::create_directory_symlink(fs::path("/usr/lib/cups") / d, root / "bin" / d);
    WriteFile(root / "bin/backend/capture", kCaptureBackend);
    // Owner-only permissions make cupsd run the backend as root, so it may write anywhere.
    chmod((root / "bin/backend/capture").c_str(), 0700);
    fs::create_directories(Captured());
    chmod(Captured().c_str(), 0777);
    WriteFile(root / "etc/cupsd.conf",
              "Listen 127.0.0.1:" + std::to_string(port_) +
                  "\nBrowsing No\nDefaultAuthType None\nWebInterface No\n"
                  "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                  "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n"
                  "</Policy>\n");
    std::string files;
    const std::string r = root.string();
    for (const auto& [key, dir] : {std::pair{"ServerRoot", "/etc"},
                                   {"ServerBin", "/bin"},
                                   {"RequestRoot", "/spool"},
                                   {"StateDir", "/state"},
                                   {"CacheDir", "/cache"},
                                   {"TempDir", "/tmp"},
                                   {"ErrorLog", "/log/error_log"},
                                   {"AccessLog", "/log/access_log"},
                                   {"PageLog", "/log/page_log"},
                                   {"Printcap", "/printcap"},
                                   {"ServerKeychain", "/ssl"}})
      files += std::string(key) + " " + r + dir + "\n";
    WriteFile(root / "etc/cups-files.conf",
              files + "FileDevice Yes\nSystemGroup root\nSandboxing Relaxed\n");
  }

  ~CupsServer() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    for (int i = 0; i < 100 && waitpid(pid_, nullptr, WNOHANG) == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (waitpid(pid_, nullptr, WNOHANG) == 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  ::testing::AssertionResult Start() {
    if (access(kCupsd, X_OK) != 0)
      return ::testing::AssertionFailure() << kCupsd << " is missing (package cups)";
    const std::string conf = (dir_.Path() / "etc/cupsd.conf").string();
    const std::string files = (dir_.Path() / "etc/cups-files.conf").string();
    const std::string out = (dir_.Path() / "log/cupsd.out").string();
    pid_ = fork();
    if (pid_ == 0) {
      const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(fd, 1);
      dup2(fd, 2);
      execl(kCupsd, "cupsd", "-f", "-c", conf.c_str(), "-s", files.c_str(), nullptr);
      _exit(127);
    }
    for (int i = 0; i < 300; ++i) {
      if (Accepts(port_)) return ::testing::AssertionSuccess();
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        return ::testing::AssertionFailure() << "cupsd ended: " << Log();
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return ::testing::AssertionFailure() << "cupsd does not listen: " << Log();
  }

  void AddCaptureQueue(const std::string& name) {
    report_test::RunCommand("lpadmin -h " + Address() + " -p '" + name +
                            "' -v capture:" + Captured().string() + " -E 2>&1");
  }
  std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }
  fs::path Captured() const { return dir_.Path() / "captured"; }
  std::string Log() const {
    return ReadFile(dir_.Path() / "log/cupsd.out") + ReadFile(dir_.Path() / "log/error_log");
  }
  // The first job captured (its path without extension), waited for up to 30 s.
  std::string WaitForJob() const {
    for (int i = 0; i < 600; ++i) {
      for (const auto& e : fs::directory_iterator(Captured())) {
        const std::string name = e.path().filename();
        if (name.size() > 5 && name.compare(name.size() - 5, 5, ".done") == 0)
          return (Captured() / name.substr(0, name.size() - 5)).string();
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return {};
  }

 private:
  report_test::TempFolder dir_;
  int port_;
  pid_t pid_ = -1;
};

class CupsPrintTest : public PrintTest {
 protected:
  void SetUp() override {
    PrintTest::SetUp();
    ASSERT_TRUE(server_.Start());
    server_.AddCaptureQueue("Cash_desk");
    // libcups keeps its server per thread; the jobs run on this one.
    cupsSetServer(server_.Address().c_str());
    report::SetPrintBackend(std::make_shared<report::CupsBackend>());
  }
  void TearDown() override {
    cupsSetServer(nullptr);
    PrintTest::TearDown();
  }
  CupsServer server_;
};

TEST_F(CupsPrintTest, PreBillReachesThePrinterQueueAsOneReceiptPage) {
  TestSession s(database_);
  s.PaperWidth = 1;
  s.POSSetting->Printer1 = "Cash_desk";
  s.OpenBill(5001);

  s.printing->PrintReport(PrintPreBill, 0);

  const std::string job = server_.WaitForJob();
  ASSERT_FALSE(job.empty()) << server_.Log();
  EXPECT_EQ(Trimmed(ReadFile(job + ".type")), "application/pdf");
  EXPECT_EQ(Trimmed(ReadFile(job + ".copies")), "1");
  const auto size = report_test::PdfPageSize(report_test::PdfFileInfo(job + ".data"));
  EXPECT_NEAR(size.width, 80, 0.1);
  const std::string options = ReadFile(job + ".options");
  EXPECT_THAT(options, HasSubstr("media=Custom.80x"));
  // The media height is the page's, in mm with at most one decimal.
  const size_t at = options.find("media=Custom.80x");
  ASSERT_NE(at, std::string::npos);
  EXPECT_NEAR(std::stod(options.substr(at + 16)), size.height, 0.06);
  EXPECT_THAT(Squeeze(report_test::PdfFileText(job + ".data")), Shows("Капучино"));
  EXPECT_EQ(QueryText(database_, "select xf_print1 from invoice03 where idkey = 5001"), "1");
}

TEST_F(CupsPrintTest, PrinterUnknownToCupsReachesTheCallerAndTheBillStaysClaimed) {
  TestSession s(database_);
  s.POSSetting->Printer1 = "No_such_printer";
  s.OpenBill(5001);
  try {
    s.printing->PrintReport(PrintPreBill, 0);
    FAIL() << "no error for a printer CUPS does not know";
  } catch (const report::ReportError& e) {
    EXPECT_THAT(e.what(), HasSubstr("No_such_printer"));
  }
  EXPECT_TRUE(ClaimedElsewhere(database_, 5001));
  EXPECT_EQ(QueryText(database_, "select xf_print1 from invoice03 where idkey = 5001"), "0");
}

}  // namespace
}  // namespace print_test
