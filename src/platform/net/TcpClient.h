#pragma once
// A plain TCP client: connect with a time-out, whole writes that never raise SIGPIPE, and
// waiting for received bytes without blocking on a read.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace net {

// A failed connect or write; the message is the one a user sees ("Connection refused").
class NetError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TcpClient {
 public:
  TcpClient() = default;
  TcpClient(std::string host, int port) : Host(std::move(host)), Port(port) {}
  ~TcpClient();
  TcpClient(const TcpClient&) = delete;
  TcpClient& operator=(const TcpClient&) = delete;

  std::string Host;  // name or address
  int Port = 0;
  int ConnectTimeoutMs = 10000;
  // The longest any one wait for received bytes lasts, whatever the caller asks.
  int ReadTimeoutMs = 10000;
  // A write that cannot move on for this long fails: a peer that stops reading must not hold
  // the caller forever.
  int WriteTimeoutMs = 10000;

  // Opens the connection; raises NetError. Does nothing when already connected.
  void Connect();
  // True from a successful Connect until Disconnect (a peer's close is seen by PeerClosed).
  bool Connected() const { return fd_ >= 0; }
  void Disconnect();

  // Writes all of data; raises NetError (also when not connected).
  void Write(std::string_view data);

  // True when received bytes are waiting, arrive within ms, or the peer has closed the
  // connection (so a read will not block). False at once when not connected.
  bool WaitForData(int ms);
  // Received bytes waiting to be read.
  size_t Available() const;
  // All bytes waiting now, without blocking; empty when there are none. A read that finds
  // the connection closed or reset by the peer marks PeerClosed.
  std::string ReadAvailable();
  bool PeerClosed() const { return peer_closed_; }

  // Counters of the current connection, reset by Connect.
  uint64_t BytesSent() const { return sent_; }
  uint64_t BytesReceived() const { return received_; }
  int LocalPort() const;

 private:
  int fd_ = -1;
  bool peer_closed_ = false;
  uint64_t sent_ = 0;
  uint64_t received_ = 0;
};

}  // namespace net
