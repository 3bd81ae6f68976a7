/*
 * Starts one web application on loopback for the whole test binary, with a login form whose "run"
 * button runs a test's job on the session's worker thread. RunJob files a Pending record under the
 * page's session id, moves the held clock on by the pace and clicks "run". The click handler finds
 * the record by the current session's id, runs the job with the session module and marks it done
 * under jobMu, which wakes the test thread. RunJob then waits for the page's idle op so the job's
 * ops are on the page. The log helpers read the log file from a byte offset, and WriteSettings
 * rewrites the settings file that later sessions read.
 */
#include "ShellHarness.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "DemoDb.h"
#include "common/Ucommon.h"
#include "platform/rtl/SteadyClock.h"
#include "platform/web/Controls.h"

namespace shelltest {
namespace {

// One job handed from a test thread to a session's worker; job points at RunJob's argument, which
// outlives it because RunJob returns only after done is set.
struct Pending {
  const std::function<void(TUniMainModule&)>* job = nullptr;
  bool done = false;
  std::string error;
};

// jobMu guards the map and each done flag; jobCv wakes RunJob when a flag is set.
std::mutex jobMu;
std::condition_variable jobCv;
// The job each session is to run, by session id: sessions may run theirs at the same time.
std::map<std::string, Pending*> pending;

// Runs on the session's worker; a click with no job filed for this session does nothing.
void RunPending() {
  Pending* p;
  {
    std::lock_guard lk(jobMu);
    auto it = pending.find(web::UniSession().Id());
    if (it == pending.end()) return;
    p = it->second;
  }
  // The destructor sets done however the job leaves, even by unwinding, so the waiting test thread
  // is always released.
  struct Done {
    Pending* p;
    ~Done() {
      std::lock_guard lk(jobMu);
      p->done = true;
      jobCv.notify_all();
    }
  } done{p};
  // Only std::exception-derived throws are recorded for RunJob to report; any other throw goes on
  // out of the handler.
  try {
    (*p->job)(UniMainModule());
  } catch (const std::exception& e) {
    p->error = e.what();
  }
  // The session ending under the job goes on out of the handler, as it does in the program.
}

class THarness : public web::TUnimForm {
 public:
  THarness() {
    Name = "Harness";
    auto* run = new web::TUnimButton(this);
    run->Name = "run";
    run->OnClick = [](web::TObject*) { RunPending(); };
  }
};

web::WebApplication* app = nullptr;
unsigned short port = 0;
// Atomic because test threads may run jobs, and so call Paced, at the same time as SetPace.
std::atomic<std::chrono::milliseconds::rep> pace{DefaultPace().count()};

class ShellEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    SetExeFileNameForTesting(fixtures::TempPath("servanto"));
    WriteSettings({});
    // Every session here comes from loopback: the suites' wrong passwords must not make the
    // ones after them wait for seconds. Tests of the waits set their own rule.
    TSignInThrottle::Instance().SetRule(FastSignInRule());
    rtl::HoldSteadyClock();
    app = new web::WebApplication;
    app->BindAddress = "127.0.0.1";
    // Port 0 leaves the choice to the system; Start returns the real port, which ShellSession and
    // ServerPort use.
    app->Port = 0;
    app->PollHold = std::chrono::milliseconds(300);
    app->RegisterSessionModule([](web::Session& s) -> std::unique_ptr<web::SessionModule> {
      return std::make_unique<TUniMainModule>(s);
    });
    // Every new session opens on THarness, whose "show" op ShellSession's constructor waits for.
    app->RegisterLoginForm<THarness>();
    port = app->Start();
  }
  void TearDown() override {
    app->Stop();
    delete app;
    app = nullptr;
  }
};

// Registered during static initialisation, so gtest runs SetUp before the first test and TearDown
// after the last.
[[maybe_unused]] ::testing::Environment* const env =
    ::testing::AddGlobalTestEnvironment(new ShellEnvironment);

}  // namespace

