// The limits that keep one page, or a script posing as many, from filling the memory or taking
// the server away from the waiters: sessions, what a session leaves unacknowledged, message
// boxes, poll answers, connections and descriptors. Small limits come through the settings.
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "AppTest.h"
#include "common/Ucommon.h"
#include "host/ServerModule.h"
#include "platform/rtl/SteadyClock.h"

namespace webtest {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

// Holds the handlers of "hold" until the test opens it (or for ten seconds at most).
struct Gate {
  std::mutex mu;
  std::condition_variable cv;
  bool open = false;
  void Wait() {
    std::unique_lock lk(mu);
    cv.wait_for(lk, std::chrono::seconds(10), [&] { return open; });
  }
  void Set(bool o) {
    std::lock_guard lk(mu);
    open = o;
    cv.notify_all();
  }
};
Gate& HoldGate() {
  static Gate g;
  return g;
}

// Buttons that leave the page work: texts of a given size, boxes nobody answers; a sign-in
// that marks the session established; a handler that holds its worker.
class Busy : public TUnimForm {
 public:
  Busy() {
    SetCaption("Busy");
    label = new TUnimLabel(this);
    label->Name = "label";
    Button("count", [this] {
      P().Add("count");
      label->SetCaption("count " + std::to_string(++counted));
    });
    Button("grow", [this] { label->SetCaption(std::string(1000, 'g') + std::to_string(++n)); });
    Button("huge", [this] { label->SetCaption(std::string(5000, 'h')); });
    Button("box",
           [] { UniSession().MessageDlg("Sure?", mtConfirmation, mbYes | mbNo, [](int) {}); });
    Button("signin", [] {
      UniSession().MarkEstablished();
      P().Add("signed in");
    });
    // Signed in as user 1 or 2.
    for (const char* user : {"1", "2"})
      Button((std::string("signin") + user).c_str(), [user] {
        UniSession().MarkEstablished(user);
        P().Add(std::string("signed in as ") + user);
      });
    Button("dialog", [] { FormOf<Dialog>().ShowModal([](TModalResult) {}); });
    typed = new TUnimEdit(this);
    typed->Name = "typed";
    typed->OnKeyUp = [](TObject*, int&, TShiftState) { P().Add("key"); };
    Button("hold", [] {
      P().Add("holding");
      HoldGate().Wait();
    });
    OnDestroy = [](TObject*) { P().Add("busy destroy"); };
  }
  TUnimLabel* label;
  TUnimEdit* typed;
  int n = 0, counted = 0;

 private:
  void Button(const char* name, std::function<void()> f) {
    auto* b = new TUnimButton(this);
    b->Name = name;
    b->OnClick = [f](TObject*) { f(); };
  }
};

// The test application with the busy form: the fixture's, or a case's own.
void ConfigureBusy(web::WebApplication& a) {
  ConfigureTestApp(a);
  a.PollHold = std::chrono::milliseconds(300);
  a.ServerMessages.TerminateMessage = "ended text";
  a.ServerMessages.UnavailableErrMsg = "Сервер не доступний. Спробуйте пізніше";
  a.Log = [](const std::string& line) { P().Add("log " + line); };
  a.RegisterLoginForm<Busy>();
}

class Limits : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    ConfigureBusy(app);
  }
  // `held` pages whose handlers hold their workers fill the limit the test set; then a flood
  // of pages. The refusal is logged once as `refused`.
  void FloodWhileEnding(int held, const std::string& refused);
  int LogLines(const std::string& start) {
    int n = 0;
    for (auto& l : P().Log()) n += l.rfind("log " + start, 0) == 0;
    return n;
  }
};

