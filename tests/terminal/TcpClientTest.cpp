// The TCP client on loopback against plain sockets.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "platform/net/TcpClient.h"

namespace {

// A listening socket on 127.0.0.1 with an ephemeral port.
class Listener {
 public:
  // Binding port 0 on loopback lets the kernel pick a free port, which getsockname then reads
  // back. backlog goes straight to listen, and 0 is used to fill the queue quickly.
  explicit Listener(int backlog = 8) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    listen(fd_, backlog);
    socklen_t len = sizeof addr;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
  }
  ~Listener() { close(fd_); }
  int Port() const { return port_; }
  // Accepts one connection; returns its descriptor and the peer's port.
  int Accept(int* peerPort = nullptr) {
    sockaddr_in peer{};
    socklen_t len = sizeof peer;
    int fd = accept(fd_, reinterpret_cast<sockaddr*>(&peer), &len);
    if (peerPort) *peerPort = ntohs(peer.sin_port);
    return fd;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

TEST(TcpClient, ExchangesBytesAndCountsThem) {
  Listener server;
  net::TcpClient client("127.0.0.1", server.Port());
  client.Connect();
  ASSERT_TRUE(client.Connected());
  int peer_port = 0;
  int fd = server.Accept(&peer_port);
  EXPECT_EQ(client.LocalPort(), peer_port);

  // The explicit length 7 keeps the embedded NUL, and MSG_WAITALL makes recv wait for all seven
  // bytes.
  client.Write(std::string("ping\0\r\n", 7));
  char buf[16];
  ASSERT_EQ(recv(fd, buf, 7, MSG_WAITALL), 7);
  EXPECT_EQ(client.BytesSent(), 7u);

  // With nothing sent, a 20 ms wait times out and a read returns an empty string instead of
  // blocking.
  EXPECT_FALSE(client.WaitForData(20));
  EXPECT_EQ(client.ReadAvailable(), "");
  send(fd, "pong", 4, 0);
  ASSERT_TRUE(client.WaitForData(2000));
  EXPECT_EQ(client.ReadAvailable(), "pong");
  EXPECT_EQ(client.BytesReceived(), 4u);
  EXPECT_FALSE(client.PeerClosed());

  // Counters start again with a new connection.
  client.Disconnect();
  EXPECT_FALSE(client.Connected());
  client.Connect();
  EXPECT_EQ(client.BytesSent(), 0u);
  EXPECT_EQ(client.BytesReceived(), 0u);
  // The second connection is accepted and closed so that no half-open socket outlives the test.
  close(server.Accept());
  close(fd);
}

TEST(TcpClient, PeerCloseIsSeenAndLaterWritesFailWithoutASignal) {
  Listener server;
  net::TcpClient client("127.0.0.1", server.Port());
  client.Connect();
  int fd = server.Accept();
  send(fd, "bye", 3, 0);
  close(fd);

  // WaitForData returns true on a closed peer too, so the loop ends through PeerClosed once the
  // close is seen and "bye" has been read.
  std::string got;
  while (client.WaitForData(2000) && !client.PeerClosed()) got += client.ReadAvailable();
  EXPECT_EQ(got, "bye");
  EXPECT_TRUE(client.PeerClosed());
  EXPECT_TRUE(client.WaitForData(0));  // a closed peer never blocks a read

  // The first write may still be taken by the kernel; the peer's reset fails the next ones.
  // Without MSG_NOSIGNAL this would end the test process with SIGPIPE.
  bool failed = false;
  // Up to 100 tries, 1 ms apart, give the kernel time to receive the peer's reset before a write
  // fails.
  for (int i = 0; i < 100 && !failed; ++i) {
    try {
      client.Write("request\r\n");
    } catch (const net::NetError&) {
      failed = true;
    }
    usleep(1000);
  }
  EXPECT_TRUE(failed);
}

TEST(TcpClient, ConnectErrorsCarryTheirReason) {
  // A bound socket that never listens holds a port on which connects are refused, and no other
  // program can take that port meanwhile.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  const int closed_port = ntohs(addr.sin_port);

  struct Case {
    std::string host;
    int port;
    std::string reason;
  } cases[] = {
      {"127.0.0.1", closed_port, "refused"},
      {"", 80, "No host"},
      {"127.0.0.1", 0, "Invalid port"},
      {"127.0.0.1", 70000, "Invalid port"},
  };
  // Each bad target must throw a message that contains its reason and must leave the client
  // disconnected.
  for (const Case& c : cases) {
    net::TcpClient client(c.host, c.port);
    try {
      client.Connect();
      ADD_FAILURE() << c.host << ":" << c.port << " connected";
    } catch (const net::NetError& e) {
      EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
    }
    EXPECT_FALSE(client.Connected());
  }
  close(fd);
}

TEST(TcpClient, ConnectGivesUpAfterItsTimeOut) {
  // A listener whose queue is full lets new handshakes hang.
  Listener server(0);
  net::TcpClient first("127.0.0.1", server.Port()), second("127.0.0.1", server.Port()),
      third("127.0.0.1", server.Port());
  // With backlog 0 the queue fills after a handshake or two, so one of the three is expected to
  // hang until its 300 ms limit. The loop stops at the first error.
  first.ConnectTimeoutMs = second.ConnectTimeoutMs = third.ConnectTimeoutMs = 300;
  std::string error;
  for (net::TcpClient* c : {&first, &second, &third}) {
    try {
      c->Connect();
    } catch (const net::NetError& e) {
      error = e.what();
      break;
    }
  }
  EXPECT_EQ(error, "Connect timed out");
}

TEST(TcpClient, NotConnectedClientNeitherWritesNorWaits) {
  // Connect is never called, so port 1 is never contacted.
  net::TcpClient client("127.0.0.1", 1);
  EXPECT_THROW(client.Write("x"), net::NetError);
  EXPECT_FALSE(client.WaitForData(1000));
  EXPECT_EQ(client.ReadAvailable(), "");
  EXPECT_EQ(client.Available(), 0u);
}

}  // namespace
