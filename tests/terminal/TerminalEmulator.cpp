/*
 * Loopback TCP server that plays a card terminal for tests. A background thread accepts
 * connections one at a time and splits incoming bytes into frames that end in NUL CR LF. It
 * records each frame with its key, which is the method or, for a service message, its msgType. It
 * answers with the next scripted Turn for that key, or with a default ping or identify reply.
 * Tests queue answers with Script and inspect Frames and Keys, mu_ guards the shared state, and a
 * pipe wakes the thread for shutdown. VirtualClock keeps simulated milliseconds and timers, and
 * advances them in WaitData only while the client's connection is quiescent.
 */
#include "TerminalEmulator.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>

#include "platform/net/TcpClient.h"

using nlohmann::json;

namespace emu {

// Appends the terminator that Serve splits on, NUL CR LF; the explicit length 3 keeps the NUL.
std::string Framed(const json& j) {
  return j.dump() + std::string("\0\r\n", 3);
}

json PingReply(bool error, const std::string& descr) {
  return {{"method", "PingDevice"}, {"step", 0}, {"error", error}, {"errorDescription", descr}};
}

json IdentifyReply(const std::string& vendor, const std::string& model) {
  return {{"method", "ServiceMessage"},
          {"step", 0},
          {"params", {{"msgType", "identify"}, {"vendor", vendor}, {"model", model}}},
          {"error", false},
          {"errorDescription", ""}};
}

json Service(const json& params, bool error, const std::string& descr) {
  return {{"method", "ServiceMessage"},
          {"step", 0},
          {"params", params},
          {"error", error},
          {"errorDescription", descr}};
}

json StatusCode(const json& code) {
  return Service({{"msgType", "getLastStatMsgCode"}, {"LastStatMsgCode", code}});
}

json PurchaseOk(const std::string& issuer) {
  return {{"method", "Purchase"},
          {"step", 0},
          {"params",
           {{"amount", "125.5"},
            {"approvalCode", "A1B2C3"},
            {"invoiceNumber", "000123"},
            {"issuerName", issuer},
            {"merchant", "M0042"},
            {"pan", "4444********1111"},
            {"rrn", "312345678901"},
            {"terminalId", "T7788"}}},
          {"error", false},
          {"errorDescription", ""}};
}

json PurchaseError(bool error, const std::string& descr) {
  return {{"method", "Purchase"},
          {"step", 0},
          {"params", json::object()},
          {"error", error},
          {"errorDescription", descr}};
}

// A turn of one piece holding the framed reply.
Turn Say(const json& j) {
  return {Piece{Framed(j)}};
}

// Listens on loopback port 0 and reads back the chosen port. A positive maxConnections makes Run
// close the listener once that many connections exist, and zero or less never does. The thread
// starts last because Run reads the socket and the pipe.
TerminalEmulator::TerminalEmulator(int maxConnections) : max_connections_(maxConnections) {
  listen_fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      listen(listen_fd_, 8) != 0)
    throw std::runtime_error("emulator cannot listen");
  socklen_t len = sizeof addr;
  getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  // The pipe only wakes poll in Run and Serve: the destructor writes one byte to it.
  if (pipe2(wake_, O_CLOEXEC) != 0) throw std::runtime_error("emulator pipe");
  thread_ = std::thread([this] { Run(); });
}

// stop_ is set before the wake byte, so the woken thread sees it and returns. join must come
// before the descriptors the thread polls are closed.
TerminalEmulator::~TerminalEmulator() {
  stop_ = true;
  char b = 0;
  (void)!write(wake_[1], &b, 1);
  thread_.join();
  if (listen_fd_ >= 0) close(listen_fd_);
  for (Conn& c : conns_)
    if (c.fd >= 0) close(c.fd);
  close(wake_[0]);
  close(wake_[1]);
}

void TerminalEmulator::SetIdentity(const std::string& vendor, const std::string& model) {
  std::lock_guard lock(mu_);
  vendor_ = vendor;
  model_ = model;
}

void TerminalEmulator::Script(const std::string& key, Turn turn) {
  std::lock_guard lock(mu_);
  scripts_[key].push_back(std::move(turn));
}

void TerminalEmulator::SetStamp(std::function<int64_t()> stamp) {
  std::lock_guard lock(mu_);
  stamp_ = std::move(stamp);
}

std::vector<Frame> TerminalEmulator::Frames() const {
  std::lock_guard lock(mu_);
  return frames_;
}

std::vector<std::string> TerminalEmulator::Keys() const {
  std::lock_guard lock(mu_);
  std::vector<std::string> keys;
  for (const Frame& f : frames_) keys.push_back(f.key);
  return keys;
}

