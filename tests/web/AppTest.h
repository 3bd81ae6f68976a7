#pragma once
// A fixture: the loopback test application, started on first use, and pages on it.
#include <gtest/gtest.h>

#include "TestForms.h"

namespace webtest {

class AppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    P().Clear();
    ConfigureTestApp(app);
    app.PollHold = std::chrono::milliseconds(300);
  }
  void TearDown() override { app.Stop(); }
  void Start() {
    if (!port) port = app.Start();
  }
  // A page whose first form is on screen.
  Page Open() {
    Start();
    Page p(port);
    EXPECT_FALSE(p.WaitOp("show").is_null());
    return p;
  }

  web::WebApplication app;
  unsigned short port = 0;
};

}  // namespace webtest
