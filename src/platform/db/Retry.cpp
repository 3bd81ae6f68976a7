/*
 * Holds the wait used between conflict repetitions; a process-wide override, guarded by a mutex,
 * can replace it.
 */
#include "platform/db/Retry.h"

#include <chrono>
#include <mutex>
#include <random>
#include <thread>

namespace db {

namespace {

std::mutex backoffMutex;
std::function<void(int)> backoffOverride;

void DefaultBackoff(int repetition) {
  thread_local std::minstd_rand jitter{std::random_device{}()};
  // Repetition 1 waits 25 ms, 3 waits 100 ms, and from 6 on the shift stays at 5, which is 800 ms;
  // each adds 0 to 25 ms of jitter.
  const int shift = repetition < 1 ? 0 : (repetition > 6 ? 5 : repetition - 1);
  const int ms = (25 << shift) + static_cast<int>(jitter() % 26);
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace

void ConflictBackoff(int repetition) {
  std::function<void(int)> f;
  {
    std::lock_guard lock(backoffMutex);
    // The override is copied under the lock and called outside it, so a slow override does not
    // block SetConflictBackoff or other waiting threads.
    f = backoffOverride;
  }
  if (f)
    f(repetition);
  else
    DefaultBackoff(repetition);
}

void SetConflictBackoff(std::function<void(int repetition)> backoff) {
  std::lock_guard lock(backoffMutex);
  backoffOverride = std::move(backoff);
}

}  // namespace db
