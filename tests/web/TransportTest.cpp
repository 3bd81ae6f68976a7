// How answers travel: written by the thread that answers, the rest by the I/O loop; polls held
// and released; one poll answer per tap.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "TestForms.h"

namespace webtest {
namespace {

namespace fs = std::filesystem;

// One keep-alive connection that reads only when asked to.
class RawConn {
 public:
  explicit RawConn(unsigned short port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    EXPECT_EQ(::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  }
  ~RawConn() { ::close(fd_); }
  void Send(const std::string& bytes) {
    ASSERT_EQ(::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(bytes.size()));
  }
  // Status and body of the next answer (the server always sends a length).
  std::pair<int, std::string> Receive() {
    size_t end;
    while ((end = buf_.find("\r\n\r\n")) == std::string::npos)
      if (!More()) return {0, ""};
    std::string head = buf_.substr(0, end);
    size_t at = head.find("Content-Length: ");
    size_t length = at == std::string::npos ? 0 : std::stoul(head.substr(at + 16));
    while (buf_.size() < end + 4 + length)
      if (!More()) return {0, ""};
    std::string body = buf_.substr(end + 4, length);
    buf_.erase(0, end + 4 + length);
    return {std::stoi(head.substr(9, 3)), body};
  }

 private:
  bool More() {
    char chunk[65536];
    ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    buf_.append(chunk, static_cast<size_t>(n));
    return true;
  }
  int fd_;
  std::string buf_;
};

class TransportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    P().Clear();
    ConfigureTestApp(app);
    app.PollHold = std::chrono::milliseconds(300);
    app.RegisterLoginForm<MainT>();
  }
  void TearDown() override { app.Stop(); }
  web::WebApplication app;
};

TEST_F(TransportTest, AnAnswerLargerThanTheSocketTakesArrivesWholeAndTheConnectionGoesOn) {
  fs::path dir = fs::temp_directory_path() / ("servanto-transport-" + std::to_string(getpid()));
  fs::create_directories(dir);
  // More than loopback's socket buffers hold.
  std::string big(32 * 1024 * 1024, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 2654435761u >> 13);
  std::ofstream(dir / "big.png", std::ios::binary) << big;
  std::ofstream(dir / "small.png", std::ios::binary) << "tiny";
  app.FrameworkFilesRoot = dir.string() + "/";
  unsigned short port = app.Start();

  RawConn c(port);
  c.Send("GET /cgi/big.png HTTP/1.1\r\nHost: x\r\n\r\n");
  // The client reads late: the answering thread cannot write it all at once.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  auto [status, body] = c.Receive();
  EXPECT_EQ(status, 200);
  EXPECT_TRUE(body == big) << "got " << body.size() << " bytes";
  c.Send("GET /cgi/small.png HTTP/1.1\r\nHost: x\r\n\r\n");
  auto [status2, body2] = c.Receive();
  EXPECT_EQ(status2, 200);
  EXPECT_EQ(body2, "tiny");
  fs::remove_all(dir);
}

TEST_F(TransportTest, AHeldPollIsAnsweredEmptyAfterItsHoldOrByANewerPoll) {
  unsigned short port = app.Start();
  Page p(port);
  ASSERT_FALSE(p.WaitOp("show").is_null());
  std::string poll = "GET /s/" + p.sid + "/poll?ack=" + std::to_string(p.applied) +
                     " HTTP/1.1\r\nHost: x\r\n\r\n";
  RawConn older(port), newer(port);
  older.Send(poll);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  newer.Send(poll);
  auto [s1, b1] = older.Receive();  // released by the newer poll
  EXPECT_EQ(s1, 200);
  EXPECT_EQ(b1, "{\"ops\":[]}");
  auto [s2, b2] = newer.Receive();  // nothing happened during its hold
  EXPECT_EQ(s2, 200);
  EXPECT_EQ(b2, "{\"ops\":[]}");
}

TEST_F(TransportTest, ATapsPatchAndItsIdleMarkComeInOnePollAnswer) {
  unsigned short port = app.Start();
  Page p(port);
  ASSERT_FALSE(p.WaitOp("show").is_null());
  std::string count = p.IdOf("count");
  for (int tap = 1; tap <= 3; ++tap) {
    SCOPED_TRACE(tap);
    // The page's poll waits at the server before the tap is sent.
    RawConn poll(port);
    poll.Send("GET /s/" + p.sid + "/poll?ack=" + std::to_string(p.applied) +
              " HTTP/1.1\r\nHost: x\r\n\r\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    p.Click("count");
    auto [status, body] = poll.Receive();
    ASSERT_EQ(status, 200);
    json ops = json::parse(body)["ops"];
    std::vector<std::string> kinds;
    for (auto& op : ops) {
      kinds.push_back(op["op"]);
      p.applied = op["n"];
    }
    EXPECT_EQ(kinds, (std::vector<std::string>{"set", "idle"}));
    EXPECT_EQ(ops.back()["upto"], tap);
  }
}

}  // namespace
}  // namespace webtest
