// Password guessing: failed sign-ins counted per client address, the waits that follow, one
// attempt at a time per address, and the sign-in log lines. Each test plays clients of
// loopback addresses of its own, since the counts live as long as the process.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <thread>

#include "ShellHarness.h"

namespace shelltest {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

const std::string kWrong = "Пароль не вірний";

struct Attempt {
  int key = 0;  // the signed-in user's key; 0 when refused
  std::string message;
  milliseconds took{0};
};

Attempt SignIn(ShellSession& s, const std::string& password) {
  return s.Run([&](TUniMainModule& m) {
    Attempt a;
    const auto start = Clock::now();
    if (m.LoginCheck(password, a.message)) a.key = m.xf_UserName.FieldByName("IDKEY").AsInteger();
    a.took = std::chrono::duration_cast<milliseconds>(Clock::now() - start);
    return a;
  });
}

// The log's sign-in lines since `offset`.
std::vector<std::string> SignInLines(size_t offset) {
  std::vector<std::string> out;
  for (const std::string& line : LogMessagesSince(offset))
    if (line.starts_with("Вхід") || line.starts_with("Невдалий вхід")) out.push_back(line);
  return out;
}

std::string Wrong(const std::string& address, int inRow, int delayMs = 0) {
  std::string line = "Невдалий вхід: невірний пароль, адреса " + address +
                     ", невдалих спроб поспіль " + std::to_string(inRow);
  if (delayMs) line += ", відповідь затримано на " + std::to_string(delayMs) + " мс";
  return line;
}

class PasswordGuessing : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteSettings({});
    // The program's shape: five free failures, then 300, 600, 1200 ms.
    TSignInThrottle::Instance().SetRule(
        {.freeFailures = 5, .firstDelay = milliseconds(300), .maxDelay = milliseconds(1200)});
    log_ = LogSize();
  }
  void TearDown() override { TSignInThrottle::Instance().SetRule(FastSignInRule()); }

  size_t log_ = 0;
};

TEST_F(PasswordGuessing, SixthWrongGuessWaitsAndEachFurtherOneTwiceAsLongUpToTheCeiling) {
  const std::string address = "127.0.0.11";
  ShellSession s("", {.address = address});
  const int least[] = {0, 0, 0, 0, 0, 300, 600, 1200, 1200};
  std::vector<std::string> want;
  for (int i = 0; i < 9; ++i) {
    SCOPED_TRACE("guess " + std::to_string(i + 1));
    Attempt a = SignIn(s, "00" + std::to_string(i));
    EXPECT_EQ(a.key, 0);
    // The waiting attempt is answered as any wrong guess is.
    EXPECT_EQ(a.message, kWrong);
    EXPECT_GE(a.took.count(), least[i]);
    want.push_back(Wrong(address, i + 1, least[i]));
  }
  EXPECT_EQ(SignInLines(log_), want);
}

TEST_F(PasswordGuessing, ASecondSessionFromTheSameAddressDoesNotBypassTheWait) {
  const std::string address = "127.0.0.12";
  ShellSession first("", {.address = address});
  for (int i = 0; i < 5; ++i) SignIn(first, "nope");
  ShellSession second("", {.address = address});
  EXPECT_GE(SignIn(second, "nope").took.count(), 300);

  // Both at once: one at a time, the second waiting its own, longer turn after the first.
  const auto start = Clock::now();
  auto a = std::async(std::launch::async, [&] { return SignIn(first, "nope"); });
  auto b = std::async(std::launch::async, [&] { return SignIn(second, "nope"); });
  EXPECT_EQ(a.get().message, kWrong);
  EXPECT_EQ(b.get().message, kWrong);
  EXPECT_GE(Clock::now() - start, milliseconds(600 + 1200));
  EXPECT_EQ(SignInLines(log_).back(), Wrong(address, 8, 1200));
}

