#include "common/SignInThrottle.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

namespace {

using ms = std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

const auto kNever = [] { return false; };

TEST(SignInThrottle, DelayDoublesAfterFiveFailuresUpToItsCeiling) {
  const TSignInThrottle::Rule rule;  // the program's own
  struct Case {
    int failures;
    long long delay;
  } cases[] = {{0, 0},     {4, 0},     {5, 1000},  {6, 2000},  {7, 4000},  {8, 8000},
               {9, 16000}, {10, 30000}, {11, 30000}, {1000, 30000}};
  for (const Case& c : cases)
    EXPECT_EQ(TSignInThrottle::DelayFor(c.failures, rule).count(), c.delay) << c.failures;
}

// Fails `n` attempts of `address` in a row.
void Fail(TSignInThrottle& t, const std::string& address, int n) {
  for (int i = 0; i < n; ++i) t.Begin(address, kNever)->Failed();
}

TEST(SignInThrottle, AnAttemptWithoutVerdictLeavesTheCount) {
  TSignInThrottle t;
  t.SetRule({.freeFailures = 2, .firstDelay = ms(30), .maxDelay = ms(30)});
  Fail(t, "10.0.0.1", 1);
  t.Begin("10.0.0.1", kNever);  // dropped at once: the check itself failed
  auto a = t.Begin("10.0.0.1", kNever);
  EXPECT_EQ(a->Delay(), ms(0));
  a->Failed();
  EXPECT_EQ(a->Failures(), 2);
  EXPECT_EQ(t.Begin("10.0.0.1", kNever)->Delay(), ms(30));
}

TEST(SignInThrottle, FailuresOfAQuietAddressAreForgotten) {
  TSignInThrottle t;
  t.SetRule({.freeFailures = 1, .firstDelay = ms(20), .maxDelay = ms(20), .forgetAfter = ms(150)});
  Fail(t, "10.0.0.1", 2);
  std::this_thread::sleep_for(ms(200));
  auto a = t.Begin("10.0.0.1", kNever);
  EXPECT_EQ(a->Delay(), ms(0));
  a->Failed();
  EXPECT_EQ(a->Failures(), 1);
}

TEST(SignInThrottle, AnEndedSessionStopsWaitingAndFreesTheTurn) {
  TSignInThrottle t;
  t.SetRule({.freeFailures = 0, .firstDelay = ms(60000), .maxDelay = ms(60000)});
  std::atomic<bool> ended{false};
  // Waiting for its delay.
  auto waiting = std::async(std::launch::async, [&] {
    return t.Begin("10.0.0.1", [&] { return ended.load(); }) == nullptr;
  });
  std::this_thread::sleep_for(ms(50));
  ended = true;
  EXPECT_TRUE(waiting.get());

  // Waiting for the turn that another attempt holds.
  t.SetRule({.freeFailures = 1});
  auto holder = t.Begin("10.0.0.2", kNever);
  ended = false;
  auto queued = std::async(std::launch::async, [&] {
    return t.Begin("10.0.0.2", [&] { return ended.load(); }) == nullptr;
  });
  std::this_thread::sleep_for(ms(50));
  ended = true;
  EXPECT_TRUE(queued.get());
  holder.reset();
  // Neither left the address held.
  EXPECT_NE(t.Begin("10.0.0.1", kNever), nullptr);
  EXPECT_NE(t.Begin("10.0.0.2", kNever), nullptr);
}

}  // namespace
