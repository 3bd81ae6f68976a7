// A card terminal for the browser tests: the emulator on a free loopback port, scripted and
// read back through JSON lines on stdin and stdout.
//
//   emulated_terminal                      prints {"port":N} once it listens
//   {"identity":{"vendor":"PAX","model":"A930"}}
//   {"script":"Purchase","turn":[{"reply":{...},"delay":2000},{"text":"...","close":true}]}
//       queues one turn for the next request of that key ("Purchase", "interrupt",
//       "getLastStatMsgCode", ...); "reply" is sent framed as the terminal frames it, "text" as
//       it stands; "delay" is a real pause before the piece; an empty turn is silence
//   {"frames":true}                        the requests received, oldest first
// Each command is answered by one line ({"ok":true}, or {"error":"..."}); the program ends
// when its input does.
#include <chrono>
#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>

#include "TerminalEmulator.h"

using nlohmann::json;

namespace {

emu::Turn TurnOf(const json& pieces) {
  emu::Turn turn;
  for (const json& p : pieces) {
    emu::Piece piece;
    if (p.contains("reply")) piece.bytes = emu::Framed(p["reply"]);
    if (p.contains("text")) piece.bytes = p["text"].get<std::string>();
    piece.delayMs = p.value("delay", 0);
    piece.close = p.value("close", false);
    turn.push_back(std::move(piece));
  }
  return turn;
}

json FramesJson(const emu::TerminalEmulator& terminal) {
  json out = json::array();
  for (const emu::Frame& f : terminal.Frames())
    out.push_back({{"conn", f.conn}, {"key", f.key}, {"json", f.json}, {"raw", f.raw},
                   {"ms", f.stamp}});
  return out;
}

json Answer(emu::TerminalEmulator& terminal, const json& cmd) {
  if (cmd.contains("identity")) {
    terminal.SetIdentity(cmd["identity"].value("vendor", ""), cmd["identity"].value("model", ""));
  } else if (cmd.contains("script")) {
    terminal.Script(cmd["script"].get<std::string>(), TurnOf(cmd.value("turn", json::array())));
  } else if (cmd.contains("frames")) {
    return {{"frames", FramesJson(terminal)}};
  } else {
    return {{"error", "unknown command"}};
  }
  return {{"ok", true}};
}

}  // namespace

int main() {
  emu::TerminalEmulator terminal;
  const auto start = std::chrono::steady_clock::now();
  terminal.SetStamp([start] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start)
        .count();
  });
  std::cout << json{{"port", terminal.Port()}}.dump() << std::endl;
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line.empty()) continue;
    const json cmd = json::parse(line, nullptr, false);
    json answer;
    try {
      answer = cmd.is_object() ? Answer(terminal, cmd) : json{{"error", "not a JSON object"}};
    } catch (const std::exception& e) {
      answer = {{"error", e.what()}};
    }
    // Raw frames hold NUL and CR LF; bytes that are not UTF-8 are replaced.
    std::cout << answer.dump(-1, ' ', false, json::error_handler_t::replace) << std::endl;
  }
  return 0;
}
