#pragma once
// The monotonic clock of the rules that count seconds between things a session does (when its
// database connection last answered, how often a lost database is attached again). Tests hold
// it still and move it by hand, so those rules are checked without waiting.
#include <chrono>

namespace rtl {

using SteadyTime = std::chrono::steady_clock::time_point;

SteadyTime SteadyNow();

// For tests: from now on SteadyNow stands still where it is and moves only by
// AdvanceSteadyClock. Holding it again keeps it where it stands.
void HoldSteadyClock();
void AdvanceSteadyClock(std::chrono::steady_clock::duration by);

}  // namespace rtl
