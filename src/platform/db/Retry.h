#pragma once
// Work that met another transaction's uncommitted change of the same rows (a lock or update
// conflict of a no-wait transaction) is run again after a short wait: the other writer's unit
// is usually done a few milliseconds later.
#include <functional>
#include <utility>

#include "platform/db/DbError.h"

namespace db {

// Waits before the n-th repetition (1 for the first): about 25 ms doubled at each repetition,
// plus up to 25 ms at random so that two writers that met do not meet again in step.
void ConflictBackoff(int repetition);
// Replaces the wait (tests let the other writer finish here); nullptr restores it.
void SetConflictBackoff(std::function<void(int repetition)> backoff);

// Runs `unit`; while it raises a lock conflict, runs it again up to `repetitions` more times,
// each after ConflictBackoff. The unit must leave nothing behind when it raises (its
// transaction rolled back), so that a repetition never doubles its work. The last conflict, and
// every other error, reaches the caller.
template <class F>
decltype(auto) RetryOnConflict(int repetitions, F&& unit) {
  for (int n = 1;; ++n) {
    try {
      return unit();
    } catch (const DbError& e) {
      if (!e.IsLockConflict() || n > repetitions) throw;
    }
    ConflictBackoff(n);
  }
}

}  // namespace db
