// How answers travel: written by the thread that answers, the rest by the I/O loop; polls held
// and released; one poll answer per tap; the page's event connection read by its idle worker.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "AppTest.h"
#include "TestForms.h"
#include "platform/web/TapTrace.h"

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
    // A server that never answers fails the test instead of hanging it.
    timeval limit{10, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  }
  ~RawConn() { ::close(fd_); }
  void Shutdown() { ::shutdown(fd_, SHUT_WR); }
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


// --- the page's event connection, read by the session's worker while it waits for the user

// What the layer's trace tells: which thread read each event request, and how often each
// session's idle worker took the page's connection.
struct Seen {
  std::mutex mu;
  std::condition_variable cv;
  std::vector<std::string> eventsReadOn;  // thread names
  std::map<std::string, int> lent;        // by session id
};
Seen& S() {
  static Seen s;
  return s;
}
// Holds the I/O loop that parses a request for /hold until the test lets it go: what that
// loop has queued waits meanwhile.
struct Hold {
  std::mutex mu;
  std::condition_variable cv;
  bool holding = false, released = false;
};
Hold& H() {
  static Hold h;
  return h;
}
void Record(web::trace::Hop hop, std::string_view key) {
  if (hop == web::trace::Hop::Parsed && key == "/hold") {
    std::unique_lock lk(H().mu);
    H().holding = true;
    H().cv.notify_all();
    H().cv.wait_for(lk, std::chrono::seconds(20), [] { return H().released; });
  } else if (hop == web::trace::Hop::Parsed && key.size() > 3 &&
             key.substr(key.size() - 3) == "/ev") {
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    std::lock_guard lk(S().mu);
    S().eventsReadOn.emplace_back(name);
  } else if (hop == web::trace::Hop::Lent) {
    std::lock_guard lk(S().mu);
    ++S().lent[std::string(key)];
    S().cv.notify_all();
  }
}

// Holds the "slow" button's handler until the test opens it.
struct Gate {
  std::mutex mu;
  std::condition_variable cv;
  bool open = false, running = false, timedOut = false;
};
Gate& G() {
  static Gate g;
  return g;
}

class GateT : public TUnimForm {
 public:
  GateT() {
    label = new TUnimLabel(this);
    label->Name = "label";
    auto* count = new TUnimButton(this);
    count->Name = "count";
    count->OnClick = [this](TObject*) { label->SetCaption("count " + std::to_string(++n)); };
    auto* slow = new TUnimButton(this);
    slow->Name = "slow";
    slow->OnClick = [this](TObject*) {
      std::unique_lock lk(G().mu);
      G().running = true;
      G().cv.notify_all();
      G().timedOut = !G().cv.wait_for(lk, std::chrono::seconds(10), [] { return G().open; });
      label->SetCaption("slow done");
    };
  }
  TUnimLabel* label;
  int n = 0;
};

class KeptConnection : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    app.RegisterLoginForm<GateT>();
    {
      std::lock_guard lk(S().mu);
      S().eventsReadOn.clear();
      S().lent.clear();
    }
    {
      std::lock_guard lk(G().mu);
      G().open = G().running = G().timedOut = false;
    }
    {
      std::lock_guard lk(H().mu);
      H().holding = H().released = false;
    }
    web::trace::sink = Record;
  }
  void TearDown() override {
    {
      std::lock_guard lk(G().mu);
      G().open = true;
      G().cv.notify_all();
    }
    Release();
    AppTest::TearDown();
    web::trace::sink = nullptr;
  }

  // Events as the page posts them, raw.
  static std::string EventPost(const Page& p, const std::string& body) {
    return "POST /s/" + p.sid +
           "/ev HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
  }
  // A tap as the page posts it, numbered `seq` (the page's next number when 0).
  std::string Tap(Page& p, const std::string& name, long long seq = 0) {
    if (!seq) seq = ++p.seq;
    return EventPost(
        p, json{{"ev", json::array({json{{"seq", seq}, {"id", p.IdOf(name)}, {"type", "click"}}})}}
               .dump());
  }
  // Sends a tap on `c` and checks its acknowledgement.
  void Acked(RawConn& c, Page& p, const std::string& name) {
    c.Send(Tap(p, name));
    auto [status, body] = c.Receive();
    EXPECT_EQ(status, 200);
    EXPECT_EQ(body, json({{"ok", true}, {"ack", p.seq}}).dump());
  }
  // Waits until the session's worker has taken the page's connection `times` times.
  bool Lent(const Page& p, int times) {
    std::unique_lock lk(S().mu);
    return S().cv.wait_for(lk, std::chrono::seconds(10), [&] { return S().lent[p.sid] >= times; });
  }
  // A new connection the page taps on, once the session's worker waits on it (its `lent`-th
  // lend).
  std::unique_ptr<RawConn> Kept(Page& p, int lent) {
    auto c = std::make_unique<RawConn>(port);
    Acked(*c, p, "count");
    EXPECT_TRUE(Lent(p, lent));
    return c;
  }
  void Release() {
    std::lock_guard lk(H().mu);
    H().released = true;
    H().cv.notify_all();
  }
  std::vector<std::string> ReadOn() {
    std::lock_guard lk(S().mu);
    return S().eventsReadOn;
  }
};