int TerminalEmulator::Connections() const {
  std::lock_guard lock(mu_);
  return static_cast<int>(conns_.size());
}

bool TerminalEmulator::AllClosed() const {
  std::lock_guard lock(mu_);
  for (const Conn& c : conns_)
    if (c.open) return false;
  return true;
}

// Checks the newest connection from the client's port, since an older closed one may share it.
// Quiescent means no frame is being handled and both byte counts match the client's, so nothing is
// in flight. Returns false when no connection has that port.
bool TerminalEmulator::Quiescent(int clientPort, uint64_t clientSent,
                                 uint64_t clientReceived) const {
  std::lock_guard lock(mu_);
  for (auto it = conns_.rbegin(); it != conns_.rend(); ++it) {
    if (it->peerPort != clientPort) continue;
    return !it->busy && it->received == clientSent && it->sent == clientReceived;
  }
  return false;
}

// Pushes bytes on the connection being served, outside any script, and does nothing when there is
// none. Sending stops at the first failed send, and only the bytes actually sent are counted.
void TerminalEmulator::SendNow(const std::string& bytes) {
  std::lock_guard lock(mu_);
  if (!current_ || current_->fd < 0) return;
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = send(current_->fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  current_->sent += done;
}

// Connections are served in turn: the next one is accepted only after Serve returns, so a second
// client waits in the listen queue meanwhile.
void TerminalEmulator::Run() {
  while (!stop_) {
    int lfd;
    {
      std::lock_guard lock(mu_);
      lfd = listen_fd_;
    }
    if (lfd < 0) {
      // Not listening any more: only the end of the emulator matters.
      pollfd w{wake_[0], POLLIN, 0};
      // With no listener, only the wake byte can end this wait; the loop then sees stop_ and
      // exits.
      poll(&w, 1, -1);
      continue;
    }
    pollfd p[2] = {{lfd, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    // An interrupted poll is retried; any other poll error ends the thread.
    if (poll(p, 2, -1) < 0 && errno != EINTR) return;
    if (stop_) return;
    if (!(p[0].revents & POLLIN)) continue;
    sockaddr_in peer{};
    socklen_t len = sizeof peer;
    int fd = accept4(lfd, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC);
    if (fd < 0) continue;
    Conn* conn;
    {
      std::lock_guard lock(mu_);
      conns_.push_back(Conn{});
      conn = &conns_.back();
      // Ids start at 1 and follow the order of acceptance; frames refer to connections by this id.
      conn->id = static_cast<int>(conns_.size());
      conn->fd = fd;
      conn->peerPort = ntohs(peer.sin_port);
      current_ = conn;
      // Once the limit is reached, the listener closes and later connects are refused.
      if (max_connections_ > 0 && static_cast<int>(conns_.size()) >= max_connections_) {
        close(listen_fd_);
        listen_fd_ = -1;
      }
    }
    Serve(*conn);
  }
}

// Reads until the peer closes, an error occurs or a scripted piece closes the socket. busy stays
// set while received bytes are being handled, so Quiescent cannot report idle between a request
// and its reply.
void TerminalEmulator::Serve(Conn& conn) {
  std::string buf;
  while (!stop_) {
    pollfd p[2] = {{conn.fd, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (poll(p, 2, -1) < 0 && errno != EINTR) break;
    if (stop_) return;
    if (conn.fd < 0) break;
    // POLLHUP and POLLERR also lead to recv, which then returns 0 or -1 and ends the loop.
    if (!(p[0].revents & (POLLIN | POLLHUP | POLLERR))) continue;
    char tmp[4096];
    ssize_t n = recv(conn.fd, tmp, sizeof tmp, 0);
    if (n <= 0) break;
    {
      std::lock_guard lock(mu_);
      conn.received += static_cast<uint64_t>(n);
      conn.busy = true;
    }
    buf.append(tmp, static_cast<size_t>(n));
    static const std::string kEnd("\0\r\n", 3);
    size_t at;
    // One read may hold several frames or part of one. Complete frames are handled in order and
    // the remainder waits in buf. The fd check stops handling after a piece has closed the
    // connection.
    while (conn.fd >= 0 && (at = buf.find(kEnd)) != std::string::npos) {
      std::string raw = buf.substr(0, at + kEnd.size());
      buf.erase(0, at + kEnd.size());
      HandleFrame(conn, std::move(raw));
    }
    std::lock_guard lock(mu_);
    conn.busy = false;
    if (conn.fd < 0) break;
  }
  // Closing and clearing current_ under the lock keeps SendNow from writing to a closed
  // descriptor.
  std::lock_guard lock(mu_);
  if (conn.fd >= 0) close(conn.fd);
  conn.fd = -1;
  conn.open = false;
  if (current_ == &conn) current_ = nullptr;
}

void TerminalEmulator::HandleFrame(Conn& conn, std::string raw) {
  Frame f;
  f.conn = conn.id;
  f.raw = raw;
  size_t from = 0;
  while (from < raw.size() && raw[from] == '\0') ++from;
  // Skips leading NULs, drops the 3-byte terminator and parses without exceptions; unparseable
  // text leaves a null json and an empty key. Example:
  // "\0{\"method\":\"ServiceMessage\",\"params\":{\"msgType\":\"identify\"}}\0\r\n" gets the key
  // "identify".
  f.json = json::parse(raw.substr(from, raw.size() - 3 - from), nullptr, false);
  if (f.json.is_discarded()) f.json = nullptr;
  if (f.json.is_object()) {
    std::string method = f.json.value("method", "");
    f.key = method;
    if (method == "ServiceMessage" && f.json.contains("params") && f.json["params"].is_object())
      f.key = f.json["params"].value("msgType", "");
  }
  Turn turn;
  {
    std::lock_guard lock(mu_);
    if (stamp_) f.stamp = stamp_();
    frames_.push_back(f);
    // A scripted turn for the key comes first. Without one, PingDevice and identify get default
    // replies, and any other key gets no reply at all.
    auto it = scripts_.find(f.key);
    if (it != scripts_.end() && !it->second.empty()) {
      turn = std::move(it->second.front());
      it->second.pop_front();
    } else if (f.key == "PingDevice") {
      turn = Say(PingReply());
    } else if (f.key == "identify") {
      turn = Say(IdentifyReply(vendor_, model_));
    }
  }
  // Pieces are sent after the lock is released, because SendPiece takes the lock itself and may
  // sleep first.
  for (const Piece& piece : turn) {
    if (conn.fd < 0) break;
    SendPiece(conn, piece);
  }
}

void TerminalEmulator::SendPiece(Conn& conn, const Piece& piece) {
  // The delay sleeps outside the lock, so tests can read frames and counters meanwhile.
  if (piece.delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(piece.delayMs));
  std::lock_guard lock(mu_);
  size_t done = 0;
  while (done < piece.bytes.size()) {
    ssize_t n = send(conn.fd, piece.bytes.data() + done, piece.bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  conn.sent += done;
  // A piece marked close ends the connection right after its bytes, and Serve then stops reading
  // it.
  if (piece.close) {
    close(conn.fd);
    conn.fd = -1;
  }
}

// Records each pause and moves time forward, firing any timers that fall due on the way.
void VirtualClock::Pause(int ms) {
  pauses_.push_back(ms);
  AdvanceTo(now_ + ms);
}

void VirtualClock::At(int64_t atMs, std::function<void()> f) {
  timers_.emplace(atMs, std::move(f));
}

// Fires due timers in time order, setting now_ to each timer's time before running it. Extracting
// the node first lets a callback add timers, and those fire in this same call if due by t. now_
// never moves backward.
void VirtualClock::AdvanceTo(int64_t t) {
  while (!timers_.empty() && timers_.begin()->first <= t) {
    auto node = timers_.extract(timers_.begin());
    now_ = std::max<int64_t>(now_, node.key());
    node.mapped()();
  }
  if (t > now_) now_ = t;
}

// The connection belongs to one of the terminals; the others do not know its port.
bool VirtualClock::Quiescent(net::TcpClient& client) const {
  for (TerminalEmulator* e : emus_)
    if (e->Quiescent(client.LocalPort(), client.BytesSent(), client.BytesReceived())) return true;
  return false;
}

// Returns true as soon as data is readable. A disconnected client makes time jump to the deadline.
// While the emulators are quiescent, no data can arrive except from a timer, so virtual time jumps
// to the next timer or to the deadline. Otherwise the real socket is polled 5 ms at a time.
bool VirtualClock::WaitData(net::TcpClient& client, int ms) {
  const int64_t until = now_ + ms;
  // A 20 s real-time guard ends waits that never become quiescent; the clock then jumps to the
  // deadline and one last non-blocking check decides.
  const auto real_deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (;;) {
    if (client.WaitForData(0)) return true;
    if (!client.Connected()) {
      AdvanceTo(until);
      return false;
    }
    if (Quiescent(client)) {
      if (now_ >= until) return false;
      int64_t next = until;
      if (!timers_.empty() && timers_.begin()->first < next) next = timers_.begin()->first;
      AdvanceTo(next);
      continue;
    }
    if (std::chrono::steady_clock::now() > real_deadline) {
      AdvanceTo(until);
      return client.WaitForData(0);
    }
    client.WaitForData(5);
  }
}

}  // namespace emu
