#pragma once
// Time stamps of the hops a tap takes through the layer, for the web benchmark's hop figures.
// Off unless a sink is installed: then every hop calls it; otherwise a hop costs one load.
#include <atomic>
#include <string_view>

namespace web::trace {

enum class Hop {
  Parsed,        // an I/O thread has read and parsed the request
  Queued,        // the event is in the session's queue
  WorkerWakes,   // the session's worker has taken it
  HandlerRuns,   // its handler starts
  OpQueued,      // the handler's operations are numbered
  PollAnswered,  // the waiting poll's answer is made
  Written,       // an answer is on the socket
  Lent,          // the idle worker waits on the page's event connection itself
};

// `key`: the request's target on the I/O side, the session's id on the session side.
using Sink = void (*)(Hop hop, std::string_view key);
inline std::atomic<Sink> sink{nullptr};

inline bool On() {
  return sink.load(std::memory_order_relaxed) != nullptr;
}
inline void Mark(Hop hop, std::string_view key) {
  if (Sink s = sink.load(std::memory_order_relaxed)) s(hop, key);
}

}  // namespace web::trace