TEST_F(KeptConnection, TapsOnThePagesConnectionAreReadByItsWaitingWorker) {
  Page p = Open();
  RawConn ev(port);
  Acked(ev, p, "count");  // the first one tells the session which connection the page uses
  ASSERT_TRUE(p.WaitProp("label", "text", "count 1"));
  for (int tap = 2; tap <= 4; ++tap) {
    SCOPED_TRACE(tap);
    ASSERT_TRUE(Lent(p, tap - 1));
    Acked(ev, p, "count");
    EXPECT_TRUE(p.WaitProp("label", "text", "count " + std::to_string(tap)));
  }
  EXPECT_EQ(ReadOn(), (std::vector<std::string>{"web-io", "session", "session", "session"}));
  // A resent tap is acknowledged and never runs twice, on this path too.
  ASSERT_TRUE(Lent(p, 4));
  p.seq -= 1;
  Acked(ev, p, "count");
  Acked(ev, p, "count");
  EXPECT_TRUE(p.WaitProp("label", "text", "count 5"));
  EXPECT_FALSE(p.WaitProp("label", "text", "count 6", 1));
}

TEST_F(KeptConnection, ATapSentWhileAHandlerRunsIsAcknowledgedAtOnceAndRunsAfterIt) {
  Page p = Open();
  RawConn ev(port);
  Acked(ev, p, "count");
  ASSERT_TRUE(Lent(p, 1));
  Acked(ev, p, "slow");
  {
    std::unique_lock lk(G().mu);
    ASSERT_TRUE(G().cv.wait_for(lk, std::chrono::seconds(10), [] { return G().running; }));
  }
  // The handler holds the worker: the loop has the connection and acknowledges at once.
  Acked(ev, p, "count");
  {
    std::lock_guard lk(G().mu);
    EXPECT_FALSE(G().timedOut);
    G().open = true;
    G().cv.notify_all();
  }
  EXPECT_TRUE(p.WaitProp("label", "text", "slow done"));
  EXPECT_TRUE(p.WaitProp("label", "text", "count 2"));
  std::lock_guard lk(G().mu);
  EXPECT_FALSE(G().timedOut);
}

