#include "common/SignInThrottle.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using ms = std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

const auto kNever = [] { return false; };

TEST(SignInThrottle, DelayDoublesAfterFiveFailuresUpToItsCeiling) {
  const TSignInThrottle::Rule rule;  // the program's own
  struct Case {
    int failures;
    long long delay;
  } cases[] = {{0, 0},     {4, 0},     {5, 1000},  {6, 2000},  {7, 4000},
               {8, 8000},  {9, 15000}, {10, 15000}, {1000, 15000}};
  for (const Case& c : cases)
    EXPECT_EQ(TSignInThrottle::DelayFor(c.failures, rule).count(), c.delay) << c.failures;
  // A waiter sharing the address with six guessing pages is served after their six queued
  // attempts and its own wait: within two minutes.
  EXPECT_LE(7 * TSignInThrottle::DelayFor(1000, rule), std::chrono::seconds(120));
}

// Fails `n` attempts of `address` in a row.
void Fail(TSignInThrottle& t, const std::string& address, int n) {
  for (int i = 0; i < n; ++i) t.Begin(address, "s", kNever)->Failed();
}

TEST(SignInThrottle, AnAttemptWithoutVerdictLeavesTheCount) {
  TSignInThrottle t;
  t.SetRule({.freeFailures = 2, .firstDelay = ms(30), .maxDelay = ms(30)});
  Fail(t, "10.0.0.1", 1);
  t.Begin("10.0.0.1", "s", kNever);  // dropped at once: the check itself failed
  auto a = t.Begin("10.0.0.1", "s", kNever);
  EXPECT_EQ(a->Delay(), ms(0));
  a->Failed();
  EXPECT_EQ(a->Failures(), 2);
  EXPECT_EQ(t.Begin("10.0.0.1", "s", kNever)->Delay(), ms(30));
}

TEST(SignInThrottle, FailuresOfAQuietAddressAreForgotten) {
  TSignInThrottle t;
  t.SetRule({.freeFailures = 1, .firstDelay = ms(20), .maxDelay = ms(20), .forgetAfter = ms(150)});
  Fail(t, "10.0.0.1", 2);
  std::this_thread::sleep_for(ms(200));
  auto a = t.Begin("10.0.0.1", "s", kNever);
  EXPECT_EQ(a->Delay(), ms(0));
  a->Failed();
  EXPECT_EQ(a->Failures(), 1);
}

// Gives up after `seconds`: a wait that the code under test never ends fails the test quickly
// instead of hanging it until ctest's time-out.
std::function<bool()> Within(int seconds) {
  const auto end = Clock::now() + std::chrono::seconds(seconds);
  return [end] { return Clock::now() >= end; };
}

// True when `f` is ready within a few seconds.
template <class F>
bool Ready(F& f) {
  return f.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
}

TEST(SignInThrottle, AnEndedSessionStopsWaitingAndFreesTheTurn) {
  TSignInThrottle t;
  t.SetRule({.freeFailures = 0, .firstDelay = ms(60000), .maxDelay = ms(60000)});
  std::atomic<bool> ended{false};
  const auto endedOrLate = [&, late = Within(10)] { return ended.load() || late(); };
  // Waiting for its delay.
  auto waiting = std::async(std::launch::async, [&] {
    return t.Begin("10.0.0.1", "a", endedOrLate) == nullptr;
  });
  std::this_thread::sleep_for(ms(50));
  ended = true;
  ASSERT_TRUE(Ready(waiting));
  EXPECT_TRUE(waiting.get());

  // Waiting for the turn that another attempt holds, with one more queued behind it.
  t.SetRule({.freeFailures = 1});
  auto holder = t.Begin("10.0.0.2", "a", kNever);
  ended = false;
  auto queued = std::async(std::launch::async, [&] {
    return t.Begin("10.0.0.2", "b", endedOrLate) == nullptr;
  });
  while (t.Waiting("10.0.0.2") < 1) std::this_thread::yield();
  auto behind = std::async(std::launch::async, [&] {
    return t.Begin("10.0.0.2", "c", Within(10)) != nullptr;
  });
  while (t.Waiting("10.0.0.2") < 2) std::this_thread::yield();
  ended = true;
  ASSERT_TRUE(Ready(queued));
  EXPECT_TRUE(queued.get());
  holder.reset();
  // The one behind the abandoned attempt has its turn: the abandoned one left its place.
  ASSERT_TRUE(Ready(behind));
  EXPECT_TRUE(behind.get());
  // Neither left the address held.
  EXPECT_NE(t.Begin("10.0.0.1", "a", Within(5)), nullptr);
  EXPECT_NE(t.Begin("10.0.0.2", "a", Within(5)), nullptr);
}

TEST(SignInThrottle, AttemptsOfAnAddressAreServedInTheOrderMade) {
  TSignInThrottle t;
  t.SetRule({.freeFailures = 100});
  auto holder = t.Begin("10.0.0.3", "h", kNever);
  constexpr int kWaiters = 10;
  std::mutex mu;
  std::vector<int> served;
  std::vector<std::future<void>> waiters;
  for (int i = 0; i < kWaiters; ++i) {
    waiters.push_back(std::async(std::launch::async, [&, i] {
      auto a = t.Begin("10.0.0.3", "w" + std::to_string(i), Within(10));
      std::lock_guard lk(mu);
      served.push_back(a ? i : -1);
    }));
    // Queued before the next one is made.
    while (t.Waiting("10.0.0.3") < static_cast<size_t>(i + 1)) std::this_thread::yield();
  }
  holder.reset();
  for (auto& w : waiters) ASSERT_TRUE(Ready(w));
  std::vector<int> want;
  for (int i = 0; i < kWaiters; ++i) want.push_back(i);
  EXPECT_EQ(served, want);
}

TEST(SignInThrottle, ASuccessClearsOnlyWhatItsOwnSessionCounted) {
  TSignInThrottle t;
  t.SetRule({.freeFailures = 3, .firstDelay = ms(1), .maxDelay = ms(1)});
  struct Case {
    const char* what;
    int guesser, waiter;  // failures each session counted before the waiter's success
    int left;             // the address's count after it
  } cases[] = {
      {"the guesser's failures stay", 4, 0, 4},
      {"the waiter's own go", 0, 2, 0},
      {"only the waiter's own go", 3, 2, 3},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string address = "10.0.1." + std::to_string(++n);
    for (int i = 0; i < c.guesser; ++i) t.Begin(address, "guesser", kNever)->Failed();
    for (int i = 0; i < c.waiter; ++i) t.Begin(address, "waiter", kNever)->Failed();
    auto in = t.Begin(address, "waiter", kNever);
    in->Succeeded();
    EXPECT_EQ(in->Failures(), c.left);
    // The guesser's next attempt waits as its own failures say, not as the waiter's success.
    auto next = t.Begin(address, "guesser", kNever);
    EXPECT_EQ(next->Delay(), TSignInThrottle::DelayFor(c.left, t.GetRule()));
  }
}

}  // namespace