TEST_F(PasswordGuessing, AnotherAddressIsNotSlowedWhileOneWaits) {
  TSignInThrottle::Instance().SetRule(
      {.freeFailures = 5, .firstDelay = milliseconds(3000), .maxDelay = milliseconds(3000)});
  ShellSession guesser("", {.address = "127.0.0.13"});
  for (int i = 0; i < 5; ++i) SignIn(guesser, "nope");
  auto waiting = std::async(std::launch::async, [&] { return SignIn(guesser, "nope"); });
  std::this_thread::sleep_for(milliseconds(200));

  ShellSession waiter("", {.address = "127.0.0.14"});
  EXPECT_EQ(SignIn(waiter, "nope").message, kWrong);
  EXPECT_EQ(SignIn(waiter, "5551234").key, 2);
  // Both answered while the guesser's attempt still waits.
  EXPECT_EQ(waiting.wait_for(milliseconds(0)), std::future_status::timeout);
  EXPECT_EQ(waiting.get().message, kWrong);
  std::vector<std::string> lines = SignInLines(log_);
  EXPECT_NE(std::find(lines.begin(), lines.end(), Wrong("127.0.0.14", 1)), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Вхід: Олена Коваль, адреса 127.0.0.14"),
            lines.end());
}

TEST_F(PasswordGuessing, ASuccessStartsTheCountAfresh) {
  const std::string address = "127.0.0.15";
  ShellSession s("", {.address = address});
  for (int i = 0; i < 5; ++i) SignIn(s, "nope");
  // The right password waits its turn too, then signs in.
  Attempt in = SignIn(s, "adm9000");
  EXPECT_EQ(in.key, 1);
  EXPECT_GE(in.took.count(), 300);
  for (int i = 0; i < 6; ++i) SignIn(s, "nope");
  std::vector<std::string> lines = SignInLines(log_);
  ASSERT_EQ(lines.size(), 12u);
  EXPECT_EQ(lines[5], "Вхід: Адміністратор, адреса 127.0.0.15, відповідь затримано на 300 мс");
  // Five free failures again, and the sixth waits the first delay, not a doubled one.
  EXPECT_EQ(lines[6], Wrong(address, 1));
  EXPECT_EQ(lines[10], Wrong(address, 5));
  EXPECT_EQ(lines[11], Wrong(address, 6, 300));
}

TEST_F(PasswordGuessing, EverySignInIsLoggedWithAddressAndNameButNeverTheTypedText) {
  const std::string address = "127.0.0.16";
  ShellSession s("", {.address = address});
  struct Case {
    std::string typed, line;
  } cases[] = {
      {"xq-secret-71", Wrong(address, 1)},
      {"3333", "Невдалий вхід: користувач Ірина Шевчук заблокований, адреса 127.0.0.16, "
               "невдалих спроб поспіль 2"},
      {std::string(60, '7'), Wrong(address, 3)},  // longer than any stored password
      {" 9000 ", "Вхід: Адміністратор, адреса 127.0.0.16"},
  };
  for (const Case& c : cases) SignIn(s, c.typed);
  std::vector<std::string> want;
  for (const Case& c : cases) want.push_back(c.line);
  EXPECT_EQ(SignInLines(log_), want);
  for (const std::string& line : LogMessagesSince(log_))
    for (const char* typed : {"xq-secret", "7777777777"})
      EXPECT_EQ(line.find(typed), std::string::npos) << line;
  for (const std::string& line : SignInLines(log_))
    for (const char* typed : {"3333", "9000"}) EXPECT_EQ(line.find(typed), std::string::npos) << line;
}

