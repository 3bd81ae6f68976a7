/*
 * Implements TcpClient over POSIX sockets. Connect resolves the host, tries each resolved address
 * in turn on non-blocking sockets under one shared deadline, and keeps the first that connects.
 * Write and the read calls then use that descriptor, and poll waits whenever a call would block.
 * fd_ is the state every method checks (-1 means not connected), and the peer-closed flag and byte
 * counters are reset only when Connect opens a new descriptor.
 */
#include "platform/net/TcpClient.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace net {
namespace {

using Clock = std::chrono::steady_clock;

std::string ErrorText(int err) {
  char buf[256];
  // GNU strerror_r returns the text, which may or may not live in buf.
  return strerror_r(err, buf, sizeof buf);
}

// A deadline that has passed gives 0, so poll returns at once instead of waiting forever on a
// negative timeout.
int RemainingMs(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Polls one descriptor, restarting after signals until the deadline.
int PollUntil(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    pollfd p{fd, events, 0};
    // The time left is recomputed on each pass, so a restart after a signal does not lengthen the
    // total wait.
    int rc = poll(&p, 1, RemainingMs(deadline));
    if (rc < 0 && errno == EINTR) continue;
    // 0 means the deadline passed and a negative value means poll failed; otherwise the returned
    // events, which are non-zero.
    if (rc <= 0) return rc;
    return p.revents;
  }
}

// One attempt on one resolved address; returns the connected descriptor or raises.
int ConnectOne(const addrinfo* ai, Clock::time_point deadline) {
  // The socket is non-blocking so that connect can be bounded by the deadline, and close-on-exec
  // keeps it out of child processes.
  int fd = socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai->ai_protocol);
  if (fd < 0) throw NetError(ErrorText(errno));
  int rc = connect(fd, ai->ai_addr, ai->ai_addrlen);
  if (rc != 0 && errno != EINPROGRESS) {
    int err = errno;
    close(fd);
    throw NetError(ErrorText(err));
  }
  // A pending connect is finished by waiting until the socket is writable and then reading
  // SO_ERROR, because writability also comes with a failed connect.
  if (rc != 0) {
    int revents = PollUntil(fd, POLLOUT, deadline);
    if (revents == 0) {
      close(fd);
      throw NetError("Connect timed out");
    }
    int err = 0;
    socklen_t len = sizeof err;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
    if (err != 0) {
      close(fd);
      throw NetError(ErrorText(err));
    }
  }
  return fd;
}

}  // namespace

TcpClient::~TcpClient() {
  Disconnect();
}

void TcpClient::Connect() {
  // A second Connect keeps the open connection and its counters.
  if (fd_ >= 0) return;
  if (Host.empty()) throw NetError("No host to connect to");
  if (Port <= 0 || Port > 65535) throw NetError("Invalid port " + std::to_string(Port));
  // One deadline covers all address attempts: with 10000 ms, an address that takes 4000 ms to fail
  // leaves 6000 ms for the next one.
  const auto deadline = Clock::now() + std::chrono::milliseconds(ConnectTimeoutMs);

  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  // The port is given as decimal text, so no service-name lookup happens.
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* list = nullptr;
  std::string service = std::to_string(Port);
  int gai = getaddrinfo(Host.c_str(), service.c_str(), &hints, &list);
  if (gai != 0) throw NetError(Host + ": " + gai_strerror(gai));

  // This text is reported when no attempt was made before time ran out; otherwise the error of the
  // last attempt is reported.
  std::string last_error = "Connect timed out";
  int fd = -1;
  for (addrinfo* ai = list; ai != nullptr && fd < 0; ai = ai->ai_next) {
    if (RemainingMs(deadline) == 0) break;
    try {
      fd = ConnectOne(ai, deadline);
    } catch (const NetError& e) {
      last_error = e.what();
    }
  }
  freeaddrinfo(list);
  if (fd < 0) throw NetError(last_error);
  fd_ = fd;
  peer_closed_ = false;
  sent_ = 0;
  received_ = 0;
}

void TcpClient::Disconnect() {
  if (fd_ < 0) return;
  close(fd_);
  fd_ = -1;
}

void TcpClient::Write(std::string_view data) {
  if (fd_ < 0) throw NetError("Not connected");
  const auto deadline = Clock::now() + std::chrono::milliseconds(WriteTimeoutMs);
  size_t done = 0;
  while (done < data.size()) {
    // MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of a SIGPIPE signal. Partial
    // sends only move done forward, and sent_ counts every byte accepted, even when a later chunk
    // fails.
    ssize_t n = send(fd_, data.data() + done, data.size() - done, MSG_NOSIGNAL);
    if (n > 0) {
      done += static_cast<size_t>(n);
      sent_ += static_cast<uint64_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // A full send buffer shows as EAGAIN on this non-blocking socket. The deadline is set once per
    // call, so it bounds the whole write, not each stall.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      int revents = PollUntil(fd_, POLLOUT, deadline);
      if (revents == 0) throw NetError("Write timed out");
      continue;
    }
    // A send that returns 0 is reported as EPIPE.
    throw NetError(ErrorText(n < 0 ? errno : EPIPE));
  }
}

bool TcpClient::WaitForData(int ms) {
  if (fd_ < 0) return false;
  // A closed peer counts as ready, so the caller goes on to ReadAvailable and sees the close.
  if (peer_closed_ || Available() > 0) return true;
  // With ReadTimeoutMs 10000, a request for 30000 ms waits at most 10000 ms, and a negative
  // request checks once without waiting.
  if (ms > ReadTimeoutMs) ms = ReadTimeoutMs;
  if (ms < 0) ms = 0;
  int revents = PollUntil(fd_, POLLIN, Clock::now() + std::chrono::milliseconds(ms));
  // Any non-zero result counts as ready, including hang-up and error events.
  return revents != 0;
}

size_t TcpClient::Available() const {
  if (fd_ < 0) return 0;
  int n = 0;
  if (ioctl(fd_, FIONREAD, &n) != 0 || n < 0) return 0;
  return static_cast<size_t>(n);
}

std::string TcpClient::ReadAvailable() {
  std::string out;
  if (fd_ < 0 || peer_closed_) return out;
  char buf[16384];
  // A peer that sends without pause must not keep one call reading forever.
  constexpr size_t kMaxPerCall = 1 << 20;
  // The cap is checked before each recv, so one call can return up to one buffer (16384 bytes)
  // beyond 1 MiB.
  while (out.size() < kMaxPerCall) {
    ssize_t n = recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
    if (n > 0) {
      out.append(buf, static_cast<size_t>(n));
      received_ += static_cast<uint64_t>(n);
      // A short read means the socket buffer is empty for now. A full buffer may mean more is
      // waiting, so the loop reads again.
      if (static_cast<size_t>(n) < sizeof buf) break;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    // End of stream or a reset: nothing more will come on this connection.
    peer_closed_ = true;
    break;
  }
  return out;
}

int TcpClient::LocalPort() const {
  if (fd_ < 0) return 0;
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  if (getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return 0;
  // Gives the port the system chose for this end, for IPv4 or IPv6, and 0 when not connected or
  // when the port cannot be read.
  if (addr.ss_family == AF_INET) return ntohs(reinterpret_cast<sockaddr_in*>(&addr)->sin_port);
  if (addr.ss_family == AF_INET6) return ntohs(reinterpret_cast<sockaddr_in6*>(&addr)->sin6_port);
  return 0;
}

}  // namespace net
