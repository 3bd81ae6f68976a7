#include "common/SignInThrottle.h"

#include <algorithm>

namespace {

// How soon a waiting attempt notices that its session ended.
constexpr std::chrono::milliseconds kCancelCheck{100};

}  // namespace

TSignInThrottle::ms TSignInThrottle::DelayFor(int failures, const Rule& rule) {
  if (failures < rule.freeFailures) return ms(0);
  ms delay = rule.firstDelay;
  for (int i = rule.freeFailures; i < failures && delay < rule.maxDelay; ++i) delay *= 2;
  return std::min(delay, rule.maxDelay);
}

TSignInThrottle& TSignInThrottle::Instance() {
  static TSignInThrottle throttle;
  return throttle;
}

void TSignInThrottle::SetRule(const Rule& rule) {
  std::lock_guard lk(mu_);
  rule_ = rule;
}

TSignInThrottle::Rule TSignInThrottle::GetRule() const {
  std::lock_guard lk(mu_);
  return rule_;
}

void TSignInThrottle::Sweep(Clock::time_point now) {
  // Addresses that stopped trying are dropped, so the table holds only the recent ones.
  if (now - lastSweep_ < std::chrono::minutes(1)) return;
  lastSweep_ = now;
  std::erase_if(entries_, [&](const auto& item) {
    const Entry& e = item.second;
    return !e.busy && e.waiting == 0 && (e.failures == 0 || now - e.last >= rule_.forgetAfter);
  });
}

std::unique_ptr<TSignInThrottle::Attempt> TSignInThrottle::Begin(
    const std::string& address, const std::function<bool()>& cancelled) {
  std::unique_lock lk(mu_);
  Sweep(Clock::now());
  // Nodes of the map stay where they are; only Sweep erases, and never a waited-on entry.
  Entry& e = entries_[address];
  ++e.waiting;
  while (e.busy) {
    if (cancelled()) {
      --e.waiting;
      return nullptr;
    }
    cv_.wait_for(lk, kCancelCheck);
  }
  --e.waiting;
  e.busy = true;
  // The wait counts from the moment the attempt has its turn, so attempts queued behind one
  // another each wait in full.
  const Clock::time_point start = Clock::now();
  if (e.failures > 0 && start - e.last >= rule_.forgetAfter) e.failures = 0;
  const ms delay = DelayFor(e.failures, rule_);
  const Clock::time_point due = start + delay;
  for (Clock::time_point now = start; now < due; now = Clock::now()) {
    if (cancelled()) {
      e.busy = false;
      cv_.notify_all();
      return nullptr;
    }
    cv_.wait_until(lk, std::min(due, now + kCancelCheck));
  }
  return std::unique_ptr<Attempt>(new Attempt(*this, address, delay, e.failures));
}

TSignInThrottle::Attempt::Attempt(TSignInThrottle& owner, std::string address, ms delay,
                                  int failures)
    : owner_(owner), address_(std::move(address)), delay_(delay), failures_(failures) {}

TSignInThrottle::Attempt::~Attempt() {
  if (!ended_) End(-1);
}

void TSignInThrottle::Attempt::Succeeded() {
  End(0);
}

void TSignInThrottle::Attempt::Failed() {
  End(failures_ + 1);
}

void TSignInThrottle::Attempt::End(int failures) {
  if (ended_) return;
  ended_ = true;
  {
    std::lock_guard lk(owner_.mu_);
    Entry& e = owner_.entries_[address_];
    if (failures >= 0) {
      e.failures = failures;
      e.last = Clock::now();
    }
    failures_ = e.failures;
    e.busy = false;
    if (e.failures == 0 && e.waiting == 0) owner_.entries_.erase(address_);
  }
  owner_.cv_.notify_all();
}
