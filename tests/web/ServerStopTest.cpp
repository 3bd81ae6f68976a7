// A server that stops while pages are still loading: every session that got in ends with it,
// and the stop returns.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "TestForms.h"

namespace webtest {
namespace {

int Created() {
  int n = 0;
  for (auto& line : P().Log()) n += line.rfind("module create", 0) == 0;
  return n;
}

TEST(ServerStop, PagesLoadingWhileItStopsEndWithIt) {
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
