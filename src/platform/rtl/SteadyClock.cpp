#include "platform/rtl/SteadyClock.h"

#include <atomic>

namespace rtl {

namespace {

std::atomic<bool> held{false};
std::atomic<std::chrono::steady_clock::rep> heldAt{0};

}  // namespace

SteadyTime SteadyNow() {
  if (!held.load(std::memory_order_acquire)) return std::chrono::steady_clock::now();
  return SteadyTime(std::chrono::steady_clock::duration(heldAt.load(std::memory_order_relaxed)));
}

void HoldSteadyClock() {
  if (held.load(std::memory_order_acquire)) return;
  heldAt.store(std::chrono::steady_clock::now().time_since_epoch().count(),
               std::memory_order_relaxed);
  held.store(true, std::memory_order_release);
}

void AdvanceSteadyClock(std::chrono::steady_clock::duration by) {
  heldAt.fetch_add(by.count(), std::memory_order_relaxed);
}

}  // namespace rtl
