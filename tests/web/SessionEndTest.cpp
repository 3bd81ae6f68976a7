// A wait for the user that the session's end wakes never returns into its handler: the code
// after it would go on for a user who is gone (a payment handler would record a payment).
#include <gtest/gtest.h>

#include <memory>

#include "TestForms.h"

namespace webtest {
namespace {

// Each button waits in its own way and notes what happens after the wait. A handler that
// catches errors must not stop the unwinding either.
class Waits : public TUnimForm {
 public:
  Waits() {
    SetCaption("Waits");
    Button("modal", [] { return FormOf<Dialog>().ShowModal(); });
    Button("message",
           [] { return UniSession().MessageDlg("Sure?", mtConfirmation, mbYes | mbNo); });
    Button("prompt", [] {
      std::string value = "why";
      return UniSession().Prompt("Reason?", value, false);
    });
    OnDestroy = [](TObject*) { P().Add("waits destroy"); };
  }

 private:
  void Button(const char* name, std::function<int()> wait) {
    auto* b = new TUnimButton(this);
    b->Name = name;
    b->OnClick = [wait](TObject*) {
      P().Add("wait");
      try {
        int r = wait();
        P().Add("after the wait " + std::to_string(r));
      } catch (const std::exception& e) {
        P().Add(std::string("caught ") + e.what());
      }
      P().Add("after the handler's guard");
    };
  }
};

TEST(SessionEnd, NothingAfterAWaitRunsAndTheEndRunsInOrder) {
  struct Case {
    const char* button;
    bool stopServer;  // else the session alone ends
    std::vector<std::string> expected;
  } cases[] = {
      {"modal", false, {"wait", "dialog destroy", "waits destroy", "module destroy"}},
      {"message", false, {"wait", "waits destroy", "module destroy"}},
      {"prompt", false, {"wait", "waits destroy", "module destroy"}},
      {"modal", true, {"wait", "dialog destroy", "waits destroy", "module destroy"}},
      {"message", true, {"wait", "waits destroy", "module destroy"}},
      {"prompt", true, {"wait", "waits destroy", "module destroy"}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(std::string(c.button) + (c.stopServer ? " at server stop" : " at session end"));
    P().Clear();
    auto app = std::make_unique<web::WebApplication>();
    ConfigureTestApp(*app);
    app->RegisterLoginForm<Waits>();
    Page p(app->Start());
    json shown = p.WaitOp("show");
    ASSERT_FALSE(shown.is_null());
    p.Click(c.button);
    // The wait is on the page: the box or the dialog has come.
    ASSERT_FALSE(p.WaitFor([&](const json& op) {
                    return op["op"] == "msg" || (op["op"] == "show" && op["id"] != shown["id"]);
                  }).is_null());
    ASSERT_TRUE(P().WaitFor("wait"));
    if (c.stopServer) {
      app->Stop();
    } else {
      app->FindSession(p.sid)->RequestEnd(EndReason::Terminate);
      ASSERT_TRUE(P().WaitFor("module destroy"));
      json end = p.WaitOp("end");
      ASSERT_FALSE(end.is_null());
      app->Stop();
    }
    std::vector<std::string> log = P().Log();
    log.erase(log.begin(), log.begin() + P().IndexOf("wait"));
    EXPECT_EQ(log, c.expected);
  }
}

}  // namespace
}  // namespace webtest
