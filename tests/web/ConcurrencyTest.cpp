// The web layer under many threads at once: pages that tap, poll from two places and end
// amid their answers, and a server stopping while pages still load. Run under ThreadSanitizer
// (scripts/tsan) these show races; any build shows lost answers and sessions that never end.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "TestForms.h"

namespace webtest {
namespace {

// Waits (a while) for `done`; false if it never came.
bool Eventually(const std::function<bool()>& done) {
  for (int i = 0; i < 1000 && !done(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return done();
}

TEST(Concurrency, PagesThatTapPollTwiceAndEndAreAllAnsweredAndAllEnd) {
  P().Clear();
  web::WebApplication app;
  ConfigureTestApp(app);
  app.RegisterLoginForm<MainT>();
  // The housekeeping pass releases held polls while the taps' patches release others.
  app.PollHold = std::chrono::milliseconds(20);
  unsigned short port = app.Start();
  constexpr int kPages = 8, kTaps = 25;
  std::atomic<int> wrong{0};  // answers that are not what the protocol promises
  auto page = [&] {
    Page p(port);
    if (p.WaitOp("show").is_null()) return void(++wrong);
    std::atomic<bool> ended{false};
    // A second poller, as a page reloading its poll would be: each poll releases the other's.
    std::thread other([&] {
      long long ack = 0;
      for (;;) {
        Reply r = Http(port, "GET", "/s/" + p.sid + "/poll?ack=" + std::to_string(ack));
        json j = r.Json();
        if (j.is_object() && j.contains("expired")) return;  // ended, or already dropped
        if (r.status != 200 || !j.is_object()) return void(++wrong);
        for (auto& op : j["ops"]) ack = std::max(ack, op["n"].get<long long>());
        if (ended && j["ops"].empty()) return;
      }
    });
    for (int t = 0; t < kTaps; ++t) {
      if (p.Click("count").status != 200) ++wrong;
      p.Poll();
    }
    if (Http(port, "POST", "/s/" + p.sid + "/end").status != 204) ++wrong;
    ended = true;
    other.join();
  };
  std::vector<std::thread> pages;
  for (int i = 0; i < kPages; ++i) pages.emplace_back(page);
  for (auto& t : pages) t.join();
  EXPECT_EQ(wrong, 0);
  EXPECT_TRUE(Eventually([] { return P().Count("module destroy") == kPages; }));
  EXPECT_TRUE(Eventually([&] { return app.SessionCount() == 0; }));
  app.Stop();
}

int Created() {
  int n = 0;
  for (auto& line : P().Log()) n += line.rfind("module create", 0) == 0;
  return n;
}

TEST(Concurrency, AServerStoppingAmidPageLoadsEndsEverySessionThatGotIn) {
  // Each round stops the server amid page loads; a session let in while the stop gathers the
  // others would never be ended, and the stop would wait for it for ever.
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    P().Clear();
    auto app = std::make_unique<web::WebApplication>();
    ConfigureTestApp(*app);
    unsigned short port = app->Start();
    std::atomic<int> loaded{0};
    std::atomic<bool> done{false};
    std::vector<std::thread> loaders;
    for (int i = 0; i < 6; ++i)
      loaders.emplace_back([&] {
        while (!done) {
          try {
            if (Http(port, "GET", "/").status == 200) ++loaded;
          } catch (const std::exception&) {
            return;  // the server no longer listens
          }
        }
      });
    while (loaded < 6) std::this_thread::yield();
    app->Stop();
    EXPECT_EQ(P().Count("module destroy"), Created());
    done = true;
    app.reset();  // closes the connections the loaders may still wait on
    for (auto& t : loaders) t.join();
  }
}

}  // namespace
}  // namespace webtest
