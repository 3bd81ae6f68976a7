// A page that is discarded tells the server, which ends its session at once as a time-out
// would: the module goes (with its attachment and claims) and the end is logged.
#include <thread>

#include "AppTest.h"

namespace webtest {
namespace {

class PageEnd : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    app.Log = [](const std::string& line) { P().Add("log " + line); };
    app.RegisterLoginForm<MainT>();
  }
  // Waits until the application holds `n` sessions.
  bool SessionsBecome(size_t n) {
    for (int i = 0; i < 100; ++i) {
      if (app.SessionCount() == n) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
};

TEST_F(PageEnd, TheEndOfAPageEndsItsSessionAtOnceAndTheOtherPagesGoOn) {
  Page gone = Open(), stays = Open();
  auto started = std::chrono::steady_clock::now();
  Reply r = Http(port, "POST", "/s/" + gone.sid + "/end");
  EXPECT_EQ(r.status, 204);
  ASSERT_TRUE(P().WaitFor("module destroy"));
  EXPECT_TRUE(SessionsBecome(1));
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
  EXPECT_TRUE(P().WaitFor("log Session ended (page closed), 127.0.0.1; sessions running: 1"));
  // Nobody reads an end message: the page is gone.
  gone.Poll();
  EXPECT_TRUE(gone.expired);
  EXPECT_TRUE(gone.WaitOp("end", 0).is_null());
  stays.Click("count");
  EXPECT_TRUE(stays.WaitProp("label", "text", "count 1"));
}

TEST_F(PageEnd, OnlyThePagesOwnPostEndsIt) {
  Page p = Open();
  struct Case {
    const char* name;
    std::string method;
    std::vector<std::pair<std::string, std::string>> headers;
    int status;
  } cases[] = {
      {"a GET", "GET", {}, 405},
      {"a HEAD", "HEAD", {}, 405},
      {"another site's post", "POST", {{"Origin", "http://evil.example"}}, 403},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Http(port, c.method, "/s/" + p.sid + "/end", "", c.headers).status, c.status);
  }
  EXPECT_EQ(Http(port, "POST", "/s/" + std::string(32, '0') + "/end").status, 404);
  p.Click("count");
  EXPECT_TRUE(p.WaitProp("label", "text", "count 1"));
  EXPECT_FALSE(P().Has("module destroy"));
}

}  // namespace
}  // namespace webtest
