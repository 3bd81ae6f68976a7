// A wait for the user that the session's end wakes never returns into its handler: the code
// after it would go on for a user who is gone (a payment handler would record a payment).
#include <gtest/gtest.h>

#include <atomic>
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

// A data view whose next read, once armed, ends the session: the end then comes while the
// worker takes the answer to a wait, after the answer and before the wait returns.
class EndOnRead : public MemoryView {
 public:
  uint64_t ViewVersion() const override {
    if (armed.exchange(false)) UniSession().RequestEnd(EndReason::Terminate);
    return MemoryView::ViewVersion();
  }
  mutable std::atomic<bool> armed{false};
};

class Racer : public TUnimForm {
 public:
  Racer() {
    view.fields = {"NAME"};
    view.rows = {{"Tea"}};
    auto* list = new TUnimDBListGrid(this);
    list->Columns.resize(1);
    list->Columns[0].FieldName = "NAME";
    list->SetDataSource(&view);
    auto* b = new TUnimButton(this);
    b->Name = "message";
    b->OnClick = [](TObject*) {
      P().Add("wait");
      int r = UniSession().MessageDlg("Sure?", mtConfirmation, mbYes | mbNo);
      P().Add("after the wait " + std::to_string(r));
    };
    OnDestroy = [](TObject*) { P().Add("racer destroy"); };
  }
  static EndOnRead view;
};
EndOnRead Racer::view;

TEST(SessionEnd, AnEndThatComesWithTheAnswerStillWins) {
  P().Clear();
  web::WebApplication app;
  ConfigureTestApp(app);
  app.PollHold = std::chrono::milliseconds(300);
  app.RegisterLoginForm<Racer>();
  Page p(app.Start());
  ASSERT_FALSE(p.WaitOp("show").is_null());
  p.Click("message");
  json box = p.WaitOp("msg");
  ASSERT_FALSE(box.is_null());
  Racer::view.armed = true;
  p.Event(box["id"], "answer", {{"btn", mrYes}});
  ASSERT_TRUE(P().WaitFor("module destroy"));
  app.Stop();
  std::vector<std::string> log = P().Log();
  log.erase(log.begin(), log.begin() + P().IndexOf("wait"));
  EXPECT_EQ(log, (std::vector<std::string>{"wait", "racer destroy", "module destroy"}));
}

}  // namespace
}  // namespace webtest
