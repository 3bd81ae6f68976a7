#pragma once
// The opening of a table and seat, one session of the process at a time.
//
// The bill claim guards a bill only once it exists: two waiters whose first taps on a free
// table and seat come together would each create a bill. The tap therefore runs its claim
// probe and the opening under a lock of the process keyed by shift, table and seat. Nothing
// that waits for a user may run under it.
#include <functional>

// Runs `probe` and, when it gives true, `open`, while no other caller runs them for the same
// shift, table and seat. Returns what `probe` gave. Errors reach the caller; the key is free
// again on every way out.
bool OpenTableSeatAlone(int shift, int table, int seat, const std::function<bool()>& probe,
                        const std::function<void()>& open);

// Tests only, to make two sessions meet at the lock: `betweenProbeAndOpen` runs in the
// caller holding a key after a probe that gave true; `waiting` runs in a caller that found
// its key held, before it waits. Empty functions remove them.
void SetTableSeatLockHooks(std::function<void()> betweenProbeAndOpen,
                           std::function<void()> waiting);
