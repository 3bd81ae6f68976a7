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

size_t TSignInThrottle::Waiting(const std::string& address) const {
  std::lock_guard lk(mu_);
  auto it = entries_.find(address);
  return it == entries_.end() ? 0 : it->second.queue.size();
}

void TSignInThrottle::Sweep(Clock::time_point now) {
  // Addresses that stopped trying are dropped, so the table holds only the recent ones.
  if (now - lastSweep_ < std::chrono::minutes(1)) return;
  lastSweep_ = now;
  std::erase_if(entries_, [&](const auto& item) {
    const Entry& e = item.second;
    return !e.busy && e.queue.empty() && (e.total == 0 || now - e.last >= rule_.forgetAfter);
  });
}

std::unique_ptr<TSignInThrottle::Attempt> TSignInThrottle::Begin(
    const std::string& address, const std::string& session,
    const std::function<bool()>& cancelled) {
  std::unique_lock lk(mu_);
  Sweep(Clock::now());
  // Nodes of the map stay where they are; only Sweep and the last attempt's end erase, and
  // never an entry with an attempt waiting or holding the turn.
  Entry& e = entries_[address];
  const uint64_t ticket = ++nextTicket_;
  e.queue.push_back(ticket);
  // Served in the order made: a waiter sharing the address with a guesser waits behind the
  // guesser's attempts made before its own, not for the luck of a wake-up.
  while (e.busy || e.queue.front() != ticket) {
    if (cancelled()) {
      e.queue.erase(std::find(e.queue.begin(), e.queue.end(), ticket));
      cv_.notify_all();
      return nullptr;
    }
    cv_.wait_for(lk, kCancelCheck);
  }
  e.queue.pop_front();
  e.busy = true;
  // The wait counts from the moment the attempt has its turn, so attempts queued behind one
  // another each wait in full.
  const Clock::time_point start = Clock::now();
  if (e.total > 0 && start - e.last >= rule_.forgetAfter) {
    e.failures.clear();
    e.total = 0;
  }
  const ms delay = DelayFor(e.total, rule_);
  const Clock::time_point due = start + delay;
  for (Clock::time_point now = start; now < due; now = Clock::now()) {
    if (cancelled()) {
      e.busy = false;
      cv_.notify_all();
      return nullptr;
    }
    cv_.wait_until(lk, std::min(due, now + kCancelCheck));
  }
  return std::unique_ptr<Attempt>(new Attempt(*this, address, session, delay, e.total));
}

TSignInThrottle::Attempt::Attempt(TSignInThrottle& owner, std::string address,
                                  std::string session, ms delay, int failures)
    : owner_(owner),
      address_(std::move(address)),
      session_(std::move(session)),
      delay_(delay),
      failures_(failures) {}

TSignInThrottle::Attempt::~Attempt() {
  End(Verdict::None);
}

void TSignInThrottle::Attempt::Succeeded() {
  End(Verdict::Success);
}

void TSignInThrottle::Attempt::Failed() {
  End(Verdict::Failure);
}

void TSignInThrottle::Attempt::End(Verdict verdict) {
  if (ended_) return;
  ended_ = true;
  {
    std::lock_guard lk(owner_.mu_);
    Entry& e = owner_.entries_[address_];
    if (verdict == Verdict::Failure) {
      ++e.failures[session_];
      ++e.total;
      e.last = Clock::now();
    } else if (verdict == Verdict::Success) {
      // Only what this session counted: one waiter's success must not hand a guesser sharing
      // the address free tries.
      auto own = e.failures.find(session_);
      if (own != e.failures.end()) {
        e.total -= own->second;
        e.failures.erase(own);
      }
    }
    failures_ = e.total;
    e.busy = false;
    if (e.total == 0 && e.queue.empty()) owner_.entries_.erase(address_);
  }
  owner_.cv_.notify_all();
}
