#pragma once
// A PrivatBank card terminal on loopback for tests: answers ping and identification, plays
// scripted replies to each request and records every frame it receives.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "terminal/UPrivat.h"

namespace emu {

// One request as received: its bytes up to and including NUL CR LF.
struct Frame {
  int conn = 0;         // 1 for the first connection of the emulator, and so on
  std::string raw;      // bytes as received
  std::string key;      // "msgType" of a ServiceMessage, else "method"; empty if unreadable
  nlohmann::json json;  // the request parsed (null if it is not JSON)
  int64_t stamp = 0;    // the test clock's reading when the frame arrived
};

// Bytes to send, after a real pause; close ends the connection after them.
struct Piece {
  std::string bytes;
  int delayMs = 0;
  bool close = false;
};
using Turn = std::vector<Piece>;

// A JSON reply framed as the terminal frames it: the text, NUL, CR LF.
std::string Framed(const nlohmann::json& j);
// Common replies.
nlohmann::json PingReply(bool error = false, const std::string& descr = "");
nlohmann::json IdentifyReply(const std::string& vendor, const std::string& model);
nlohmann::json Service(const nlohmann::json& params, bool error = false,
                       const std::string& descr = "");
nlohmann::json StatusCode(const nlohmann::json& code);
nlohmann::json PurchaseOk(const std::string& issuer = "VISA");
nlohmann::json PurchaseError(bool error, const std::string& descr);
Turn Say(const nlohmann::json& j);

class TerminalEmulator {
 public:
  // maxConnections > 0 stops listening after that many connections (later ones are refused).
  explicit TerminalEmulator(int maxConnections = 0);
  ~TerminalEmulator();

  int Port() const { return port_; }
  void SetIdentity(const std::string& vendor, const std::string& model);
  // Queues one turn for the next frame of this key; with none queued, ping and identification
  // get their usual replies and everything else gets silence.
  void Script(const std::string& key, Turn turn);
  // Stamps frames with the test clock.
  void SetStamp(std::function<int64_t()> stamp);

  std::vector<Frame> Frames() const;
  std::vector<std::string> Keys() const;
  int Connections() const;
  // True once the emulator has seen the end of every connection it accepted.
  bool AllClosed() const;

  // True when the connection of the client's local port has received all the client sent,
  // has sent everything it will send for it, and the client holds all of that.
  bool Quiescent(int clientPort, uint64_t clientSent, uint64_t clientReceived) const;
  // Sends bytes on the current connection from the caller's thread.
  void SendNow(const std::string& bytes);

 private:
  struct Conn {
    int id = 0;
    int fd = -1;
    int peerPort = 0;
    uint64_t received = 0;
    uint64_t sent = 0;
    bool busy = false;
    bool open = true;
  };
  void Run();
  void Serve(Conn& conn);
  void HandleFrame(Conn& conn, std::string raw);
  void SendPiece(Conn& conn, const Piece& piece);

  int listen_fd_ = -1;
  int wake_[2] = {-1, -1};
  int port_ = 0;
  int max_connections_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;

  mutable std::mutex mu_;
  std::string vendor_ = "PAX", model_ = "A930";
  std::map<std::string, std::deque<Turn>> scripts_;
  std::vector<Frame> frames_;
  std::deque<Conn> conns_;
  Conn* current_ = nullptr;
  std::function<int64_t()> stamp_;
};

// A clock that moves only when the client waits on a terminal that has nothing more to
// send, so long waits take no real time and exchanges run in a fixed order.
class VirtualClock : public TPrivatClock {
 public:
  explicit VirtualClock(TerminalEmulator& emu) : emus_{&emu} {}
  // A client that talks to several terminals (the two of a session).
  explicit VirtualClock(std::vector<TerminalEmulator*> emus) : emus_(std::move(emus)) {}
  int64_t NowMs() override { return now_; }
  void Pause(int ms) override;
  bool WaitData(net::TcpClient& client, int ms) override;

  // Runs f on the client's thread when the clock reaches atMs.
  void At(int64_t atMs, std::function<void()> f);
  std::vector<int> Pauses() const { return pauses_; }
  int64_t Now() const { return now_; }

 private:
  void AdvanceTo(int64_t t);
  bool Quiescent(net::TcpClient& client) const;
  std::vector<TerminalEmulator*> emus_;
  std::atomic<int64_t> now_{0};
  std::vector<int> pauses_;
  std::multimap<int64_t, std::function<void()>> timers_;
};

}  // namespace emu