// Whatever the page (or anything else) sends on that connection is answered as an I/O thread
// would answer it, and the connection goes on.
TEST_F(KeptConnection, AnyRequestOnThePagesConnectionIsAnsweredAndTheConnectionGoesOn) {
  struct Case {
    const char* what;
    std::function<std::string(const Page&)> request;
    int status;
    const char* bodyHas;
  } cases[] = {
      {"a poll of the page",
       [](const Page& p) {
         return "GET /s/" + p.sid + "/poll?ack=" + std::to_string(p.applied) +
                " HTTP/1.1\r\nHost: x\r\n\r\n";
       },
       200, "\"ops\":"},
      {"a new page", [](const Page&) { return std::string("GET / HTTP/1.1\r\nHost: x\r\n\r\n"); },
       200, "\"sid\":"},
      {"an unknown address",
       [](const Page&) { return std::string("GET /nowhere HTTP/1.1\r\nHost: x\r\n\r\n"); }, 404,
       ""},
      {"an event of a control the session never made",
       [](const Page& p) {
         return EventPost(p, R"({"ev":[{"seq":999,"id":"c99999","type":"click"}]})");
       },
       400, "unknown control"},
  };
  Page p = Open();
  int lent = 0;
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto kept = Kept(p, ++lent);
    RawConn& ev = *kept;
    ev.Send(c.request(p));
    auto [status, body] = ev.Receive();
    EXPECT_EQ(status, c.status);
    EXPECT_NE(body.find(c.bodyHas), std::string::npos) << body;
    Acked(ev, p, "count");
    EXPECT_TRUE(p.WaitProp("label", "text", "count " + std::to_string(p.seq)));
  }
}

// The worker reads these too; the loop answers them as it answers its own.
TEST_F(KeptConnection, ABadRequestOnThePagesConnectionIsRefusedAndClosesIt) {
  struct Case {
    const char* what;
    std::string request;
    int status;
  } cases[] = {
      {"a header over its limit",
       "GET / HTTP/1.1\r\nHost: x\r\nX-Pad: " + std::string(9000, 'a') + "\r\n\r\n", 431},
      {"a body over its limit",
       "POST /s/x/ev HTTP/1.1\r\nHost: x\r\nContent-Length: 70000\r\n\r\n", 413},
      {"no HTTP at all", "HELLO THERE\r\n\r\n", 400},
  };
  Page p = Open();
  int lent = 0;
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto ev = Kept(p, ++lent);
    ev->Send(c.request);
    EXPECT_EQ(ev->Receive().first, c.status);
    EXPECT_EQ(ev->Receive().first, 0);  // closed
  }
  // Two taps in one write: both acknowledged in turn, both run once.
  auto kept = Kept(p, ++lent);
  RawConn& ev = *kept;
  long long before = p.seq;
  std::string both = Tap(p, "count");
  both += Tap(p, "count");
  ev.Send(both);
  for (long long seq : {before + 1, before + 2}) {
    auto [status, body] = ev.Receive();
    EXPECT_EQ(status, 200);
    EXPECT_EQ(body, json({{"ok", true}, {"ack", seq}}).dump());
  }
  EXPECT_TRUE(p.WaitProp("label", "text", "count " + std::to_string(p.seq)));
}

// At the connection limit the connection a worker waits on makes room like any idle one.
TEST_F(KeptConnection, AtTheConnectionLimitThePagesIdleConnectionMakesRoomAndThePageGoesOn) {
  app.Limits.maxConnections = 4;
  Page p = Open();
  RawConn ev(port);
  Acked(ev, p, "count");
  ASSERT_TRUE(Lent(p, 1));
  // Four newer connections, each with a request answered: every older one had to go.
  std::vector<std::unique_ptr<RawConn>> newer;
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    newer.push_back(std::make_unique<RawConn>(port));
    newer.back()->Send("GET /nowhere HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(newer.back()->Receive().first, 404);
  }
  EXPECT_EQ(ev.Receive().first, 0);
  newer.clear();
  RawConn again(port);
  Acked(again, p, "count");
  EXPECT_TRUE(p.WaitProp("label", "text", "count 2"));
}

