// The browser protocol over real HTTP on loopback: sessions, events, operations, waits.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "TestForms.h"
#include "platform/web/Compress.h"

namespace webtest {
namespace {

class WebTest : public ::testing::Test {
 protected:
  void SetUp() override {
    P().Clear();
    ConfigureTestApp(app);
    app.Title = "Test <&> page";
    app.PollHold = std::chrono::milliseconds(300);
    app.ServerMessages.InvalidSessionMessage = "expired text";
    app.ServerMessages.TerminateMessage = "ended text";
    app.RegisterLoginForm<MainT>();
  }
  void Start() { port = app.Start(); }
  void TearDown() override { app.Stop(); }
  // A page whose main form is on screen.
  Page Open(const std::string& cookie = "", const std::string& ua = "") {
    if (!port) Start();
    Page p(port, cookie, ua);
    EXPECT_FALSE(p.WaitOp("show").is_null());
    return p;
  }
  void WaitIdle(Page& p) {
    long long upto = p.seq;
    p.WaitFor([&](const json& op) { return op["op"] == "idle" && op["upto"] >= upto; });
  }

  web::WebApplication app;
  unsigned short port = 0;
};

TEST_F(WebTest, PageShellCarriesTitleThemeTextsAndSession) {
  Start();
  struct Case {
    std::string cookie, theme, size;
  } cases[] = {{"", "neptune", "size-normal"},
               {"_theme=ios; _view=1", "ios", "size-big"},
               {"_THEME=material", "material", "size-normal"},
               {"_theme=../../etc", "neptune", "size-normal"}};
  for (auto& c : cases) {
    Page p(port, c.cookie);
    SCOPED_TRACE(c.cookie);
    EXPECT_EQ(p.shell.status, 200);
    EXPECT_EQ(p.sid.size(), 32u);
    const std::string& b = p.shell.body;
    EXPECT_NE(b.find("<title>Test &lt;&amp;&gt; page</title>"), std::string::npos);
    EXPECT_NE(b.find("href=\"" + app.ClientUrl("themes/" + c.theme + ".css") + "\""), std::string::npos);
    EXPECT_NE(b.find(c.size), std::string::npos);
    EXPECT_NE(b.find("Wait &lt;please&gt; &amp; see"), std::string::npos);
    EXPECT_EQ(b.find("<please>"), std::string::npos);
  }
  // Every page load is a session of its own.
  Page a(port), b(port);
  EXPECT_NE(a.sid, b.sid);
}

// Behind the trusted proxy the last entry names the client: the proxy adds it after whatever the
// client wrote.
TEST_F(WebTest, SessionKeepsItsPeerAndEveryForwardedLineOfThePageRequest) {
  app.TrustedProxy = "127.0.0.1";
  Start();
  struct Case {
    std::string lines, forwarded, client;
  } cases[] = {
      {"", "", "127.0.0.1"},
      {"X-Forwarded-For: 203.0.113.9\r\n", "203.0.113.9", "203.0.113.9"},
      // A line the client wrote comes first; the proxy's own line follows it.
      {"X-Forwarded-For: 1.2.3.4, 5.6.7.8\r\nx-forwarded-for: 10.0.0.2\r\n",
       "1.2.3.4, 5.6.7.8, 10.0.0.2", "10.0.0.2"},
      {"X-Forwarded-For: 6.6.6.6, 7.7.7.7, 8.8.8.8, [2001:db8::5]:443\r\n",
       "6.6.6.6, 7.7.7.7, 8.8.8.8, [2001:db8::5]:443", "2001:db8::5"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.lines);
    std::string answer =
        RawHttp(port, "GET / HTTP/1.1\r\nHost: x\r\n" + c.lines + "Connection: close\r\n\r\n");
    size_t at = answer.find("\"sid\":\"");
    ASSERT_NE(at, std::string::npos) << answer;
    auto s = app.FindSession(answer.substr(at + 7, 32));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->RemoteAddress(), "127.0.0.1");
    EXPECT_EQ(s->ForwardedFor(), c.forwarded);
    EXPECT_EQ(s->ClientAddress(), c.client);
  }
}

TEST_F(WebTest, FirstPollBringsTheFormAndAnEventPatchesIt) {
  Page p = Open();
  EXPECT_FALSE(p.IdOf("count").empty());
  EXPECT_EQ(p.Click("count").Json()["ack"], 1);
  EXPECT_TRUE(p.WaitProp("label", "text", "count 1"));
  WaitIdle(p);
  EXPECT_EQ(P().Count("count"), 1);
}

TEST_F(WebTest, RepeatedEventNumberIsAcknowledgedAndRunsOnce) {
  Page p = Open();
  json ev{{"seq", 1}, {"id", p.IdOf("count")}, {"type", "click"}};
  std::string body = json{{"ev", json::array({ev})}}.dump();
  EXPECT_EQ(p.SendRaw(body).Json()["ack"], 1);
  EXPECT_EQ(p.SendRaw(body).Json()["ack"], 1);
  // A resent batch holding the old event and a new one queues only the new one.
  json ev2 = ev;
  ev2["seq"] = 2;
  EXPECT_EQ(p.SendRaw(json{{"ev", json::array({ev, ev2})}}.dump()).Json()["ack"], 2);
  p.seq = 2;
  WaitIdle(p);
  EXPECT_EQ(P().Count("count"), 2);
}

TEST_F(WebTest, UnacknowledgedOperationsAreSentAgain) {
  Page p = Open();
  long long before = p.applied;
  p.Click("count");
  Reply first, again;
  for (int i = 0; i < 50; ++i) {
    first = Http(port, "GET", "/s/" + p.sid + "/poll?ack=" + std::to_string(before));
    if (first.body.find("count 1") != std::string::npos) break;
  }
  ASSERT_NE(first.body.find("count 1"), std::string::npos);
  // The answer was "lost": the same numbered operations come again.
  again = Http(port, "GET", "/s/" + p.sid + "/poll?ack=" + std::to_string(before));
  EXPECT_EQ(first.Json()["ops"][0]["n"], again.Json()["ops"][0]["n"]);
  EXPECT_NE(again.body.find("count 1"), std::string::npos);
  // Once acknowledged they are gone.
  long long last = again.Json()["ops"].back()["n"];
  Reply after = Http(port, "GET", "/s/" + p.sid + "/poll?ack=" + std::to_string(last));
  EXPECT_EQ(after.body.find("count 1"), std::string::npos);
}

TEST_F(WebTest, ShowModalWaitsAndReturnsTheResult) {
  struct Case {
    const char* how;
    int result;
  } cases[] = {{"dlgOk", 1}, {"dlgYes", 6}, {"close", 2}};
  Page p = Open();
  for (auto& c : cases) {
    SCOPED_TRACE(c.how);
    P().Clear();
    p.Click("modal");
    json show = p.WaitFor([](const json& op) { return op["op"] == "show" && op["modal"] == true; });
    ASSERT_FALSE(show.is_null());
    EXPECT_TRUE(P().WaitFor("modal start"));
    EXPECT_FALSE(P().Has("modal " + std::to_string(c.result)));  // still waiting
    if (std::string(c.how) == "close")
      p.Event(show["id"], "close");
    else
      p.Click(c.how);
    EXPECT_TRUE(p.WaitProp("label", "text", "modal " + std::to_string(c.result)));
    EXPECT_FALSE(p.WaitOp("hide").is_null());
  }
}

TEST_F(WebTest, OnCloseCanKeepAFormOpen) {
  Page p = Open();
  p.Click("modal");
  ASSERT_FALSE(p.WaitFor([](const json& op) {
                  return op["op"] == "show" && op["modal"] == true;
                }).is_null());
  p.Click("dlgKeep");
  EXPECT_TRUE(P().WaitFor("close refused"));
  WaitIdle(p);
  EXPECT_FALSE(P().Has("closing"));
  for (auto& op : p.ops) EXPECT_NE(op["op"], "hide");
  p.Click("dlgOk");
  EXPECT_TRUE(p.WaitProp("label", "text", "modal 1"));
  EXPECT_EQ(P().Count("closing"), 1);
}

TEST_F(WebTest, EventsBelowAModalAreDroppedWhileBoxAnswersGetThrough) {
  Page p = Open();
  // A double tap: the second tap is queued behind the first, which opens the dialog.
  std::string modal = p.IdOf("modal");
  json evs = json::array({json{{"seq", 1}, {"id", modal}, {"type", "click"}},
                          json{{"seq", 2}, {"id", modal}, {"type", "click"}}});
  p.SendRaw(json{{"ev", evs}}.dump());
  p.seq = 2;
  ASSERT_FALSE(p.WaitFor([](const json& op) {
                  return op["op"] == "show" && op["modal"] == true;
                }).is_null());
  p.Click("dlgBox");
  json msg = p.WaitOp("msg");
  ASSERT_FALSE(msg.is_null());
  p.Click("count");  // on the main form, below the dialog
  p.Event(msg["id"], "answer", {{"btn", 1}});
  EXPECT_TRUE(P().WaitFor("inner answered 1"));
  p.Click("dlgOk");
  EXPECT_TRUE(p.WaitProp("label", "text", "modal 1"));
  WaitIdle(p);
  EXPECT_EQ(P().Count("modal start"), 1);
  EXPECT_EQ(P().Count("count"), 0);
}

TEST_F(WebTest, PromptWaitsForOkOrCancelWithText) {
  Page p = Open();
  p.Click("prompt");
  json msg = p.WaitOp("msg");
  ASSERT_FALSE(msg.is_null());
  EXPECT_EQ(msg["input"]["multiline"], true);
  EXPECT_EQ(msg["input"]["value"], "default");
  EXPECT_EQ(msg["buttons"], json::array({1, 2}));
  // A button the box does not offer is no answer.
  p.Event(msg["id"], "answer", {{"btn", 6}, {"text", "x"}});
  p.Event(msg["id"], "answer", {{"btn", 1}, {"text", "line 1\nline <2>"}});
  EXPECT_TRUE(p.WaitProp("label", "text", "prompt 1 line 1\nline <2>"));
  p.Click("prompt");
  msg = p.WaitOp("msg");
  p.Event(msg["id"], "answer", {{"btn", 2}, {"text", ""}});
  EXPECT_TRUE(p.WaitProp("label", "text", "prompt 2 "));
}

TEST(TypedNumbers, RoundOnTheirDigitsHalvesAwayFromZero) {
  struct Case {
    const char* typed;
    int decimals;
    const char* taken;
  } cases[] = {
      {"1.255", 2, "1.26"},   {"-1.255", 2, "-1.26"}, {"1.2549", 2, "1.25"},  {"9.995", 2, "10.00"},
      {"0,125", 2, "0,13"},   {".005", 2, "0.01"},    {"-0.004", 2, "0.00"},  {"2.5", 0, "3"},
      {"1.25", 2, "1.25"},    {"1.5", 6, "1.5"},      {"12", 2, "12"},        {"1.0000005", 6, "1.000001"},
      {"abc", 2, "abc"},      {"1.2.3", 1, "1.2.3"},  {"1e-5", 2, "1e-5"},    {"", 2, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(web::RoundTypedNumber(c.typed, c.decimals), c.taken) << c.typed << " " << c.decimals;
}

TEST_F(WebTest, TypedValuesAreCutToTheMaximumAndRoundedToTheDecimals) {
  Page p = Open();
  const std::string num = p.IdOf("num"), note = p.IdOf("note"), inputs = p.IdOf("inputs");
  // The handler sees the taken values, and the page is told them in place of what was typed.
  p.Event(inputs, "click", {}, {{num, "1.255"}, {note, "Привіт світ"}});
  EXPECT_TRUE(P().WaitFor("inputs 1.260000 Приві")) << ::testing::PrintToString(P().Log());
  EXPECT_TRUE(p.WaitProp("num", "value", "1.26"));
  EXPECT_TRUE(p.WaitProp("note", "value", "Приві"));
  // Values within the limits are taken as typed and not sent back; line breaks count.
  P().Clear();
  size_t before = p.ops.size();
  p.Event(inputs, "click", {}, {{num, "-2.5"}, {note, "a\nb😀c"}});
  EXPECT_TRUE(P().WaitFor("inputs -2.500000 a\nb😀c")) << ::testing::PrintToString(P().Log());
  WaitIdle(p);
  for (size_t i = before; i < p.ops.size(); ++i) EXPECT_NE(p.ops[i]["op"], "set") << p.ops[i];
  // A prompt's answer is cut the same way.
  p.Click("shortprompt");
  json msg = p.WaitOp("msg");
  ASSERT_FALSE(msg.is_null());
  EXPECT_EQ(msg["input"]["maxlen"], 4);
  p.Event(msg["id"], "answer", {{"btn", 1}, {"text", "Їжак\nі"}});
  EXPECT_TRUE(p.WaitProp("label", "text", "short 1 Їжак"));
}

TEST_F(WebTest, BoxWithCallbackReturnsAtOnceAndCallsBackLater) {
  Page p = Open();
  p.Click("confirm");
  json msg = p.WaitOp("msg");
  ASSERT_FALSE(msg.is_null());
  EXPECT_EQ(msg["buttons"], json::array({6, 7}));
  EXPECT_TRUE(p.WaitProp("label", "text", "asked"));
  p.Event(msg["id"], "answer", {{"btn", 6}});
  EXPECT_TRUE(p.WaitProp("label", "text", "confirmed 6"));
  // A second answer to the same box does nothing.
  p.Event(msg["id"], "answer", {{"btn", 7}});
  p.Click("count");
  EXPECT_TRUE(p.WaitProp("label", "text", "count 1"));
}

TEST_F(WebTest, SynchronizePushesProgressAndRunsTheQueuedStop) {
  Page p = Open();
  p.Click("sync");
  // Progress reaches the page while the handler still runs.
  EXPECT_FALSE(p.WaitFor([&](const json& op) {
                  return op["op"] == "set" && op["p"].contains("text") &&
                         op["p"]["text"].get<std::string>().rfind("step ", 0) == 0 &&
                         op["p"]["text"] != "step 0";
                }).is_null());
  p.Click("stop");
  EXPECT_TRUE(p.WaitProp("label", "text", "stopped"));
  EXPECT_LT(P().IndexOf("stop"), P().IndexOf("sync stopped"));
}

TEST_F(WebTest, AnErrorInAHandlerIsReportedAndTheSessionGoesOn) {
  Page p = Open();
  p.Click("fail");
  json msg = p.WaitOp("msg");
  ASSERT_FALSE(msg.is_null());
  EXPECT_EQ(msg["kind"], "error");
  EXPECT_EQ(msg["text"], "boom <b>");  // text; the page shows it as text
  p.Click("count");
  EXPECT_TRUE(p.WaitProp("label", "text", "count 1"));
}

TEST_F(WebTest, ADataSourceThatFailsIsReportedOnceAndTheSessionGoesOn) {
  Page p = Open();
  p.Click("breakview");
  json msg = p.WaitOp("msg");
  ASSERT_FALSE(msg.is_null());
  EXPECT_EQ(msg["text"], "rows unavailable");
  p.Click("count");
  p.Click("count");
  EXPECT_TRUE(p.WaitProp("label", "text", "count 2"));
  WaitIdle(p);
  int boxes = 0;
  for (auto& op : p.ops) boxes += op["op"] == "msg";
  EXPECT_EQ(boxes, 1);
}

TEST_F(WebTest, TapsOnHiddenOrDisabledControlsDoNothing) {
  Page p = Open();
  p.Click("gone");
  p.Click("off");
  p.Click("count");
  EXPECT_TRUE(p.WaitProp("label", "text", "count 1"));
  EXPECT_FALSE(P().Has("gone clicked"));
  EXPECT_FALSE(P().Has("off clicked"));
}

TEST_F(WebTest, EventsForAFormNotShownAreRejected) {
  Page p = Open();
  p.Click("unshown");
  WaitIdle(p);
  ASSERT_FALSE(P().value.empty());
  EXPECT_EQ(p.Event(P().value, "click").status, 200);
  p.Click("count");
  WaitIdle(p);
  EXPECT_FALSE(P().Has("unshown clicked"));
}

TEST_F(WebTest, SessionEndWakesAModalWaitAndUnwindsInOrder) {
  app.SessionTimeout = 1500;
  Page p = Open();
  p.Click("modal");
  ASSERT_TRUE(P().WaitFor("modal start"));
  // A wait for the user counts as idle: the session times out under it.
  json end = p.WaitOp("end");
  ASSERT_FALSE(end.is_null());
  EXPECT_EQ(end["text"], "expired text");
  EXPECT_EQ(end["reload"], true);
  ASSERT_TRUE(P().WaitFor("module destroy"));
  EXPECT_TRUE(P().Has("modal handler left"));
  EXPECT_FALSE(P().Has("modal 2"));
  EXPECT_FALSE(P().Has("modal 1"));
  EXPECT_LT(P().IndexOf("modal handler left"), P().IndexOf("dialog destroy"));
  EXPECT_LT(P().IndexOf("dialog destroy"), P().IndexOf("main destroy"));
  EXPECT_LT(P().IndexOf("main destroy"), P().IndexOf("module destroy"));
  p.Poll();
  EXPECT_TRUE(p.expired);
  EXPECT_TRUE(p.Click("count").Json()["expired"]);
}

TEST_F(WebTest, ARunningHandlerFinishesBeforeTheSessionEnds) {
  Page p = Open();
  p.Click("slow");
  ASSERT_TRUE(P().WaitFor("slow started"));
  app.FindSession(p.sid)->RequestEnd(EndReason::Terminate);
  ASSERT_TRUE(P().WaitFor("module destroy"));
  EXPECT_LT(P().IndexOf("slow finished"), P().IndexOf("main destroy"));
  json end = p.WaitOp("end");
  ASSERT_FALSE(end.is_null());
  EXPECT_EQ(end["text"], "ended text");
}

TEST_F(WebTest, ServerStopLetsARunningHandlerFinish) {
  Page p = Open();
  p.Click("slow");
  ASSERT_TRUE(P().WaitFor("slow started"));
  // The page's waiting poll gets the end of the session before the server goes.
  json end;
  std::thread poller([&] {
    try {
      end = p.WaitOp("end", 20);
    } catch (const std::exception&) {
    }
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  app.Stop();
  poller.join();
  EXPECT_TRUE(P().Has("slow finished"));
  EXPECT_LT(P().IndexOf("slow finished"), P().IndexOf("module destroy"));
  ASSERT_FALSE(end.is_null());
  EXPECT_EQ(end["text"], "ended text");
}

TEST_F(WebTest, ABusyHandlerIsNotTimedOut) {
  app.SessionTimeout = 600;  // the handler runs twice as long
  Page p = Open();
  p.Click("slow");
  ASSERT_TRUE(P().WaitFor("slow finished"));
  ASSERT_TRUE(P().WaitFor("module destroy"));
  EXPECT_LT(P().IndexOf("slow finished"), P().IndexOf("module destroy"));
}

TEST_F(WebTest, APageThatNeverCallsBackIsDroppedWithItsModule) {
  app.ShadowTimeout = std::chrono::milliseconds(300);
  Start();
  Page p(port);  // loads the page, never polls
  EXPECT_EQ(p.shell.status, 200);
  EXPECT_TRUE(P().WaitFor("module destroy", 5000));
  for (int i = 0; i < 100 && app.SessionCount() > 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(app.SessionCount(), 0u);
}

TEST_F(WebTest, CookiesAreReadWithoutRegardToCaseAndWrittenBeforeARestart) {
  Page p = Open("_LANG=3; _theme=ios; other=a%20b");
  EXPECT_TRUE(P().Has("module create lang=3 ios=0 ip=127.0.0.1"));
  p.Click("restart");
  json cookie = p.WaitOp("cookie");
  ASSERT_FALSE(cookie.is_null());
  EXPECT_EQ(cookie["name"], "_theme");
  EXPECT_EQ(cookie["value"], "ios");
  EXPECT_EQ(cookie["path"], "/");
  EXPECT_TRUE(std::regex_match(
      cookie["expires"].get<std::string>(),
      std::regex("[A-Z][a-z]{2}, \\d\\d [A-Z][a-z]{2} 20(29|30) \\d\\d:\\d\\d:\\d\\d GMT")));
  json restart = p.WaitOp("restart");
  ASSERT_FALSE(restart.is_null());
  EXPECT_LT(cookie["n"], restart["n"]);
  EXPECT_TRUE(P().WaitFor("module destroy"));
  EXPECT_TRUE(P().Has("after restart call"));
}

TEST_F(WebTest, AnIdleSessionTimesOut) {
  app.SessionTimeout = 300;
  Page p = Open();
  json end = p.WaitOp("end");
  ASSERT_FALSE(end.is_null());
  EXPECT_EQ(end["text"], "expired text");
  EXPECT_TRUE(P().WaitFor("module destroy"));
}

TEST_F(WebTest, LoginResultOneShowsTheMainFormAndTwoEndsTheSession) {
  app.RegisterLoginForm<LoginT>();
  app.RegisterMainForm<MainT>();
  Page a = Open();
  a.Click("loginOk");
  EXPECT_FALSE(a.WaitFor([&](const json& op) {
                  return op["op"] == "show" && op["modal"] == false;
                }).is_null());
  EXPECT_FALSE(a.IdOf("count").empty());
  Page b = Open();
  b.Click("loginCancel");
  json end = b.WaitOp("end");
  ASSERT_FALSE(end.is_null());
  EXPECT_EQ(end["text"], "ended text");
}

TEST_F(WebTest, ResponsesAreCompressedAsTheBrowserAccepts) {
  Start();
  std::ifstream in(std::string(SERVANTO_CLIENT_DIR) + "/app.js", std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  struct Case {
    const char* accept;
    const char* coding;
    web::Encoding enc;
  } cases[] = {{"gzip, deflate", "gzip", web::Encoding::Gzip},
               {"deflate", "deflate", web::Encoding::Deflate},
               {"gzip;q=0, deflate", "deflate", web::Encoding::Deflate},
               {"", "", web::Encoding::Identity}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.accept);
    Reply r = Http(port, "GET", "/cgi/app.js", "", {{"Accept-Encoding", c.accept}});
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.headers["content-encoding"], c.coding);
    EXPECT_EQ(web::Decompress(r.body, c.enc), ss.str());
    EXPECT_EQ(r.headers["content-type"], "text/javascript; charset=utf-8");
  }
  // A large operation batch is compressed too.
  Page p(port, "", "");
  Reply poll;
  for (int i = 0; i < 20 && poll.body.find("\"show\"") == std::string::npos; ++i)
    poll = Http(port, "GET", "/s/" + p.sid + "/poll?ack=0", "", {{"Accept-Encoding", "gzip"}});
  if (poll.headers["content-encoding"] == "gzip")
    poll.body = web::Decompress(poll.body, web::Encoding::Gzip);
  EXPECT_NE(poll.body.find("\"show\""), std::string::npos);
}

TEST_F(WebTest, StaticFilesStayInsideTheClientFolder) {
  Start();
  for (const char* path : {"/cgi/../CMakeLists.txt", "/cgi/%2e%2e/x", "/cgi/.hidden", "/cgi/",
                           "/cgi/controls/../app.js", "/nothing"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(Http(port, "GET", path).status, 404);
  }
  Reply r = Http(port, "GET", "/cgi/controls/list.js");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(
      Http(port, "GET", "/cgi/controls/list.js", "", {{"If-None-Match", r.headers["etag"]}}).status,
      304);
}

TEST_F(WebTest, BadRequestsGetAClearErrorAndLeaveTheSessionAlone) {
  Page p = Open();
  std::string count = p.IdOf("count");
  auto ev = [&](json e) { return json{{"ev", json::array({e})}}.dump(); };
  struct Case {
    std::string body;
    int status;
    std::string error;
  } cases[] = {
      {"{\"ev\":[", 400, "malformed JSON"},
      {"{\"ev\":5}", 400, "body must be"},
      {ev({{"seq", "1"}, {"id", count}, {"type", "click"}}), 400, "seq must be"},
      {ev({{"seq", 1}, {"id", 5}, {"type", "click"}}), 400, "id must be"},
      {ev({{"seq", 1}, {"id", "c99999"}, {"type", "click"}}), 400, "unknown control c99999"},
      {ev({{"seq", 1}, {"id", "zz"}, {"type", "click"}}), 400, "unknown control"},
      {ev({{"seq", 1}, {"id", count}, {"type", "explode"}}), 400, "unknown event type"},
      {ev({{"seq", 1}, {"id", p.IdOf("list")}, {"type", "tap"}, {"args", {{"row", "x"}}}}), 400,
       "row must be"},
      {ev({{"seq", 1}, {"id", p.IdOf("list")}, {"type", "tap"}, {"args", {{"row", 4294967296ll}}}}),
       400, "row must be"},
      {ev({{"seq", 1}, {"id", p.IdOf("list")}, {"type", "tap"}, {"args", {{"row", -1}}}}), 400,
       "row must be an integer >= 0"},
      {ev({{"seq", 1}, {"id", p.IdOf("list")}, {"type", "disclose"}, {"args", {{"row", -3}}}}), 400,
       "row must be an integer >= 0"},
      {ev({{"seq", 1}, {"id", p.IdOf("list")}, {"type", "win"}, {"args", {{"s", -1}, {"c", 5}}}}),
       400, "s and c must be integers >= 0"},
      {ev({{"seq", 1}, {"id", p.IdOf("list")}, {"type", "win"}, {"args", {{"s", 1}}}}), 400,
       "s and c must be"},
      {ev({{"seq", 1}, {"id", count}, {"type", "click"}, {"args", json::array()}}), 400,
       "args must be"},
      {ev({{"seq", 1}, {"id", count}, {"type", "click"}, {"vals", {{p.IdOf("edit"), {{"a", 1}}}}}}),
       400, "must be a string"},
      {ev({{"seq", 1}, {"id", "m77"}, {"type", "answer"}, {"args", {{"btn", 1}}}}), 400,
       "unknown message box"},
      {ev({{"seq", 1}, {"id", count}, {"type", "click"}, {"ops", -1}}), 400,
       "ops must be a non-negative integer"},
      {ev({{"seq", 1}, {"id", count}, {"type", "click"}, {"ops", "7"}}), 400, "ops must be"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.body);
    Reply r = p.SendRaw(c.body);
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(r.Json()["error"].get<std::string>().find(c.error), std::string::npos) << r.body;
  }
  json flood = json::array();
  for (int i = 1; i <= 1001; ++i) flood.push_back({{"seq", i}, {"id", count}, {"type", "click"}});
  Reply tooMany = p.SendRaw(json{{"ev", flood}}.dump());
  EXPECT_EQ(tooMany.status, 429);
  Reply big = p.SendRaw(std::string(100 * 1024, ' '));
  EXPECT_EQ(big.status, 413);
  Reply unknown = Http(port, "POST", "/s/0123456789abcdef0123456789abcdef/ev", "{\"ev\":[]}");
  EXPECT_EQ(unknown.status, 404);
  EXPECT_EQ(unknown.Json()["expired"], true);
  EXPECT_EQ(Http(port, "GET", "/s/" + p.sid + "/poll?ack=abc").status, 400);
  std::string huge = "GET / HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(20000, 'a') + "\r\n\r\n";
  EXPECT_NE(RawHttp(port, huge).find(" 431 "), std::string::npos);
  EXPECT_NE(RawHttp(port, "NOT HTTP AT ALL\r\n\r\n").find(" 400 "), std::string::npos);
  // None of it reached the handlers; the session still works.
  p.seq = 0;
  p.Click("count");
  EXPECT_TRUE(p.WaitProp("label", "text", "count 1"));
  EXPECT_EQ(P().Count("count"), 1);
}

TEST_F(WebTest, ListTapsMoveTheCurrentRowBeforeTheHandler) {
  Page p = Open();
  json rows = p.Prop("list", "rows");
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[1][0], "Cake <b>");
  json cols = p.Prop("list", "cols");
  EXPECT_FALSE(cols[0].contains("html"));
  EXPECT_EQ(cols[1]["html"], true);
  long long v = p.Prop("list", "rv");
  p.Event(p.IdOf("list"), "tap", {{"row", 2}, {"v", v}});
  EXPECT_TRUE(P().WaitFor("tap current=2 Soup & bread"));
  json cur = p.WaitOp("cur");
  ASSERT_FALSE(cur.is_null());
  EXPECT_EQ(cur["cur"], 2);
  // A tap on a row set the page no longer shows is dropped.
  p.Event(p.IdOf("list"), "tap", {{"row", 0}, {"v", v - 1}});
  WaitIdle(p);
  EXPECT_FALSE(P().Has("tap current=0 Tea"));
}

TEST_F(WebTest, ListChangesTravelAsRowPatches) {
  Page p = Open();
  auto menuRow = [](int i) {
    return json::array({"dish " + std::to_string(i), std::to_string(10 + i % 7) + ".50",
                        "group " + std::to_string(i / 50)});
  };
  json expected = json::array();
  for (int i = 0; i < 500; ++i) expected.push_back(menuRow(i));
  ASSERT_EQ(p.ListState("menu")["rows"], expected);
  auto run = [&](const std::string& cmd) {
    p.Event(p.IdOf("menudo"), "click", {}, {{p.IdOf("edit"), cmd}});
    WaitIdle(p);
  };
  // What each change sends, and the rows the page then holds.
  json newDish = json::array({"new dish", "1", "group 0"});
  struct Case {
    const char* cmd;
    json ch;
  } cases[] = {
      {"change 250", json::array({json::array({250, 1, json::array({json::array(
                                                         {"dish 250", "changed", "group 5"})})})})},
      {"insert 10", json::array({json::array({10, 0, json::array({newDish})})})},
      {"remove 20", json::array({json::array({20, 1, json::array()})})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cmd);
    size_t from = p.ops.size();
    run(c.cmd);
    json patch;
    for (size_t i = from; i < p.ops.size(); ++i) {
      EXPECT_NE(p.ops[i]["op"], "rows");
      if (p.ops[i]["op"] == "lp") patch = p.ops[i];
    }
    ASSERT_FALSE(patch.is_null());
    EXPECT_EQ(patch["ch"], c.ch);
    // About one row, whatever the length of the list.
    EXPECT_LT(patch.dump().size(), 160u) << patch.dump();
    std::string cmd = c.cmd;
    int at = std::stoi(cmd.substr(cmd.find(' ') + 1));
    if (cmd.rfind("change", 0) == 0) expected[at][1] = "changed";
    if (cmd.rfind("insert", 0) == 0) expected.insert(expected.begin() + at, newDish);
    if (cmd.rfind("remove", 0) == 0) expected.erase(expected.begin() + at);
    EXPECT_EQ(p.ListState("menu")["rows"], expected);
    EXPECT_EQ(p.ListState("menu")["rc"], expected.size());
  }
  // The same rows read again are no news; other rows are a new set, sent whole.
  size_t from = p.ops.size();
  run("reread");
  for (size_t i = from; i < p.ops.size(); ++i)
    EXPECT_TRUE(p.ops[i]["op"] != "rows" && p.ops[i]["op"] != "lp") << p.ops[i];
  run("other");
  json set = p.ops.back();
  for (size_t i = from; i < p.ops.size(); ++i)
    if (p.ops[i]["op"] == "rows") set = p.ops[i];
  EXPECT_EQ(set["op"], "rows");
  EXPECT_EQ(set["reset"], true);
  EXPECT_EQ(set["rows"], json::array({menuRow(0), menuRow(1), menuRow(2)}));
}

TEST_F(WebTest, ATapSentBeforeAPatchArrivedCountsOnlyOnARowThatStayed) {
  Page p = Open();
  const std::string menu = p.IdOf("menu");
  const long long v = p.ListState("menu")["rv"];
  p.Event(p.IdOf("menudo"), "click", {}, {{p.IdOf("edit"), "insert 10"}});
  WaitIdle(p);
  ASSERT_GT(p.ListState("menu")["rv"].get<long long>(), v);
  struct Case {
    int row;
    long long v;
    const char* tapped;  // the handler's line, "" when the tap is dropped
  } cases[] = {
      {5, v, "menu tap dish 5"},                // before the new row: still the same dish
      {15, v, ""},                              // after it: the index now holds another dish
      {10, v, ""},                              // the new row itself
      {15, v + 1, "menu tap dish 14"},          // the page had the patch
      {15, v + 2, ""},                          // a version the page cannot have seen
      {600, v + 1, ""},                         // no such row
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    P().Clear();
    p.Event(menu, "tap", {{"row", c.row}, {"v", c.v}});
    WaitIdle(p);
    auto log = P().Log();
    EXPECT_EQ(log.empty() ? "" : log.back(), c.tapped);
  }
}

TEST_F(WebTest, ALongListSendsOnlyTheWindowThePageAsksFor) {
  Page p = Open();
  const std::string stock = p.IdOf("stock");
  auto item = [](int i) { return json::array({"item " + std::to_string(i)}); };
  json st = p.ListState("stock");
  EXPECT_EQ(st["rc"], 10000);
  EXPECT_EQ(st["s"], 0);
  EXPECT_EQ(st["rows"].size(), 60u);
  // Each answer holds the rows asked for, inside the list and never more than 200.
  struct Case {
    int s, c;
    int first, size;
  } cases[] = {{9940, 60, 9940, 60}, {4000, 500, 4000, 200}, {9990, 60, 9990, 10}, {12000, 5, 9999, 1},
               {0, 0, 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.s) + " " + std::to_string(c.c));
    p.Event(stock, "win", {{"s", c.s}, {"c", c.c}});
    WaitIdle(p);
    st = p.ListState("stock");
    EXPECT_EQ(st["s"], c.first);
    ASSERT_EQ(st["rows"].size(), static_cast<size_t>(c.size));
    EXPECT_EQ(st["rows"][0], item(c.first));
    EXPECT_EQ(st["rc"], 10000);
  }
  // A tap reaches the record of its absolute row; a row the page does not hold is no tap.
  p.Event(stock, "win", {{"s", 9850}, {"c", 60}});
  WaitIdle(p);
  long long v = p.ListState("stock")["rv"];
  p.Event(stock, "tap", {{"row", 100}, {"v", v}});
  p.Event(stock, "tap", {{"row", 9876}, {"v", v}});
  EXPECT_TRUE(P().WaitFor("stock tap 9876 item 9876"));
  WaitIdle(p);
  EXPECT_FALSE(P().Has("stock tap 100 item 100"));
  EXPECT_EQ(p.ListState("stock")["cur"], 9876);
}

TEST_F(WebTest, ALongListPatchesItsWindowAndStartsANewSetAtItsCurrentRow) {
  Page p = Open();
  const std::string stock = p.IdOf("stock");
  p.Event(stock, "win", {{"s", 9940}, {"c", 60}});
  WaitIdle(p);
  auto run = [&](const std::string& cmd) {
    size_t from = p.ops.size();
    p.Event(p.IdOf("stockdo"), "click", {}, {{p.IdOf("edit"), cmd}});
    WaitIdle(p);
    std::vector<json> sent;
    for (size_t i = from; i < p.ops.size(); ++i)
      if (p.ops[i].contains("id") && p.ops[i]["id"] == stock) sent.push_back(p.ops[i]);
    return sent;
  };
  // A change outside the window sends nothing; inside it, that row.
  EXPECT_TRUE(run("change 10").empty());
  auto sent = run("change 9950");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["ch"], json::parse(R"([[9950, 1, [["changed"]]]])"));
  // A row added before the window shifts it by one: one row in, one out.
  sent = run("insert 100");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["op"], "lp");
  EXPECT_EQ(sent[0]["rc"], 10001);
  EXPECT_EQ(sent[0]["ch"], json::parse(R"([[9940, 0, [["item 9939"]]], [10000, 1, []]])"));
  json st = p.ListState("stock");
  EXPECT_EQ(st["rows"][0], json::array({"item 9939"}));
  EXPECT_EQ(st["rows"][11], json::array({"changed"}));
  EXPECT_EQ(st["rows"].size(), 60u);
  // Another row set: a window a third above its current row, which the page shows on top.
  sent = run("search 5000");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["op"], "rows");
  EXPECT_EQ(sent[0]["reset"], true);
  EXPECT_EQ(sent[0]["s"], 4980);
  EXPECT_EQ(sent[0]["cur"], 5000);
  EXPECT_EQ(sent[0]["rows"].size(), 60u);
  EXPECT_EQ(sent[0]["rows"][20], json::array({"found item 4999"}));
}

TEST_F(WebTest, EditedValuesReachTheFieldBeforeTheHandler) {
  Page p = Open();
  std::string name = p.IdOf("dbedit"), code = p.IdOf("code"), state = p.IdOf("state");
  // The value the page already shows does not put the dataset into edit.
  p.Event(state, "click", {}, {{name, "Tea"}});
  EXPECT_TRUE(P().WaitFor("state browse Tea code 1")) << ::testing::PrintToString(P().Log());
  // A read-only field keeps its value, and the page is told so.
  p.Event(state, "click", {}, {{code, "99"}});
  EXPECT_TRUE(P().WaitFor("state browse Tea code 1"));
  EXPECT_TRUE(p.WaitProp("code", "value", "1"));
  p.Event(state, "click", {}, {{name, "Green tea"}});
  EXPECT_TRUE(P().WaitFor("state edit Green tea code 1"));
  // The key-up handler reads the text typed with it.
  p.Event(p.IdOf("edit"), "keyup", {{"key", 13}}, {{p.IdOf("edit"), "abc"}});
  EXPECT_TRUE(p.WaitProp("label", "text", "typed abc"));
}

// Enter in the scan text, with what it holds, made when the page had `ops` operations.
json ScanEnter(Page& p, const std::string& text, long long ops) {
  const std::string scan = p.IdOf("scan");
  return json{{"seq", ++p.seq}, {"id", scan}, {"type", "keyup"}, {"args", {{"key", 13}}},
              {"vals", {{scan, text}}}, {"ops", ops}};
}

// Enter with `text`, made when the page had `ops` operations, is taken and searches `code`.
// The log starts again, so a code scanned twice is seen twice.
::testing::AssertionResult Scans(Page& p, const std::string& text, long long ops,
                                 const std::string& code) {
  P().Clear();
  const int status = p.SendRaw(json{{"ev", json::array({ScanEnter(p, text, ops)})}}.dump()).status;
  if (status != 200) return ::testing::AssertionFailure() << "answered " << status;
  if (!P().WaitFor("scanned " + code))
    return ::testing::AssertionFailure() << ::testing::PrintToString(P().Log());
  return ::testing::AssertionSuccess();
}

TEST_F(WebTest, TextTypedOnBeforeTheServerReplacedItGoesOnAfterTheNewText) {
  Page p = Open();
  const std::string scan = p.IdOf("scan");
  auto cleared = [&] {
    return p.WaitFor([&](const json& op) {
      return op["op"] == "set" && op["id"] == scan && op["p"].contains("value");
    });
  };
  const long long start = p.applied;
  ASSERT_TRUE(Scans(p, "4820001", start, "4820001"));
  json clear = cleared();
  ASSERT_FALSE(clear.is_null());
  EXPECT_EQ(clear["p"]["value"], "");
  EXPECT_EQ(clear["was"], "4820001");
  // Two more codes scanned before the page had the clearing: each is taken on its own.
  ASSERT_TRUE(Scans(p, "48200014820002", start, "4820002"));
  ASSERT_TRUE(Scans(p, "482000148200024820003", start, "4820003"));
  // The page had the first clearing, not the others.
  json second = cleared(), third = cleared();
  ASSERT_FALSE(third.is_null());
  EXPECT_EQ(second["was"], "4820002");
  EXPECT_EQ(third["was"], "4820003");
  ASSERT_TRUE(Scans(p, "48200024820003" "4820004", clear["n"].get<long long>(), "4820004"));
  cleared();
  // With everything applied, or with text changed inside what was replaced, it is as typed.
  const long long shown = p.applied;
  ASSERT_TRUE(Scans(p, "4820005", shown, "4820005"));
  cleared();
  ASSERT_TRUE(Scans(p, "482000X4820006", shown, "482000X4820006"));
  cleared();
  // The same code twice within one look-up, then again once the page has both clearings.
  const long long before = p.applied;
  ASSERT_TRUE(Scans(p, "4820007", before, "4820007"));
  ASSERT_TRUE(Scans(p, "48200074820007", before, "4820007"));
  cleared();
  cleared();
  ASSERT_TRUE(Scans(p, "4820007", p.applied, "4820007"));
  // Retyped over the old text while its clearing was on its way: taken as it stands, and a
  // later clearing of that text still counts.
  cleared();
  const long long retyped = p.applied;
  ASSERT_TRUE(Scans(p, "abc", retyped, "abc"));
  ASSERT_TRUE(Scans(p, "xyz", retyped, "xyz"));
  ASSERT_TRUE(Scans(p, "xyzq", retyped, "q"));
}

// The same code again once the page has its clearing, the event made at exactly that
// operation: the clearing is behind the page's text, so nothing of it is replaced.
TEST_F(WebTest, ACodeScannedAgainRightAfterItsClearingIsTakenAsTyped) {
  Page p = Open();
  const std::string scan = p.IdOf("scan");
  ASSERT_TRUE(Scans(p, "4820001", p.applied, "4820001"));
  const json clear = p.WaitFor([&](const json& op) {
    return op["op"] == "set" && op["id"] == scan && op["p"].contains("value");
  });
  ASSERT_FALSE(clear.is_null());
  ASSERT_EQ(clear["was"], "4820001");
  EXPECT_TRUE(Scans(p, "4820001", clear["n"].get<long long>(), "4820001"));
}

TEST_F(WebTest, ScansGoOnThroughALongSilenceAndThroughAWaitingHandler) {
  Page p = Open();
  const long long start = p.applied;
  auto key = [&](const std::string& text) { return ScanEnter(p, text, start); };
  // Forty codes while the page hears nothing back: each is searched on its own.
  std::string typed;
  for (int i = 10; i < 50; ++i) {
    const std::string code = "48200" + std::to_string(i);
    typed += code;
    ASSERT_TRUE(Scans(p, typed, start, code));
  }
  // Two codes run by a handler that waits (Synchronize) in between its steps.
  P().Clear();
  p.Click("slow");
  ASSERT_TRUE(P().WaitFor("slow started"));
  json a = key(typed + "4820101"), b = key(typed + "48201014820102");
  ASSERT_EQ(p.SendRaw(json{{"ev", json::array({a, b})}}.dump()).status, 200);
  ASSERT_TRUE(P().WaitFor("slow finished"));
  EXPECT_TRUE(P().WaitFor("scanned 4820101"));
  EXPECT_TRUE(P().WaitFor("scanned 4820102")) << ::testing::PrintToString(P().Log());
}

TEST_F(WebTest, KeysTypedBehindAModalFormRunInOrderOnceItCloses) {
  Page p = Open();
  const std::string scan = p.IdOf("scanEdit");
  const long long start = p.applied;
  // A key of the scan text, typed with `text` there, made when the page had `start` operations.
  auto key = [&](int code, const std::string& text, json vals = json::object()) {
    vals[scan] = text;
    return json{{"seq", ++p.seq}, {"id", scan},    {"type", "keyup"},
                {"args", {{"key", code}}}, {"vals", vals}, {"ops", start}};
  };
  auto dialog = [&] {
    return p.WaitFor([](const json& op) { return op["op"] == "show" && op["modal"] == true; });
  };
  ASSERT_EQ(p.SendRaw(json{{"ev", {key(13, "A1")}}}.dump()).status, 200);
  ASSERT_TRUE(P().WaitFor("editing A1"));
  ASSERT_FALSE(dialog().is_null());
  const std::string note = p.IdOf("dlgNote");
  auto noteFocus = [&] {
    return p.WaitFor([&](const json& op) { return op["op"] == "focus" && op["id"] == note; });
  };
  ASSERT_FALSE(noteFocus().is_null());
  // Two more codes typed into the scan text while the editor of the first is in front. A
  // value typed into the editor travels with them and goes in at once; the scan text's value
  // that travels with the editor's own event waits with the keys typed before it.
  json say{{"seq", ++p.seq},
           {"id", p.IdOf("dlgSay")},
           {"type", "click"},
           {"vals", {{scan, "A1B2"}}},
           {"ops", start}};
  json burst = json::array({key(66, "A1B"), say, key(13, "A1B2", {{note, "hello"}}),
                            key(67, "A1B2C"), key(13, "A1B2C3")});
  ASSERT_EQ(p.SendRaw(json{{"ev", burst}}.dump()).status, 200);
  p.Click("dlgSay");
  EXPECT_TRUE(P().WaitFor("note hello")) << ::testing::PrintToString(P().Log());
  // A tap behind the editor is still dropped (a second tap on what opened it).
  p.Click("count");
  WaitIdle(p);
  // Each code gets the editor in turn, with its own text. The tap on OK says, as a page does,
  // how many operations the page has: more than the kept keys had, whose texts still hold what
  // the closing editors cleared.
  for (const char* code : {"A1", "B2", "C3"}) {
    SCOPED_TRACE(code);
    json ok{{"seq", ++p.seq}, {"id", p.IdOf("dlgOk")}, {"type", "click"}, {"ops", p.applied}};
    ASSERT_EQ(p.SendRaw(json{{"ev", {ok}}}.dump()).status, 200);
    ASSERT_TRUE(P().WaitFor(std::string("edited ") + code)) << ::testing::PrintToString(P().Log());
    if (std::string(code) == "C3") break;
    ASSERT_FALSE(dialog().is_null());
    // The editor's focus answers the tap that let the kept key run, not the key: the page
    // takes it even when the user put the focus somewhere since the key went up.
    json focus = noteFocus();
    ASSERT_FALSE(focus.is_null());
    EXPECT_GE(focus["ev"].get<long long>(), ok["seq"].get<long long>());
  }
  WaitIdle(p);
  std::vector<std::string> turns;
  for (auto& line : P().Log())
    if (line.starts_with("edit")) turns.push_back(line);
  EXPECT_EQ(turns, (std::vector<std::string>{"editing A1", "edited A1", "editing B2", "edited B2",
                                              "editing C3", "edited C3"}));
  EXPECT_EQ(P().Count("count"), 0);
  EXPECT_EQ(p.Prop("scanEdit", "value"), "");
}

// The page sends a value with the next event of any control: the scan text's value that rides
// only with the editor's own event goes in after the key held before it, once the editor is
// gone, not ahead of it while the editor is in front.
TEST_F(WebTest, AValueRidingOnlyWithTheModalFormsEventWaitsBehindTheKeysHeldBeforeIt) {
  Page p = Open();
  const std::string scan = p.IdOf("scanEdit");
  const long long start = p.applied;
  auto event = [&](const std::string& id, const char* type, json args, json vals) {
    json e{{"seq", ++p.seq}, {"id", id}, {"type", type}, {"args", args}, {"ops", start}};
    if (!vals.is_null()) e["vals"] = vals;
    return e;
  };
  auto dialog = [&] {
    return p.WaitFor([](const json& op) { return op["op"] == "show" && op["modal"] == true; });
  };
  ASSERT_EQ(p.SendRaw(json{{"ev", {event(scan, "keyup", {{"key", 13}}, {{scan, "A1"}})}}}.dump())
                .status,
            200);
  ASSERT_TRUE(P().WaitFor("editing A1"));
  ASSERT_FALSE(dialog().is_null());
  // "B" goes up in the scan text behind the editor; "2" is typed and rides with a tap on the
  // editor's button.
  json burst = json::array({event(scan, "keyup", {{"key", 66}}, {{scan, "A1B"}}),
                            event(p.IdOf("dlgSay"), "click", json::object(), {{scan, "A1B2"}})});
  ASSERT_EQ(p.SendRaw(json{{"ev", burst}}.dump()).status, 200);
  EXPECT_TRUE(P().WaitFor("note ")) << ::testing::PrintToString(P().Log());
  p.Click("dlgOk");
  ASSERT_TRUE(P().WaitFor("edited A1")) << ::testing::PrintToString(P().Log());
  WaitIdle(p);
  // Enter in the scan text: its value went with the events before.
  json enter = event(scan, "keyup", {{"key", 13}}, nullptr);
  enter["ops"] = p.applied;
  ASSERT_EQ(p.SendRaw(json{{"ev", {enter}}}.dump()).status, 200);
  EXPECT_TRUE(P().WaitFor("editing B2")) << ::testing::PrintToString(P().Log());
  ASSERT_FALSE(dialog().is_null());
  p.Click("dlgOk");
  EXPECT_TRUE(P().WaitFor("edited B2")) << ::testing::PrintToString(P().Log());
}

TEST_F(WebTest, OnlyATextTheUserTypesOnSaysWhatItReplaced) {
  Page p = Open();
  auto id = [&](const char* name) { return p.IdOf(name); };
  p.Event(id("count"), "click", {},
          {{id("edit"), "abc"}, {id("note"), "abc"}, {id("num"), "1.5"}, {id("pass"), "secret"}});
  EXPECT_TRUE(P().WaitFor("count"));
  // A bound text shows another record's value.
  p.Event(id("dbedit"), "change", {}, {{id("dbedit"), "Tea"}});
  const size_t from = p.ops.size();
  p.Click("fill");
  p.Event(id("list"), "tap", {{"row", 1}, {"v", p.Prop("list", "rv")}});
  ASSERT_TRUE(p.WaitProp("dbedit", "value", "Cake <b>"));
  ASSERT_TRUE(p.WaitProp("blank", "value", "z"));
  const struct {
    const char* name;
    json was;  // null: none
  } cases[] = {{"edit", "abc"}, {"note", "abc"},   {"num", nullptr},    {"pass", nullptr},
               {"fixed", nullptr}, {"blank", nullptr}, {"dbedit", nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    json set;
    for (size_t i = from; i < p.ops.size(); ++i)
      if (p.ops[i]["op"] == "set" && p.ops[i]["id"] == id(c.name) &&
          p.ops[i]["p"].contains("value"))
        set = p.ops[i];
    ASSERT_FALSE(set.is_null());
    EXPECT_EQ(set.value("was", json()), c.was) << set;
  }
}

TEST_F(WebTest, BrowserSizesReachTheFormAndItsLists) {
  Page p = Open();
  std::string form = p.ops[0]["c"]["id"], list = p.IdOf("list");
  auto resize = [&](int w, int h, int lw, bool first) {
    json a{{"w", w}, {"h", h}, {"sw", w}, {"sh", h + 100}, {"lists", {{list, lw}}}};
    if (first) a["first"] = true;
    p.Event(form, "resize", a);
  };
  struct Case {
    int w, h, lw;
    bool first;
    const char* expect;  // the resize line, or "" when nothing changed
  } cases[] = {{400, 700, 380, true, "resize 400 700 380"},
               {400, 700, 380, false, ""},
               {400, 700, 300, false, "resize 400 700 300"},
               {800, 600, 300, false, "resize 800 600 300"}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.expect);
    P().Clear();
    resize(c.w, c.h, c.lw, c.first);
    WaitIdle(p);
    int lines = 0;
    for (auto& l : P().Log()) lines += l.rfind("resize ", 0) == 0;
    EXPECT_EQ(lines, *c.expect ? 1 : 0);
    if (*c.expect) {
      EXPECT_TRUE(P().Has(c.expect));
    }
    EXPECT_TRUE(P().Has("screen " + std::to_string(c.w) + " " + std::to_string(c.h + 100)));
  }
  p.Event(form, "ready");
  EXPECT_TRUE(P().WaitFor("ready"));
}

TEST(ClientInfo, PlatformAndBrowserComeFromTheUserAgent) {
  struct Case {
    const char* ua;
    unsigned platforms;
    web::BrowserKind browser;
  } cases[] = {
      {"Mozilla/5.0 (iPhone; CPU iPhone OS 16_0 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like "
       "Gecko) Version/16.0 Mobile/15E148 Safari/604.1",
       web::upMobile | web::upPhone | web::upiPhone | web::upiOS, web::BrowserKind::Safari},
      {"Mozilla/5.0 (iPad; CPU OS 15_0 like Mac OS X) AppleWebKit/605.1.15 CriOS/110.0 "
       "Mobile/15E148 Safari/604.1",
       web::upMobile | web::upTablet | web::upiPad | web::upiOS, web::BrowserKind::Chrome},
      {"Mozilla/5.0 (Linux; Android 12; SM-A125F) AppleWebKit/537.36 (KHTML, like Gecko) "
       "Chrome/110.0 Mobile Safari/537.36",
       web::upMobile | web::upPhone | web::upAndroid, web::BrowserKind::Chrome},
      {"Mozilla/5.0 (Linux; Android 11; Tab) AppleWebKit/537.36 Chrome/110.0 Safari/537.36 "
       "OPR/70.0",
       web::upMobile | web::upTablet | web::upAndroid, web::BrowserKind::Opera},
      {"Mozilla/5.0 (Windows NT 10.0; Win64; x64; rv:109.0) Gecko/20100101 Firefox/115.0",
       web::upDesktop, web::BrowserKind::Firefox},
      {"Mozilla/5.0 (Windows NT 6.1; Trident/7.0; rv:11.0) like Gecko", web::upDesktop,
       web::BrowserKind::IE},
      {"Mozilla/5.0 (compatible; Konqueror/4.5; Linux) KHTML/4.5.5 (like Gecko)", web::upDesktop,
       web::BrowserKind::Konqueror},
      {"", web::upDesktop, web::BrowserKind::Unknown},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.ua);
    EXPECT_EQ(web::DetectPlatforms(c.ua), c.platforms);
    EXPECT_EQ(web::DetectBrowser(c.ua), c.browser);
  }
}

TEST_F(WebTest, TheSessionKnowsItsBrowser) {
  Open("", "Mozilla/5.0 (iPhone; CPU iPhone OS 16_0 like Mac OS X) Safari/604.1");
  EXPECT_TRUE(P().Has("module create lang= ios=1 ip=127.0.0.1"));
  EXPECT_TRUE(P().Has("accessor ok"));
}

}  // namespace
}  // namespace webtest
