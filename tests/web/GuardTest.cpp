// What keeps other sites and forged requests away from a waiter's page: the answers' headers,
// methods, where events may come from, and how far their numbers may jump.
#include "AppTest.h"

namespace webtest {
namespace {

class Guard : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    app.RegisterLoginForm<MainT>();
  }
  // The page's own host, as a browser names it.
  std::string Host() const { return "127.0.0.1:" + std::to_string(port); }
  Reply Post(const Page& p, const std::string& body,
             const std::vector<std::pair<std::string, std::string>>& headers) {
    return Http(port, "POST", "/s/" + p.sid + "/ev", body, headers);
  }
};

TEST_F(Guard, EveryAnswerCarriesItsHeadersAndThePageItsPolicy) {
  Page p = Open();
  struct Case {
    const char* what;
    Reply reply;
  } cases[] = {
      {"page", p.shell},
      {"client file", Http(port, "GET", "/cgi/app.js")},
      {"not found", Http(port, "GET", "/nothing")},
      {"poll", Http(port, "GET", "/s/" + p.sid + "/poll?ack=0")},
      {"event", p.Click("count")},
      {"refused event", p.SendRaw("{")},
      {"unknown session", Http(port, "GET", "/s/0123456789abcdef0123456789abcdef/poll")},
      {"method", Http(port, "DELETE", "/")},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.reply.headers["x-content-type-options"], "nosniff");
    EXPECT_EQ(c.reply.headers["referrer-policy"], "same-origin");
  }
  // An answer the server writes before any handler (a malformed request) has them too.
  std::string raw = RawHttp(port, "NOT HTTP AT ALL\r\n\r\n");
  EXPECT_NE(raw.find(" 400 "), std::string::npos);
  EXPECT_NE(raw.find("X-Content-Type-Options: nosniff"), std::string::npos);

  std::string csp = p.shell.headers["content-security-policy"];
  EXPECT_NE(csp.find("frame-ancestors 'none'"), std::string::npos) << csp;
  EXPECT_NE(csp.find("script-src 'self';"), std::string::npos) << csp;
  EXPECT_NE(csp.find("object-src 'none'"), std::string::npos) << csp;
  EXPECT_EQ(p.shell.headers["x-frame-options"], "DENY");
  // The page holds no script text of its own: its settings are data, its code a file.
  EXPECT_EQ(p.shell.body.find("<script>"), std::string::npos);
  EXPECT_NE(p.shell.body.find("<script id=\"cfg\" type=\"application/json\">"), std::string::npos);
}

// The page's policy runs no script text, so a form's script comes as a file of the server.
class ScriptForm : public TUnimForm {
 public:
  ScriptForm() { SetClientScript("window.f = () => '</script>';"); }
};

TEST_F(Guard, AFormsScriptIsAFileOfTheServer) {
  app.RegisterLoginForm<ScriptForm>();
  Page p = Open();
  std::string src = p.ops[0]["c"]["p"]["script"];
  ASSERT_EQ(src.rfind("/r/", 0), 0u) << src;
  Reply file = Http(port, "GET", src);
  EXPECT_EQ(file.status, 200);
  EXPECT_EQ(file.headers["content-type"], "text/javascript; charset=utf-8");
  EXPECT_EQ(file.body, "window.f = () => '</script>';");
}