// Truncates the file each time; the extra keys are written last, so they land in the "POS Setting"
// section.
void WriteSettings(const Settings& s) {
  std::ofstream f(GetIniFileName(), std::ios::trunc);
  f << "[Database Setting]\nProtocol=0\nDataBase="
    << (s.database.empty() ? fixtures::DemoDatabasePath() : s.database)
    << "\nCodePage=UTF8\nUserName=SYSDBA\n\n[POS Setting]\nVlm_terminal_name=" << s.terminal
    << "\nPOS_IDDepot=" << s.depot << "\nPOSLumexVelmora=" << s.appType << "\n";
  for (const auto& [key, value] : s.extra) f << key << "=" << value << "\n";
}

// A missing log counts as size 0, so LogMessagesSince(0) later reads the whole file.
size_t LogSize() {
  std::error_code ec;
  auto n = std::filesystem::file_size(GetLogFileName(), ec);
  return ec ? 0 : static_cast<size_t>(n);
}

// Splits on CRLF and strips the date and time fields: "d\tt\tВхід: X" gives "Вхід: X"; a line with
// fewer than two tabs is kept whole. An offset past the end gives no lines.
std::vector<std::string> LogMessagesSince(size_t offset) {
  std::ifstream f(GetLogFileName(), std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  std::string text = ss.str();
  text = offset < text.size() ? text.substr(offset) : "";
  std::vector<std::string> out;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find("\r\n", pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    // date TAB time TAB message
    size_t t1 = line.find('\t');
    size_t t2 = t1 == std::string::npos ? t1 : line.find('\t', t1 + 1);
    out.push_back(t2 == std::string::npos ? line : line.substr(t2 + 1));
    // A final CRLF moves pos exactly to the end, so no empty last line is added.
    pos = end + 2;
  }
  return out;
}

Arrange::Arrange(const std::string& database) {
  db_.DatabaseName = database;
  db_.DBParams = {"user_name=SYSDBA", "lc_ctype=UTF8"};
  db_.Open();
}

unsigned short ServerPort() {
  return port;
}

web::WebApplication& App() {
  return *app;
}

void SetPace(std::chrono::milliseconds p) {
  pace = p.count();
}

void Paced() {
  rtl::AdvanceSteadyClock(std::chrono::milliseconds(pace.load()));
}

// Five free failures, then waits of 1, 2 and 4 ms.
TSignInThrottle::Rule FastSignInRule() {
  return {.freeFailures = 5,
          .firstDelay = std::chrono::milliseconds(1),
          .maxDelay = std::chrono::milliseconds(4)};
}

ShellSession::ShellSession(const std::string& cookie, const webtest::From& from)
    : page(port, cookie, "", from) {
  // seenOps_ skips the ops of the opening page, so TakeMessages reports only what later jobs
  // caused.
  EXPECT_FALSE(page.WaitOp("show").is_null()) << "the harness form did not show";
  seenOps_ = page.ops.size();
}

ShellSession::~ShellSession() {
  // End the session now rather than at its time-out, so its database attachment goes too.
  if (app) {
    // app is null after the environment's TearDown, when the server is already gone.
    if (auto s = app->FindSession(page.sid)) s->RequestEnd(web::EndReason::Terminate);
  }
}

// The map entry must exist before the click reaches the worker. Aborting after 120 s, rather than
// returning, keeps a worker that may still hold &p from writing to a dead stack frame.
void ShellSession::RunJob(const std::function<void(TUniMainModule&)>& job) {
  Pending p;
  p.job = &job;
  {
    std::lock_guard lk(jobMu);
    pending[page.sid] = &p;
  }
  Paced();
  page.Click("run");
  {
    std::unique_lock lk(jobMu);
    if (!jobCv.wait_for(lk, std::chrono::seconds(120), [&] { return p.done; })) std::abort();
    pending.erase(page.sid);
  }
  if (!p.error.empty()) ADD_FAILURE() << "the job raised: " << p.error;
  // Waiting for an idle op whose upto reaches the current sequence makes the job's message boxes
  // visible to TakeMessages.
  long long upto = page.seq;
  page.WaitFor([&](const json& op) { return op["op"] == "idle" && op["upto"] >= upto; });
}

std::vector<std::string> ShellSession::TakeMessages() {
  std::vector<std::string> out;
  for (; seenOps_ < page.ops.size(); ++seenOps_) {
    const json& op = page.ops[seenOps_];
    if (op["op"] == "msg") out.push_back(op["text"].get<std::string>());
  }
  return out;
}

}  // namespace shelltest