TEST_F(PasswordGuessing, OnlyTheTrustedProxyNamesTheClient) {
  struct Case {
    std::string trusted, from, forwarded, address;
  } cases[] = {
      // The proxy's own entry is the last one; what the client wrote before it is not taken.
      {"127.0.0.1", "127.0.0.1", "6.6.6.6, 203.0.113.7", "203.0.113.7"},
      {"127.0.0.1", "127.0.0.1", "6.6.6.6, 7.7.7.7, 203.0.113.7", "203.0.113.7"},
      {"127.0.0.1", "127.0.0.1", "6.6.6.6, 7.7.7.7, 8.8.8.8, 203.0.113.7:5100", "203.0.113.7"},
      {"::ffff:127.0.0.17", "127.0.0.17", "2001:db8::5", "2001:db8::5"},
      // Anyone else's header is the client's own say.
      {"127.0.0.1", "127.0.0.18", "203.0.113.8", "127.0.0.18"},
      {"", "127.0.0.19", "203.0.113.9", "127.0.0.19"},
      // An entry with its port counts as its address, in the address's one spelling.
      {"127.0.0.1", "127.0.0.1", "6.6.6.6, 203.0.113.7:5100", "203.0.113.7"},
      {"127.0.0.1", "127.0.0.1", "[2001:0DB8:0:0::5]:443", "2001:db8::5"},
      {"127.0.0.1", "127.0.0.1", "[::ffff:203.0.113.7]", "203.0.113.7"},
      // A proxy line that is no address leaves the proxy's.
      {"127.0.0.20", "127.0.0.20", "unknown", "127.0.0.20"},
      {"127.0.0.20", "127.0.0.20", "203.0.113.7:", "127.0.0.20"},
      {"127.0.0.20", "127.0.0.20", "203.0.113.7:80:1", "127.0.0.20"},
      {"127.0.0.20", "127.0.0.20", "[2001:db8::5", "127.0.0.20"},
      {"127.0.0.20", "127.0.0.20", "[203.0.113.7]:80", "127.0.0.20"},
      {"127.0.0.21", "127.0.0.21", "", "127.0.0.21"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.trusted + " " + c.from + " " + c.forwarded);
    WriteSettings({.extra = {{"TrustedProxy", c.trusted}}});
    webtest::From from{.address = c.from};
    if (!c.forwarded.empty()) from.headers = {{"X-Forwarded-For", c.forwarded}};
    ShellSession s("", from);
    size_t log = LogSize();
    EXPECT_EQ(SignIn(s, "2222").key, 3);
    std::vector<std::string> lines = SignInLines(log);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].ends_with(", адреса " + c.address)) << lines[0];
  }
}

TEST_F(PasswordGuessing, ABlockedUsersRefusalCountsTowardTheWait) {
  const std::string address = "127.0.0.22";
  ShellSession s("", {.address = address});
  for (int i = 0; i < 5; ++i) EXPECT_EQ(SignIn(s, "3333").key, 0);  // Ірина Шевчук, blocked
  Attempt sixth = SignIn(s, "5551234");
  EXPECT_EQ(sixth.key, 2);
  EXPECT_GE(sixth.took.count(), 300);
  EXPECT_EQ(SignInLines(log_).back(),
            "Вхід: Олена Коваль, адреса 127.0.0.22, відповідь затримано на 300 мс");
}

TEST_F(PasswordGuessing, TheSpellingsOfOneAddressAreOneCounter) {
  WriteSettings({.extra = {{"TrustedProxy", "127.0.0.23"}}});
  struct Case {
    std::string address;
    std::vector<std::string> spellings;  // five failures, then the attempt that waits
  } cases[] = {
      {"198.51.100.7",
       {"198.51.100.7", "198.51.100.7:1000", "::ffff:198.51.100.7", "[::ffff:198.51.100.7]:443",
        "0:0:0:0:0:FFFF:C633:6407", "[::FFFF:198.51.100.7]"}},
      {"2001:db8::9",
       {"2001:db8::9", "[2001:db8::9]:80", "2001:0DB8:0000:0000:0000:0000:0000:0009",
        "[2001:db8:0:0::9]", "2001:db8:0::0:9", "[2001:DB8::9]:8080"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    size_t log = LogSize();
    for (const std::string& spelling : c.spellings) {
      ShellSession s("", {.address = "127.0.0.23", .headers = {{"X-Forwarded-For", spelling}}});
      SignIn(s, "nope");
    }
    std::vector<std::string> lines = SignInLines(log);
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], Wrong(c.address, 1));
    EXPECT_EQ(lines[5], Wrong(c.address, 6, 300));
  }
}