TEST_F(Guard, HeadAnswersLikeGetWithoutABody) {
  Start();
  for (const char* path : {"/cgi/app.js", "/cgi/base.css", "/nothing"}) {
    SCOPED_TRACE(path);
    Reply get = Http(port, "GET", path, "", {{"Accept-Encoding", "gzip"}});
    Reply head = Http(port, "HEAD", path, "", {{"Accept-Encoding", "gzip"}});
    EXPECT_EQ(head.status, get.status);
    EXPECT_EQ(head.headers["content-type"], get.headers["content-type"]);
    EXPECT_EQ(head.headers["content-encoding"], get.headers["content-encoding"]);
    EXPECT_EQ(head.headers["etag"], get.headers["etag"]);
    EXPECT_EQ(head.headers["content-length"], std::to_string(get.body.size()));
    EXPECT_EQ(head.body, "");
  }
  // The page's head has the page's headers but makes no session.
  Reply head = Http(port, "HEAD", "/");
  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(head.headers["content-type"], "text/html; charset=utf-8");
  EXPECT_NE(head.headers["content-security-policy"].find("frame-ancestors"), std::string::npos);
  EXPECT_EQ(app.SessionCount(), 0u);
  EXPECT_TRUE(P().Log().empty());
  // No body follows on the connection: the next answer on it reads whole.
  std::string two =
      RawHttp(port,
              "HEAD /cgi/app.js HTTP/1.1\r\nHost: x\r\n\r\n"
              "GET /cgi/favicon.svg HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  size_t second = two.find("HTTP/1.1 200", 1);
  ASSERT_NE(second, std::string::npos) << two;
  EXPECT_EQ(two.find("<svg"), two.find("\r\n\r\n", second) + 4);
}

TEST_F(Guard, AMethodNotAllowedSaysWhichAre) {
  Page p = Open();
  std::string s = "/s/" + p.sid;
  struct Case {
    const char* method;
    std::string path;
    const char* allow;
  } cases[] = {
      {"POST", "/", "GET, HEAD"},
      {"PUT", "/cgi/app.js", "GET, HEAD"},
      {"GET", s + "/ev", "POST"},
      {"HEAD", s + "/ev", "POST"},
      {"POST", s + "/poll?ack=0", "GET"},
      {"HEAD", s + "/poll?ack=0", "GET"},
      {"DELETE", "/r/anything", "GET, HEAD"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.path);
    Reply r = Http(port, c.method, c.path);
    EXPECT_EQ(r.status, 405);
    EXPECT_EQ(r.headers["allow"], c.allow);
  }
  // None of it touched the session: it still answers, and nothing was acknowledged.
  p.Click("count");
  EXPECT_TRUE(p.WaitProp("label", "text", "count 1"));
}

TEST_F(Guard, EventsComeOnlyAsJsonFromThePagesOwnOrigin) {
  Page p = Open();
  std::string count = p.IdOf("count");
  struct Case {
    std::string contentType, origin;
    int status;
  } cases[] = {
      {"application/json", "", 200},
      {"application/json; charset=utf-8", "http://" + Host(), 200},
      {"Application/JSON", "HTTP://" + Host(), 200},
      {"text/plain", "", 415},
      {"text/plain;charset=UTF-8", "http://" + Host(), 415},
      {"application/x-www-form-urlencoded", "", 415},
      {"", "", 415},
      {"application/jsonp", "", 415},
      {"application/json", "http://evil.example", 403},
      {"application/json", "http://127.0.0.1:1", 403},
      {"application/json", "null", 403},
      {"application/json", "http://" + Host() + ".evil.example", 403},
      {"text/plain", "http://evil.example", 403},
  };
  int accepted = 0;
  for (auto& c : cases) {
    SCOPED_TRACE(c.contentType + " from " + c.origin);
    std::vector<std::pair<std::string, std::string>> h{{"Host", Host()}};
    if (!c.contentType.empty()) h.emplace_back("Content-Type", c.contentType);
    if (!c.origin.empty()) h.emplace_back("Origin", c.origin);
    json ev{{"seq", p.seq + 1}, {"id", count}, {"type", "click"}};
    Reply r = Post(p, json{{"ev", json::array({ev})}}.dump(), h);
    EXPECT_EQ(r.status, c.status) << r.body;
    if (r.status == 200) {
      ++p.seq;
      ++accepted;
    }
  }
  // A foreign page cannot read or acknowledge the page's operations either.
  EXPECT_EQ(Http(port, "GET", "/s/" + p.sid + "/poll?ack=0", "",
                 {{"Host", Host()}, {"Origin", "http://evil.example"}})
                .status,
            403);
  p.Click("count");
  EXPECT_TRUE(p.WaitProp("label", "text", "count " + std::to_string(accepted + 1)));
  EXPECT_EQ(P().Count("count"), accepted + 1);
}

TEST_F(Guard, AnEventNumberFarAheadIsRefusedAndThePagesNextTapRuns) {
  Page p = Open();
  p.Click("count");
  EXPECT_TRUE(p.WaitProp("label", "text", "count 1"));
  std::string count = p.IdOf("count");
  auto forged = [&](long long seq) {
    json ev{{"seq", seq}, {"id", count}, {"type", "click"}};
    return p.SendRaw(json{{"ev", json::array({ev})}}.dump());
  };
  for (long long seq : {1LL + 1001, 1LL << 62}) {
    SCOPED_TRACE(seq);
    Reply r = forged(seq);
    EXPECT_EQ(r.status, 400);
    EXPECT_EQ(r.Json()["error"], "seq jumps ahead");
  }
  EXPECT_EQ(p.Click("count").Json()["ack"], 2);
  EXPECT_TRUE(p.WaitProp("label", "text", "count 2"));
  // Up to a thousand ahead is still a page's batch; the page learns of it from the answer.
  EXPECT_EQ(forged(2 + 1000).Json()["ack"], 1002);
  EXPECT_EQ(p.Click("count").Json()["ack"], 1002);
}

}  // namespace
}  // namespace webtest
