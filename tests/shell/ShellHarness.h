#pragma once
// A real web application on loopback whose sessions carry the real session module, with a
// tiny login form that runs a test's job on the session's worker thread.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "WebTestSupport.h"
#include "common/SignInThrottle.h"
#include "platform/db/Database.h"
#include "platform/web/WebApplication.h"
#include "session/MainModule.h"

namespace shelltest {

using webtest::json;

// The settings file of the sessions started after it is written.
struct Settings {
  std::string database{};  // empty: the shared demo database
  std::string terminal = "kassa 1";
  int depot = 1;
  std::string appType = "velmora";
  // Further "POS Setting" keys as they are written ({"ShowDialog", "0"}).
  std::vector<std::pair<std::string, std::string>> extra = {};
};
void WriteSettings(const Settings& s);

// The text the log file gained since `offset` (its size when the test began).
size_t LogSize();
std::vector<std::string> LogMessagesSince(size_t offset);

// A direct connection for arranging data; each statement commits.
class Arrange {
 public:
  explicit Arrange(const std::string& database);
  void Sql(const std::string& sql, const std::vector<rtl::Variant>& values = {}) {
    db_.ExecSQL(sql, values);
  }

 private:
  db::Database db_;
};

// The application, shared by the tests of the binary.
unsigned short ServerPort();
web::WebApplication& App();

// The clock the sessions' timing rules read (rtl::SteadyNow: when a connection last answered,
// the spacing of attach attempts) stands still here and moves by the pace before each event the
// harness sends: by default a person's, so every tap meets its connection as a waiter's tap
// after a pause does. Tests of those rules set a shorter pace.
constexpr std::chrono::milliseconds DefaultPace() {
  return std::chrono::seconds(2);
}
void SetPace(std::chrono::milliseconds pace);
// Moves the clock on by the pace (the harness does before each event it sends).
void Paced();

// The sign-in rule the harness sets for the whole binary: the program's shape with waits of a
// few milliseconds.
TSignInThrottle::Rule FastSignInRule();

// One browser page; its session module is created with the settings written before. `from`
// gives it a loopback address of its own (127.0.0.2 ...) and extra page-request headers.
// Sessions may run their jobs from different threads at once.
class ShellSession {
 public:
  explicit ShellSession(const std::string& cookie = "", const webtest::From& from = {});
  ~ShellSession();

  // Runs `f` on the session's worker with its session module and returns what it returns
  // (a value made with {} when the session ended under it).
  template <class F>
  auto Run(F f) -> decltype(f(std::declval<TUniMainModule&>())) {
    using R = decltype(f(std::declval<TUniMainModule&>()));
    if constexpr (std::is_void_v<R>) {
      RunJob([&](TUniMainModule& m) { f(m); });
    } else {
      std::optional<R> out;
      RunJob([&](TUniMainModule& m) { out = f(m); });
      return out ? *out : R{};
    }
  }

  // Message boxes that reached the page since the last call, in order.
  std::vector<std::string> TakeMessages();

  webtest::Page page;

 private:
  void RunJob(const std::function<void(TUniMainModule&)>& job);
  size_t seenOps_ = 0;
};

}  // namespace shelltest