// Waits until the session's worker has ended (or ten seconds); true when it has.
bool WorkerEnded(web::WebApplication& a, const std::string& sid) {
  for (int i = 0; i < 500; ++i) {
    auto s = a.FindSession(sid);
    if (!s || !s->GetStanding().running) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// Signs the page's session in, as the session module does once the user is known.
void SignIn(Page& p) {
  p.Click("signin");
  ASSERT_FALSE(p.WaitOp("idle").is_null());
}

TEST_F(Limits, AtTheSessionLimitTheSessionLongestNotEstablishedMakesRoomAndOnlyThenAPageIsRefused) {
  app.MaxSessions = 3;
  Page a = Open();
  SignIn(a);
  Page b(port);  // loads, never calls back
  ASSERT_EQ(b.shell.status, 200);
  Page c = Open();  // on screen, its user not known yet
  // At the limit the session longest without its user goes: the page that never called back,
  // then the page that did; a signed-in session never.
  Page d = Open();
  EXPECT_EQ(d.shell.status, 200);
  EXPECT_TRUE(WorkerEnded(app, b.sid));
  EXPECT_FALSE(app.FindSession(c.sid)->Ending());
  Page e = Open();
  EXPECT_EQ(e.shell.status, 200);
  EXPECT_TRUE(WorkerEnded(app, c.sid));
  // The page that never called back gets nothing; the one on screen is told its session ended.
  for (int i = 0; i < 250 && app.FindSession(b.sid); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  b.Poll(0);
  EXPECT_TRUE(b.ops.empty());
  json end = c.WaitOp("end");
  ASSERT_FALSE(end.is_null());
  EXPECT_EQ(end["text"], app.ServerMessages.InvalidSessionMessage);
  EXPECT_EQ(end["reload"], true);
  EXPECT_EQ(P().Count("module create lang= ios=0 ip=127.0.0.1"), 5);
  EXPECT_EQ(LogLines("Session limit of 3 reached: sessions not established make room"), 1);
  // Every session has its user: the next page is refused, without a session.
  SignIn(d);
  SignIn(e);
  for (int i = 0; i < 2; ++i) {
    Reply busy = Http(port, "GET", "/");
    EXPECT_EQ(busy.status, 503);
    EXPECT_EQ(busy.headers["retry-after"], "10");
    EXPECT_EQ(busy.headers["content-type"], "text/html; charset=utf-8");
    EXPECT_NE(busy.headers["content-security-policy"].find("frame-ancestors"), std::string::npos);
    EXPECT_NE(busy.body.find("<p>Сервер не доступний. Спробуйте пізніше</p>"), std::string::npos);
  }
  EXPECT_EQ(P().Count("module create lang= ios=0 ip=127.0.0.1"), 5);
  EXPECT_EQ(LogLines("Session limit of 3 reached: every session is established"), 1);
  // The sessions in the server go on while the limit holds.
  a.Click("count");
  EXPECT_TRUE(a.WaitProp("label", "text", "count 1"));
  // A session that ends gives its place back.
  app.FindSession(e.sid)->RequestEnd(EndReason::Terminate);
  ASSERT_FALSE(e.WaitOp("end").is_null());
  Reply again;
  for (int i = 0; i < 100 && again.status != 200; ++i) {
    again = Http(port, "GET", "/");
    if (again.status != 200) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(again.status, 200);
}

// Makes room at either limit; the order is the same.
TEST_F(Limits, ThePageThatMakesRoomIsTheOneLongestWithoutAKeyOrTapBarePagesFirst) {
  struct Case {
    const char* what;
    std::function<void(web::WebApplication&)> set;
  } cases[] = {
      {"pages not signed in from one address",
       [](web::WebApplication& a) { a.MaxUnestablishedPerAddress = 4; }},
      {"sessions", [](web::WebApplication& a) { a.MaxSessions = 4; }},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    P().Clear();
    web::WebApplication own;
    ConfigureBusy(own);
    c.set(own);
    unsigned short ownPort = own.Start();
    // A page loaded (and shown, when `shown`), once the session it pushed out has gone.
    auto load = [&](bool shown) {
      Page p(ownPort);
      if (shown) {
        EXPECT_FALSE(p.WaitOp("show").is_null());
      }
      for (int i = 0; i < 500 && own.RunningSessions() > 4; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      return p;
    };
    auto key = [](Page& p) {
      EXPECT_EQ(p.Event(p.IdOf("typed"), "keyup", {{"key", 65}}).status, 200);
    };
    auto gone = [&](const Page& p) { return WorkerEnded(own, p.sid); };
    auto alive = [&](const Page& p) {
      auto s = own.FindSession(p.sid);
      return s && !s->Ending();
    };
    // A waiter types his password; another page is on screen; then a flood of bare loads.
    Page typing = load(true);
    key(typing);
    Page idle = load(true);
    std::vector<Page> bare;
    for (int i = 0; i < 6; ++i) bare.push_back(load(false));
    EXPECT_TRUE(alive(typing));
    EXPECT_TRUE(alive(idle));
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(gone(bare[i])) << i;
    // Pages that called back: bare pages go first, then the page that has had no key or tap
    // longest, however much older the typing page is.
    Page a = load(true), b = load(true);
    EXPECT_TRUE(gone(bare[4]));
    EXPECT_TRUE(gone(bare[5]));
    Page c = load(true);
    EXPECT_TRUE(gone(idle));
    EXPECT_TRUE(alive(typing));
    // Among pages whose users act, the one whose last key or tap is oldest.
    key(a);
    key(b);
    key(typing);
    Page d = load(true);
    EXPECT_TRUE(gone(c));
    key(d);
    Page e = load(true);
    EXPECT_TRUE(gone(a));
    for (Page* p : {&typing, &b, &d, &e}) EXPECT_TRUE(alive(*p));
    // The log tells the flood's pages from a waiter's.
    own.Stop();
    auto ended = [&](const std::string& why) {
      int n = 0;
      for (auto& l : P().Log()) n += l.rfind("log Session ended (made room: " + why, 0) == 0;
      return n;
    };
    EXPECT_EQ(ended("its page never called back)"), 6);
    EXPECT_EQ(ended("no key or tap on its page)"), 2);
    EXPECT_EQ(ended("its user's last key or tap "), 1);
  }
}

TEST_F(Limits, PastTheLimitOfAUsersSignedInSessionsTheOneIdleLongestEnds) {
  app.MaxEstablishedPerUser = 2;
  Page a = Open(), b = Open(), other = Open(), nameless = Open();
  a.Click("signin1");
  b.Click("signin1");
  other.Click("signin2");
  nameless.Click("signin");
  ASSERT_TRUE(P().WaitFor("signed in as 2"));
  ASSERT_TRUE(P().WaitFor("signed in"));
  // The user's first phone is in use; the second has been idle since its sign-in.
  a.Click("count");
  ASSERT_TRUE(a.WaitProp("label", "text", "count 1"));
  // The same user signs in on a third phone: the session idle longest ends.
  Page c = Open();
  c.Click("signin1");
  EXPECT_TRUE(WorkerEnded(app, b.sid));
  json end = b.WaitOp("end");
  ASSERT_FALSE(end.is_null());
  EXPECT_EQ(end["text"], "ended text");
  EXPECT_EQ(end["reload"], true);
  for (Page* p : {&a, &c, &other, &nameless}) EXPECT_FALSE(app.FindSession(p->sid)->Ending());
  EXPECT_EQ(LogLines("Signed-in sessions of user 1 reached the limit of 2"), 1);
  EXPECT_EQ(LogLines("Session ended (signed in elsewhere"), 1);
  // Sessions the module names no user for are never counted.
  for (int i = 0; i < 3; ++i) {
    Page more = Open();
    more.Click("signin");
  }
  EXPECT_FALSE(app.FindSession(nameless.sid)->Ending());
}

// What a session holds in events not yet run: its queue while the worker is busy, and the
// keys typed behind a modal form. Past the bound the events are refused (the page sends them
// again), never taken and dropped.
TEST_F(Limits, EventsNotYetRunAreBoundedInBytesAndRefusedPastIt) {
  const std::string big(60000, 'x');
  struct Case {
    const char* what;
    const char* busy;   // the button that keeps the events from running
    const char* event;  // what the page sends meanwhile
  } cases[] = {
      {"queued while a handler runs", "hold", "click"},
      {"keys typed behind a modal form", "dialog", "keyup"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    P().Clear();
    HoldGate().Set(false);
    struct Release {
      ~Release() { HoldGate().Set(true); }
    } release;
    Page p = Open();
    p.Click(c.busy);
    if (std::string(c.busy) == "hold") {
      ASSERT_TRUE(P().WaitFor("holding"));
    } else {
      ASSERT_FALSE(p.WaitFor([](const json& op) { return op["op"] == "show"; }).is_null());
    }
    const std::string typed = p.IdOf("typed");
    const std::string target = std::string(c.event) == "click" ? p.IdOf("count") : typed;
    int taken = 0;
    Reply r;
    for (int i = 0; i < 40; ++i) {
      r = p.Event(target, c.event, std::string(c.event) == "keyup" ? json{{"key", 65}} : json{},
                  {{typed, big}});
      if (r.status != 200) break;
      ++taken;
    }
    EXPECT_EQ(r.status, 429);
    EXPECT_GE(taken, 1);
    EXPECT_LE(static_cast<size_t>(taken) * big.size(), app.MaxQueuedEventBytes);
    EXPECT_FALSE(app.FindSession(p.sid)->Ending());
    if (std::string(c.busy) == "hold") {
      // Every event taken runs once the handler is done.
      HoldGate().Set(true);
      EXPECT_TRUE(p.WaitProp("label", "text", "count " + std::to_string(taken)));
      // Room again: the page's resent event is taken.
      EXPECT_EQ(p.Event(target, c.event, {}, {{typed, big}}).status, 200);
    }
  }
}

// A script sending events as fast as they are answered: past its burst a page is answered only
// at the rate it may keep up, so it costs the server a bounded share. Its events still run at
// once. The clock the rate is counted on stands still here and moves by hand.
TEST_F(Limits, APageSendingFasterThanAPersonIsAnsweredAtTheRateItMayKeepUp) {
  rtl::HoldSteadyClock();
  app.MaxEventRate = 10;
  app.EventBurst = 5;
  Page p = Open();
  for (int i = 1; i <= 5; ++i) ASSERT_EQ(p.Click("count").status, 200);
  std::atomic<int> status{0};
  std::thread late([&] { status = p.Click("count").status; });
  struct Join {
    std::thread& t;
    ~Join() {
      rtl::AdvanceSteadyClock(std::chrono::seconds(10));  // a failed case lets it go
      t.join();
    }
  } join{late};
  // It runs at once; its answer waits for its share of the rate (a tenth of a second).
  EXPECT_TRUE(p.WaitProp("label", "text", "count 6"));
  std::this_thread::sleep_for(std::chrono::milliseconds(600));  // three housekeeping passes
  EXPECT_EQ(status.load(), 0);
  rtl::AdvanceSteadyClock(std::chrono::milliseconds(100));
  for (int i = 0; i < 100 && status == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(status.load(), 200);
  // Back within its rate, a page is answered at once again.
  rtl::AdvanceSteadyClock(std::chrono::seconds(1));
  EXPECT_EQ(p.Click("count").status, 200);
  EXPECT_TRUE(p.WaitProp("label", "text", "count 7"));
}

TEST_F(Limits, APageThatLeavesTooMuchUnacknowledgedEndsItsSession) {
  struct Case {
    const char* what;
    std::function<void(web::WebApplication&)> set;
    const char* button;
  } cases[] = {
      {"operations", [](web::WebApplication& a) { a.MaxPendingOps = 40; }, "count"},
      {"bytes", [](web::WebApplication& a) { a.MaxPendingBytes = 20000; }, "grow"},
      {"message boxes", [](web::WebApplication& a) { a.MaxMessageBoxes = 3; }, "box"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    P().Clear();
    web::WebApplication own;
    ConfigureBusy(own);
    c.set(own);
    unsigned short ownPort = own.Start();
    Page other(ownPort), p(ownPort);
    ASSERT_FALSE(other.WaitOp("show").is_null());
    ASSERT_FALSE(p.WaitOp("show").is_null());
    long long seen = p.applied;
    // Taps go on, the page takes nothing: the session ends, however many taps it takes.
    for (int i = 0; i < 200 && !P().Has("module destroy"); ++i) {
      if (p.Click(c.button).Json().contains("expired")) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(P().WaitFor("module destroy"));
    std::vector<json> ops = p.Poll(seen);
    ASSERT_FALSE(ops.empty());
    EXPECT_EQ(ops.back()["op"], "end");
    EXPECT_EQ(ops.back()["text"], "ended text");
    if (std::string(c.button) != "box") {
      // What the page left is gone with the session; only the end is kept.
      EXPECT_EQ(ops.size(), 1u);
    }
    // Another page is not touched.
    other.Click("count");
    EXPECT_TRUE(other.WaitProp("label", "text", "count 1"));
    own.Stop();
  }
}

TEST_F(Limits, BoxesUpToTheLimitStayOpenAndOneMoreEndsTheSession) {
  app.MaxMessageBoxes = 3;
  Page p = Open();
  for (int i = 0; i < 3; ++i) p.Click("box");
  for (int i = 0; i < 3; ++i) ASSERT_FALSE(p.WaitOp("msg").is_null());
  p.Click("count");
  EXPECT_TRUE(p.WaitProp("label", "text", "count 1"));
  EXPECT_FALSE(P().Has("module destroy"));
  // The box one past the limit is never shown: the session ends instead.
  p.Click("box");
  EXPECT_TRUE(P().WaitFor("module destroy"));
  ASSERT_FALSE(p.WaitOp("end").is_null());
  int shown = 0;
  for (auto& op : p.ops) shown += op["op"] == "msg";
  EXPECT_EQ(shown, 3);
}

TEST_F(Limits, APollAnswerCarriesAtMostTheLimitAndTheRestFollows) {
  app.PollAnswerBytes = 3000;
  Page p = Open();
  for (int i = 0; i < 8; ++i) p.Click("grow");
  p.Click("huge");
  std::vector<json> all;
  for (int i = 0; i < 50; ++i) {
    long long before = p.applied;
    Reply r = Http(port, "GET", "/s/" + p.sid + "/poll?ack=" + std::to_string(before));
    json ops = r.Json()["ops"];
    // Several operations fit the limit; one larger than it goes alone.
    if (ops.size() > 1) {
      EXPECT_LE(r.body.size(), 3000u);
    }
    for (auto& op : ops) {
      EXPECT_EQ(op["n"], (all.empty() ? before : all.back()["n"].get<long long>()) + 1);
      all.push_back(op);
      p.applied = op["n"];
    }
    if (!all.empty() && all.back()["op"] == "idle" && all.back()["upto"] == 9) break;
  }
  int grows = 0;
  bool huge = false;
  for (auto& op : all) {
    if (op["op"] != "set") continue;
    std::string text = op["p"]["text"];
    grows += text[0] == 'g';
    huge = huge || text == std::string(5000, 'h');
  }
  EXPECT_EQ(grows, 8);
  EXPECT_TRUE(huge);
}

// A socket of the test's own, connected or not yet.
struct RawSocket {
  asio::io_context io;
  tcp::socket s{io};
  RawSocket() { s.open(tcp::v4()); }
  void Connect(unsigned short port) { s.connect({asio::ip::make_address("127.0.0.1"), port}); }
  // True once the server has closed its side (within a few seconds).
  bool ClosedByServer() {
    pollfd pfd{s.native_handle(), POLLIN | POLLRDHUP, 0};
    if (::poll(&pfd, 1, 5000) <= 0) return false;
    char c;
    return ::recv(s.native_handle(), &c, 1, MSG_DONTWAIT) <= 0;
  }
  Reply Request(const std::string& method, const std::string& target,
                const std::string& body = "") {
    http::request<http::string_body> req{http::string_to_verb(method), target, 11};
    req.set(http::field::host, "127.0.0.1");
    if (!body.empty()) req.set(http::field::content_type, "application/json");
    req.body() = body;
    req.prepare_payload();
    http::write(s, req);
    http::response<http::string_body> res;
    http::read(s, buf, res);
    Reply r;
    r.status = static_cast<int>(res.result_int());
    r.body = res.body();
    return r;
  }
  beast::flat_buffer buf;
};

TEST_F(Limits, AtTheConnectionLimitTheLongestWaitingConnectionMakesRoom) {
  app.Limits.maxConnections = 12;
  app.PollHold = std::chrono::milliseconds(3000);
  Page a = Open();
  // A page's long poll is work in progress: it is never closed to make room.
  Reply held;
  std::thread poller([&] {
    try {
      held = Http(port, "GET", "/s/" + a.sid + "/poll?ack=" + std::to_string(a.applied));
    } catch (const std::exception&) {  // closed under it
    }
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  std::vector<std::unique_ptr<RawSocket>> idle;
  for (int i = 0; i < 12; ++i) {
    idle.push_back(std::make_unique<RawSocket>());
    idle.back()->Connect(port);
  }
  // A new page and its taps still answer.
  Page b = Open();
  b.Click("count");
  EXPECT_TRUE(b.WaitProp("label", "text", "count 1"));
  poller.join();
  EXPECT_EQ(held.status, 200);
  EXPECT_TRUE(idle.front()->ClosedByServer());
  EXPECT_EQ(idle.back()->Request("GET", "/cgi/favicon.svg").status, 200);
  EXPECT_EQ(LogLines("Connection limit of 12 reached"), 1);
}

// Counts this process's open descriptors.
size_t OpenDescriptors() {
  size_t n = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n - 1;  // the directory's own, closed again by now
}

// A page and a tap on one connection; true when the tap ran. Each poll acknowledges what came,
// so it waits for news instead of answering the same at once, up to a deadline.
bool PageAndTap(RawSocket& c) {
  Reply page = c.Request("GET", "/");
  if (page.status != 200) return false;
  std::string sid = page.body.substr(page.body.find("\"sid\":\"") + 7, 32);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  long long ack = 0;
  auto pollUntil = [&](const std::function<bool(const json&)>& found) {
    while (std::chrono::steady_clock::now() < deadline) {
      json ops = c.Request("GET", "/s/" + sid + "/poll?ack=" + std::to_string(ack)).Json()["ops"];
      if (!ops.is_array()) return false;
      for (auto& op : ops) {
        ack = std::max(ack, op["n"].get<long long>());
        if (found(op)) return true;
      }
    }
    return false;
  };
  std::string count;
  pollUntil([&](const json& op) {
    if (op["op"] == "new")
      for (auto& ch : op["c"]["ch"])
        if (ch.value("name", "") == "count") count = ch["id"];
    return !count.empty();
  });
  json ev{{"seq", 1}, {"id", count}, {"type", "click"}};
  if (count.empty() ||
      c.Request("POST", "/s/" + sid + "/ev", json{{"ev", json::array({ev})}}.dump()).status != 200)
    return false;
  return pollUntil([](const json& op) { return op.dump().find("count 1") != std::string::npos; });
}

// Set in the process of its own that a test runs in: a file the test writes when it starts
// there, so that a filter that found no test does not pass for it.
constexpr const char* kOwnProcess = "SERVANTO_TEST_OWN_PROCESS";

// Runs the current test alone in a new process of this test binary; its output goes with this
// one's. The new process holds no thread of any other test.
::testing::AssertionResult RanInOwnProcess() {
  const ::testing::TestInfo* t = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string filter =
      std::string("--gtest_filter=") + t->test_suite_name() + "." + t->name();
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const std::filesystem::path started =
      std::filesystem::temp_directory_path() / ("servanto-own-process-" + std::to_string(getpid()));
  std::filesystem::remove(started);
  std::vector<std::string> env{std::string(kOwnProcess) + "=" + started.string()};
  // Not sharded again, and not writing over this run's report.
  for (char** e = environ; *e; ++e) {
    const std::string_view v = *e;
    if (v.rfind("GTEST_", 0) != 0 && v.rfind(kOwnProcess, 0) != 0) env.emplace_back(v);
  }
  std::vector<char*> argv{const_cast<char*>(self.c_str()), const_cast<char*>(filter.c_str()),
                          nullptr};
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::fflush(nullptr);
  pid_t pid = 0;
  if (const int err = posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv.data(), envp.data()))
    return ::testing::AssertionFailure() << "cannot start " << self << ": " << std::strerror(err);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  std::error_code ec;
  const bool ran = std::filesystem::remove(started, ec);
  if (!ran) return ::testing::AssertionFailure() << "the test did not start in its own process";
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the test's own process ended with status " << status;
}

// The limit of open descriptors holds for the whole process: the test runs in a process of its
// own, so that no other test's thread takes a descriptor meant for the server.
TEST_F(Limits, WithoutDescriptorsAcceptingPausesAndTheQueueIsServedInTurn) {
  const char* started = std::getenv(kOwnProcess);
  if (!started) {
    EXPECT_TRUE(RanInOwnProcess());
    return;
  }
  std::ofstream(started) << "started";
  using Clock = std::chrono::steady_clock;
  // Run once with descriptors to spare, then with none: the sanitizers' type checks need
  // descriptors of their own the first time they meet a type, so the first run meets them.
  for (bool tight : {false, true}) {
    SCOPED_TRACE(tight ? "descriptors short" : "descriptors to spare");
    P().Clear();
    std::atomic<Clock::rep> failedAt{0};
    web::WebApplication own;
    ConfigureBusy(own);
    own.Limits.acceptPause = std::chrono::milliseconds(300);
    own.Limits.maxConnections = tight ? 1000 : 3;  // else the connection limit makes room
    own.Log = [&](const std::string& line) {
      P().Add("log " + line);
      if (line.rfind("Cannot accept", 0) == 0) failedAt = Clock::now().time_since_epoch().count();
    };
    unsigned short ownPort = own.Start();
    std::vector<std::unique_ptr<RawSocket>> flood;
    for (int i = 0; i < 4; ++i) flood.push_back(std::make_unique<RawSocket>());
    RawSocket probe;
    timeval timeout{20, 0};
    setsockopt(probe.s.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    rlimit saved{};
    getrlimit(RLIMIT_NOFILE, &saved);
    struct Restore {
      rlimit r;
      ~Restore() { setrlimit(RLIMIT_NOFILE, &r); }
    } restore{saved};
    if (tight) {
      rlimit room = saved;
      room.rlim_cur = OpenDescriptors() + 2;  // two accepted connections
      ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &room), 0);
    }
    for (auto& f : flood) f->Connect(ownPort);
    // A page and its tap behind them, on one connection, while descriptors stay short.
    probe.Connect(ownPort);
    EXPECT_TRUE(PageAndTap(probe));
    Clock::rep answered = Clock::now().time_since_epoch().count();
    setrlimit(RLIMIT_NOFILE, &saved);
    if (tight) {
      // Accepting waited at least once instead of failing again at once; one line told it.
      ASSERT_NE(failedAt.load(), 0);
      EXPECT_GE(Clock::duration(answered - failedAt.load()), own.Limits.acceptPause);
      EXPECT_EQ(LogLines("Cannot accept connections (Too many open files)"), 1);
    }
    own.Stop();
  }
}

class ServerModuleLimits : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() / ("servanto-limits-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    SetExeFileNameForTesting((dir / "servanto").string());
  }
  void TearDown() override {
    SetExeFileNameForTesting("");
    std::filesystem::remove_all(dir);
  }
  // Checks the application the host makes from the settings file `ini` (nullptr: none).
  void WithSettings(const char* ini, const std::function<void(web::WebApplication&)>& check) {
    SCOPED_TRACE(ini ? ini : "no file");
    std::filesystem::remove(dir / "servanto.ini");
    if (ini) std::ofstream(dir / "servanto.ini") << ini;
    web::WebApplication app;
    TUniServerModule module(app);
    check(app);
  }
  std::filesystem::path dir;
};

TEST_F(ServerModuleLimits, MaxSessionsComesFromTheSettingsFile) {
  struct Case {
    const char* ini;  // nullptr: no settings file
    size_t max;
  } cases[] = {
      {nullptr, 500},
      {"[POS Setting]\nMaxSessions=40\n", 40},
      {"[POS Setting]\nMaxSessions=0\n", 500},
      {"[POS Setting]\nMaxSessions=-3\n", 500},
      {"[POS Setting]\nMaxSessions=many\n", 500},
  };
  for (auto& c : cases)
    WithSettings(c.ini, [&](web::WebApplication& app) { EXPECT_EQ(app.MaxSessions, c.max); });
}

void Limits::FloodWhileEnding(int held, const std::string& refused) {
  HoldGate().Set(false);
  struct Release {
    ~Release() { HoldGate().Set(true); }  // no worker stays held past the test
  } release;
  Start();
  std::vector<Page> pages;
  for (int i = 0; i < held; ++i) {
    pages.push_back(Open());
    pages.back().Click("hold");
  }
  for (int i = 0; i < 200 && P().Count("holding") < held; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(P().Count("holding"), held);
  // The first pages of the flood (their users typing since) each push a held session out; it
  // cannot end while its handler runs. Past the cap on ending sessions the pages are refused
  // and no further session is ended.
  std::vector<int> statuses;
  for (int i = 0; i < 6; ++i) {
    Page flood(port);
    statuses.push_back(flood.shell.status);
    if (flood.shell.status != 200) continue;
    ASSERT_FALSE(flood.WaitOp("show").is_null());
    flood.Event(flood.IdOf("typed"), "keyup", {{"key", 65}});
  }
  EXPECT_EQ(statuses, (std::vector<int>{200, 200, 503, 503, 503, 503}));
  int ending = 0;
  for (auto& p : pages) ending += app.FindSession(p.sid)->Ending();
  EXPECT_EQ(ending, 2);
  EXPECT_TRUE(app.FindSession(pages[0].sid)->Ending());
  EXPECT_TRUE(app.FindSession(pages[1].sid)->Ending());
  EXPECT_EQ(LogLines(refused), 1);
  // Once they have ended, pages make room again.
  HoldGate().Set(true);
  EXPECT_TRUE(WorkerEnded(app, pages[0].sid));
  EXPECT_TRUE(WorkerEnded(app, pages[1].sid));
  EXPECT_EQ(Http(port, "GET", "/").status, 200);
  EXPECT_FALSE(app.FindSession(pages.back().sid)->Ending());
}

TEST_F(Limits, WhileSessionsMadeToRoomAreStillEndingAFloodEndsNoMoreOfThem) {
  app.MaxSessions = 8;  // at most 2 ending at once
  FloodWhileEnding(8, "Session limit of 8 reached: too many sessions are still ending");
}

TEST_F(Limits, WhileAnAddresssPagesMadeToRoomAreStillEndingItsFloodEndsNoMoreOfThem) {
  app.MaxSessions = 8;  // at most 2 ending at once, and never reached here
  app.MaxUnestablishedPerAddress = 4;
  FloodWhileEnding(4, "Sessions not established from 127.0.0.1 reached the limit of 4: too many "
                   "sessions are still ending");
}

TEST_F(Limits, PastTheLimitPerAddressTheAddresssOldestSessionNotEstablishedMakesRoom) {
  app.MaxUnestablishedPerAddress = 2;
  app.TrustedProxy = "127.0.0.9";
  Start();
  auto from = [](const std::string& address, const std::string& forwarded = "") {
    From f{.address = address};
    if (!forwarded.empty()) f.headers = {{"X-Forwarded-For", forwarded}};
    return f;
  };
  auto page = [&](const From& f) {
    Page p(port, "", "", f);
    EXPECT_FALSE(p.WaitOp("show").is_null());
    return p;
  };
  // A signed-in session of the address does not count; another address is untouched.
  Page in = page(from("127.0.0.2"));
  SignIn(in);
  Page other1 = page(from("127.0.0.3")), other2 = page(from("127.0.0.3"));
  Page p1 = page(from("127.0.0.2")), p2 = page(from("127.0.0.2"));
  Page p3 = page(from("127.0.0.2"));
  EXPECT_TRUE(WorkerEnded(app, p1.sid));
  Page p4 = page(from("127.0.0.2"));
  EXPECT_TRUE(WorkerEnded(app, p2.sid));
  for (Page* p : {&in, &other1, &other2, &p3, &p4}) {
    p->Click("count");
    EXPECT_TRUE(p->WaitProp("label", "text", "count 1"));
  }
  EXPECT_EQ(LogLines("Sessions not established from 127.0.0.2 reached the limit of 2"), 1);

  // Behind the trusted proxy the forwarded address counts, in any of its spellings.
  Page v1 = page(from("127.0.0.9", "203.0.113.9:5100"));
  Page v2 = page(from("127.0.0.9", "[::ffff:203.0.113.9]:5200"));
  Page w = page(from("127.0.0.9", "2001:db8::7"));
  Page v3 = page(from("127.0.0.9", "::FFFF:cb00:7109"));
  EXPECT_TRUE(WorkerEnded(app, v1.sid));
  Page w2 = page(from("127.0.0.9", "[2001:0db8:0:0:0:0:0:7]:443"));
  Page w3 = page(from("127.0.0.9", "2001:DB8::7"));
  EXPECT_TRUE(WorkerEnded(app, w.sid));
  for (Page* p : {&v2, &v3, &w2, &w3}) EXPECT_FALSE(app.FindSession(p->sid)->Ending());
  // Each address at its limit is named once, also within the first one's minute.
  for (const char* address : {"127.0.0.2", "203.0.113.9", "2001:db8::7"})
    EXPECT_EQ(LogLines(std::string("Sessions not established from ") + address +
                       " reached the limit of 2: the one longest without a key or tap makes room"),
              1)
        << address;
}

TEST_F(ServerModuleLimits, TheLimitOfAUsersSignedInSessionsComesFromTheSettingsFile) {
  struct Case {
    const char* ini;  // nullptr: no settings file
    size_t perUser;
  } cases[] = {
      {nullptr, 10},
      {"[POS Setting]\nMaxSignedInPagesPerUser=3\n", 3},
      {"[POS Setting]\nMaxSignedInPagesPerUser=0\n", 10},
      {"[POS Setting]\nMaxSignedInPagesPerUser=-1\n", 10},
      {"[POS Setting]\nMaxSignedInPagesPerUser=ten\n", 10},
  };
  for (auto& c : cases)
    WithSettings(
        c.ini, [&](web::WebApplication& app) { EXPECT_EQ(app.MaxEstablishedPerUser, c.perUser); });
}

TEST_F(ServerModuleLimits, TheLimitPerAddressAndTheTrustedProxyComeFromTheSettingsFile) {
  struct Case {
    const char* ini;  // nullptr: no settings file
    size_t perAddress;
    const char* proxy;
  } cases[] = {
      {nullptr, 32, ""},
      {"[POS Setting]\nMaxSignInPagesPerAddress=5\nTrustedProxy=10.0.0.1\n", 5, "10.0.0.1"},
      {"[POS Setting]\nMaxSignInPagesPerAddress=0\n", 32, ""},
      {"[POS Setting]\nMaxSignInPagesPerAddress=-1\n", 32, ""},
  };
  for (auto& c : cases)
    WithSettings(c.ini, [&](web::WebApplication& app) {
      EXPECT_EQ(app.MaxUnestablishedPerAddress, c.perAddress);
      EXPECT_EQ(app.TrustedProxy, c.proxy);
    });
}

}  // namespace
}  // namespace webtest