TEST_F(KeptConnection, ATapThatComesInPiecesIsReadWholeWhoeverHoldsTheConnection) {
  Page p = Open();
  RawConn ev(port), other(port);
  Acked(ev, p, "count");
  for (bool handedBack : {false, true}) {
    SCOPED_TRACE(handedBack ? "the worker gives it back between the pieces" : "the worker reads both");
    ASSERT_TRUE(Lent(p, handedBack ? 3 : 1));
    // Numbered after the other connection's tap, which the page would have sent first.
    long long seq = p.seq + (handedBack ? 2 : 1);
    std::string tap = Tap(p, "count", seq);
    ev.Send(tap.substr(0, 30));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // A tap on another connection wakes the worker, which gives the page's connection back to
    // its loop with the first piece read.
    if (handedBack) Acked(other, p, "count");
    p.seq = seq;
    ev.Send(tap.substr(30));
    auto [status, body] = ev.Receive();
    EXPECT_EQ(status, 200);
    EXPECT_EQ(body, json({{"ok", true}, {"ack", seq}}).dump());
    EXPECT_TRUE(p.WaitProp("label", "text", "count " + std::to_string(p.seq)));
    // The worker takes the connection again only after its handler's answer has gone out: a
    // tap sent before that is read by the loop, and the worker never lends it a third time.
    if (!handedBack) {
      ASSERT_TRUE(Lent(p, 2));
    }
    Acked(ev, p, "count");  // the connection is the page's events connection again
    EXPECT_TRUE(p.WaitProp("label", "text", "count " + std::to_string(p.seq)));
  }
}

TEST_F(KeptConnection, ThePagesConnectionClosesWhenThePageClosesItOrItsWaitIsOver) {
  app.Limits.readTimeout = std::chrono::seconds(1);
  Page p = Open();
  {
    RawConn ev(port);
    Acked(ev, p, "count");
    ASSERT_TRUE(Lent(p, 1));
    ev.Shutdown();  // the page goes away
    EXPECT_EQ(ev.Receive().first, 0);
  }
  // The session goes on with the page's next connection.
  RawConn ev(port);
  Acked(ev, p, "count");
  EXPECT_TRUE(p.WaitProp("label", "text", "count 2"));
  ASSERT_TRUE(Lent(p, 2));
  // Idle past the keep-alive time: the server closes it, as it closes any idle connection.
  EXPECT_EQ(ev.Receive().first, 0);
  RawConn again(port);
  Acked(again, p, "count");
  EXPECT_TRUE(p.WaitProp("label", "text", "count 3"));
}

// The loop of a page's closed connection may answer the worker's ask for it only after the
// page has tapped on its next connection and the worker has gone back to waiting: that late
// "gone" still sends the worker to the new connection.
TEST_F(KeptConnection, AClosedConnectionsLateAnswerLeavesTheWorkerFreeToTakeThePagesNextOne) {
  app.IoThreads = 2;  // connections take the two loops in turn
  Page p = Open();
  RawConn ev(port);  // on loop A
  Acked(ev, p, "count");
  ASSERT_TRUE(Lent(p, 1));
  // All accepted before loop A is held (it may be the loop that accepts).
  RawConn next(port), hold(port);  // on B, and on A again
  for (RawConn* c : {&next, &hold}) {
    c->Send("GET /nowhere HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(c->Receive().first, 404);
  }
  // Held: the end of `ev` and the worker's ask for it wait on loop A.
  hold.Send("GET /hold HTTP/1.1\r\nHost: x\r\n\r\n");
  {
    std::unique_lock lk(H().mu);
    ASSERT_TRUE(H().cv.wait_for(lk, std::chrono::seconds(10), [] { return H().holding; }));
  }
  ev.Shutdown();  // the worker reads the end and asks loop A for `ev` again
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  Acked(next, p, "count");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the worker waits again
  Release();
  EXPECT_EQ(hold.Receive().first, 404);
  EXPECT_EQ(ev.Receive().first, 0);
  ASSERT_TRUE(Lent(p, 2));
  Acked(next, p, "count");
  EXPECT_TRUE(p.WaitProp("label", "text", "count 3"));
}

TEST_F(KeptConnection, ASessionThatEndsWhileItsWorkerWaitsOnTheConnectionGivesItBack) {
  Page p = Open();
  RawConn ev(port);
  Acked(ev, p, "count");
  ASSERT_TRUE(Lent(p, 1));
  EXPECT_EQ(Http(port, "POST", "/s/" + p.sid + "/end").status, 204);
  ev.Send(Tap(p, "count"));
  auto [status, body] = ev.Receive();
  EXPECT_EQ(status, 200);
  EXPECT_EQ(body, "{\"expired\":true}");
}

}  // namespace
}  // namespace webtest
