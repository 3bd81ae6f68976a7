#pragma once
// Slows password guessing down: failed sign-ins are counted per client address; once an
// address has failed a few times, its next attempt waits, longer with every failure, and the
// attempts of one address are taken one at a time, in the order they were made, whichever
// session makes them.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

class TSignInThrottle {
 public:
  using Clock = std::chrono::steady_clock;
  using ms = std::chrono::milliseconds;

  struct Rule {
    int freeFailures = 5;      // failures answered without a wait
    ms firstDelay{1000};       // the wait after them, doubled with every further failure
    // Attempts of an address wait in turn, so a waiter behind six guessing pages waits up to
    // seven of these: at 15 s that is under two minutes.
    ms maxDelay{15000};
    ms forgetAfter{15 * 60 * 1000};  // failures of an address quiet this long are forgotten
  };

  // How long an attempt of an address with `failures` failures waits.
  static ms DelayFor(int failures, const Rule& rule);

  // One attempt: holds its address's turn until it is dropped. Dropped without a verdict (the
  // check itself failed) it leaves the count as it was.
  class Attempt {
   public:
    ~Attempt();
    Attempt(const Attempt&) = delete;
    Attempt& operator=(const Attempt&) = delete;
    // Clears the failures its own session counted; those of the address's other sessions stay.
    void Succeeded();
    void Failed();
    // The wait the attempt had before it was checked.
    ms Delay() const { return delay_; }
    // Failures the address has, this attempt's included once it failed.
    int Failures() const { return failures_; }

   private:
    friend class TSignInThrottle;
    Attempt(TSignInThrottle& owner, std::string address, std::string session, ms delay,
            int failures);
    enum class Verdict { None, Success, Failure };
    void End(Verdict verdict);
    TSignInThrottle& owner_;
    std::string address_, session_;
    ms delay_;
    int failures_;
    bool ended_ = false;
  };

  // Waits for the address's turn (after the attempts made before it) and then for its delay,
  // on the calling thread. `session` names who makes it: a success clears only what it counted.
  // Gives nothing when `cancelled` turns true meanwhile (it is asked at least every tenth of a
  // second); the attempt then leaves its place and is never checked.
  std::unique_ptr<Attempt> Begin(const std::string& address, const std::string& session,
                                 const std::function<bool()>& cancelled);

  // Attempts of the address waiting for their turn (for tests).
  size_t Waiting(const std::string& address) const;

  // The rule of the attempts that begin from now on; tests scale the delays down.
  void SetRule(const Rule& rule);
  Rule GetRule() const;

  // The process's one throttle: every session's sign-in goes through it.
  static TSignInThrottle& Instance();

 private:
  struct Entry {
    std::unordered_map<std::string, int> failures;  // by the session that made them
    int total = 0;
    bool busy = false;               // an attempt holds the turn
    std::deque<uint64_t> queue;      // tickets of the attempts waiting for it, oldest first
    Clock::time_point last;
  };
  void Sweep(Clock::time_point now);

  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::unordered_map<std::string, Entry> entries_;
  uint64_t nextTicket_ = 0;
  Rule rule_;
  Clock::time_point lastSweep_;
};