TEST_F(PasswordGuessing, AWaitingSignInEndsWithItsSessionAndIsNeverChecked) {
  // Every attempt waits a minute: longer than any case may take.
  TSignInThrottle::Instance().SetRule(
      {.freeFailures = 0, .firstDelay = milliseconds(60000), .maxDelay = milliseconds(60000)});
  web::WebApplication& app = App();
  const int savedTimeout = app.SessionTimeout;
  struct Restore {
    web::WebApplication& app;
    int timeout;
    ~Restore() {
      app.SessionTimeout = timeout;
      app.MaxUnestablishedPerAddress = 0;
    }
  } restore{app, savedTimeout};
  struct Case {
    const char* what;
    int sessionTimeout;
    std::function<void(ShellSession&, const std::string& address)> end;
  } cases[] = {
      // Only the page's last event counts: the wait for the turn does not keep it alive.
      {"time-out", 1500, [](ShellSession&, const std::string&) {}},
      {"end beacon", 600000,
       [](ShellSession& s, const std::string& address) {
         webtest::Http(ServerPort(), "POST", "/s/" + s.page.sid + "/end", "", {}, address);
       }},
      {"made room for a new page", 600000,
       [](ShellSession&, const std::string& address) {
         App().MaxUnestablishedPerAddress = 1;
         ShellSession next("", {.address = address});
       }},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string address = "127.0.0.3" + std::to_string(++n);
    app.SessionTimeout = c.sessionTimeout;
    app.MaxUnestablishedPerAddress = 0;
    size_t log = LogSize();
    ShellSession s("", {.address = address});
    // The right password: were the attempt checked after all, it would sign in.
    auto waiting = std::async(std::launch::async, [&] { return SignIn(s, "5551234"); });
    std::this_thread::sleep_for(milliseconds(300));  // in the throttle's wait by now
    c.end(s, address);
    bool ended = waiting.wait_for(std::chrono::seconds(15)) == std::future_status::ready;
    if (!ended) app.FindSession(s.page.sid)->RequestEnd(web::EndReason::Terminate);
    EXPECT_TRUE(ended) << "the sign-in still waits";
    EXPECT_EQ(waiting.get().key, 0);
    // The worker is gone, the attempt was not checked.
    bool gone = false;
    for (int i = 0; i < 500 && !gone; ++i) {
      auto session = app.FindSession(s.page.sid);
      gone = !session || !session->GetStanding().running;
      if (!gone) std::this_thread::sleep_for(milliseconds(20));
    }
    EXPECT_TRUE(gone);
    EXPECT_EQ(SignInLines(log), std::vector<std::string>{});
  }
}

TEST_F(PasswordGuessing, AWaiterAtTheGuessersAddressIsServedInTurnAndGivesThemNoFreeTries) {
  TSignInThrottle::Instance().SetRule(
      {.freeFailures = 5, .firstDelay = milliseconds(50), .maxDelay = milliseconds(100)});
  const std::string address = "127.0.0.24";
  constexpr int kGuessers = 4;
  std::vector<std::unique_ptr<ShellSession>> guessers;
  for (int i = 0; i < kGuessers; ++i)
    guessers.push_back(std::make_unique<ShellSession>("", webtest::From{.address = address}));
  for (int i = 0; i < 5; ++i) SignIn(*guessers[0], "nope");
  // The guessers go on guessing, each page as fast as it is answered.
  std::atomic<bool> stop{false};
  std::vector<std::future<void>> loops;
  for (auto& g : guessers)
    loops.push_back(std::async(std::launch::async, [&stop, &g] {
      while (!stop) SignIn(*g, "nope");
    }));
  while (TSignInThrottle::Instance().Waiting(address) < kGuessers - 1)
    std::this_thread::sleep_for(milliseconds(5));
  ShellSession waiter("", {.address = address});
  const size_t before = LogSize();
  Attempt in = SignIn(waiter, "5551234");
  EXPECT_EQ(in.key, 2);
  // Each guessing page has at most one attempt ahead of the waiter's (one more may have ended
  // while the waiter's tap was on its way).
  // The guessers' next attempts still wait: the waiter's success cleared only its own count.
  std::vector<std::string> lines;
  std::vector<std::string>::iterator success;
  for (int i = 0; i < 1000; ++i) {
    lines = SignInLines(before);
    success = std::find_if(lines.begin(), lines.end(),
                           [](const std::string& l) { return l.starts_with("Вхід"); });
    if (success != lines.end() && lines.end() - success > 3) break;
    std::this_thread::sleep_for(milliseconds(10));
  }
  stop = true;
  for (auto& l : loops) l.get();
  ASSERT_NE(success, lines.end());
  // Each guessing page has at most one attempt ahead of the waiter's (one more may have ended
  // while the waiter's tap was on its way).
  EXPECT_LE(success - lines.begin(), kGuessers + 1);
  for (auto line = success + 1; line != lines.end(); ++line)
    EXPECT_NE(line->find("відповідь затримано на 100 мс"), std::string::npos) << *line;
}

}  // namespace
}  // namespace shelltest
