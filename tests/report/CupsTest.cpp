// Printing through a real CUPS server: a cupsd of the test's own on loopback, with its own
// configuration folder and a queue whose backend copies every job into a folder.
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
#include <thread>

#include "ReportFixture.h"
#include "platform/report/Printing.h"
#include "platform/report/Report.h"

namespace {

namespace fs = std::filesystem;
using report_test::ReadFile;
using report_test::TempFolder;
using report_test::WriteFile;
using ::testing::HasSubstr;

constexpr const char* kCupsd = "/usr/sbin/cupsd";

// Copies the job to the folder of its device URI: the document, its type, the options and
// the copies; "job-N.done" is written last.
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

class CupsServer {
 public:
  CupsServer() : port_(FreeLoopbackPort()) {
    const fs::path root = dir_.Path();
    for (const char* d :
         {"etc", "etc/ppd", "bin", "bin/backend", "spool", "state", "cache", "tmp", "log"})
      fs::create_directories(root / d);
    // The server's programs are the installed ones, except the backend folder.
    for (const char* d : {"daemon", "filter", "cgi-bin", "notifier", "monitor", "driver"})
      if (fs::exists(fs::path("/usr/lib/cups") / d))
        fs::create_directory_symlink(fs::path("/usr/lib/cups") / d, root / "bin" / d);
    WriteFile(root / "bin/backend/capture", kCaptureBackend);
    // Owner-only permissions make cupsd run the backend as root, so it may write anywhere.
    chmod((root / "bin/backend/capture").c_str(), 0700);
    fs::create_directories(Captured());
    chmod(Captured().c_str(), 0777);

    WriteFile(root / "etc/cupsd.conf",
              "LogLevel debug\n"
              "Listen 127.0.0.1:" +
                  std::to_string(port_) +
                  "\n"
                  "Browsing No\n"
                  "DefaultAuthType None\n"
                  "WebInterface No\n"
                  "PreserveJobHistory Yes\n"
                  "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                  "<Policy default>\n  <Limit All>\n    Order deny,allow\n"
                  "  </Limit>\n</Policy>\n");
    const std::string r = root.string();
    WriteFile(root / "etc/cups-files.conf", "ServerRoot " + r +
                                                "/etc\n"
                                                "ServerBin " +
                                                r +
                                                "/bin\n"
                                                "RequestRoot " +
                                                r +
                                                "/spool\n"
                                                "StateDir " +
                                                r +
                                                "/state\n"
                                                "CacheDir " +
                                                r +
                                                "/cache\n"
                                                "TempDir " +
                                                r +
                                                "/tmp\n"
                                                "ErrorLog " +
                                                r +
                                                "/log/error_log\n"
                                                "AccessLog " +
                                                r +
                                                "/log/access_log\n"
                                                "PageLog " +
                                                r +
                                                "/log/page_log\n"
                                                "Printcap " +
                                                r +
                                                "/printcap\n"
                                                "ServerKeychain " +
                                                r +
                                                "/ssl\n"
                                                "FileDevice Yes\n"
                                                "SystemGroup root\n"
                                                "Sandboxing Relaxed\n");
  }

  ~CupsServer() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      for (int i = 0; i < 100 && waitpid(pid_, nullptr, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      if (waitpid(pid_, nullptr, WNOHANG) == 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
      }
    }
  }

  // Starts cupsd in the foreground as a child process and waits until it listens.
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

  // The first job captured, waited for up to 30 s.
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
  TempFolder dir_;
  int port_;
  pid_t pid_ = -1;
};

std::string Trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

class CupsPrintTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.Start());
    server_.AddCaptureQueue("Kitchen_1");
    // libcups keeps its server per thread; the back end reads it for each job.
    cupsSetServer(server_.Address().c_str());
  }
  void TearDown() override { cupsSetServer(nullptr); }

  CupsServer server_;
};

TEST_F(CupsPrintTest, APdfJobReachesTheQueueWithItsFormatMediaAndOneCopy) {
  report::Report r;
  r.SetPrinterName("Kitchen_1");
  r.LoadFromText(R"(<report width="80"><band>
    <text align="center" bold="yes">Замовлення</text>
    <text>Борщ український x 2</text>
  </band></report>)",
                 "POSService.fr3");
  ASSERT_TRUE(r.PrepareReport()) << r.PrepareError();
  report::CupsBackend backend;
  r.Print(backend);

  const std::string job = server_.WaitForJob();
  ASSERT_FALSE(job.empty()) << server_.Log();
  const std::string data = ReadFile(job + ".data");
  ASSERT_EQ(data.substr(0, 5), "%PDF-");
  EXPECT_THAT(report_test::PdfFileText(job + ".data"), HasSubstr("Борщ український x 2"));
  EXPECT_EQ(Trimmed(ReadFile(job + ".type")), "application/pdf");
  EXPECT_EQ(Trimmed(ReadFile(job + ".copies")), "1");
  const auto size = report_test::PdfPageSize(report_test::PdfFileInfo(job + ".data"));
  EXPECT_NEAR(size.width, 80, 0.1);
  char media[64];
  std::snprintf(media, sizeof media, "media=Custom.80x%.1fmm", r.PageHeight());
  std::string want = media;
  if (want.size() > 4 && want.compare(want.size() - 4, 4, ".0mm") == 0)
    want.replace(want.size() - 4, 4, "mm");
  EXPECT_THAT(ReadFile(job + ".options"), HasSubstr(want));
}

TEST_F(CupsPrintTest, SubmitFailuresReachTheCaller) {
  report::Report r;
  r.LoadFromText("<report><band><text>x</text></band></report>", "Sale.fr3");
  ASSERT_TRUE(r.PrepareReport());
  report::CupsBackend backend;

  r.SetPrinterName("NoSuchPrinter");
  try {
    r.Print(backend);
    FAIL() << "no error for a missing printer";
  } catch (const report::ReportError& e) {
    EXPECT_THAT(e.what(), HasSubstr("NoSuchPrinter"));
  }

  // A server that does not answer at all.
  cupsSetServer(("127.0.0.1:" + std::to_string(FreeLoopbackPort())).c_str());
  r.SetPrinterName("Kitchen_1");
  EXPECT_THROW(r.Print(backend), report::ReportError);
}

}  // namespace
