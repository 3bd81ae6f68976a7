// The login form's result reaches the layer however its OnShow ends.
#include <gtest/gtest.h>

#include "TestForms.h"

namespace webtest {
namespace {

// Signs in by itself as soon as it is shown, as a form with a remembered user would.
class AutoLogin : public TUnimForm {
 public:
  AutoLogin() {
    SetCaption("Auto");
    OnShow = [this](TObject*) { SetModalResult(1); };
  }
};

// Fails while it is shown; the user signs in with its button afterwards.
class FailingLogin : public TUnimForm {
 public:
  FailingLogin() {
    SetCaption("Failing");
    auto* b = new TUnimButton(this);
    b->Name = "enter";
    b->OnClick = [this](TObject*) { SetModalResult(1); };
    OnShow = [](TObject*) { throw std::runtime_error("bad cookie"); };
  }
};

class Menu : public TUnimForm {
 public:
  Menu() {
    SetCaption("Menu");
    OnShow = [](TObject*) { P().Add("menu shown"); };
  }
};

class ModalDone : public ::testing::Test {
 protected:
  void SetUp() override {
    P().Clear();
    ConfigureTestApp(app);
    app.RegisterMainForm<Menu>();
  }
  void TearDown() override { app.Stop(); }
  web::WebApplication app;
};

TEST_F(ModalDone, AFormClosedByItsOwnShowStillGivesItsResult) {
  app.RegisterLoginForm<AutoLogin>();
  Page p(app.Start());
  EXPECT_TRUE(P().WaitFor("menu shown"));
}

TEST_F(ModalDone, AFailedShowLeavesTheFormWaitingForItsResult) {
  app.RegisterLoginForm<FailingLogin>();
  Page p(app.Start());
  json box = p.WaitOp("msg");
  ASSERT_FALSE(box.is_null());
  EXPECT_EQ(box["text"], "bad cookie");
  p.Event(box["id"], "answer", {{"btn", 0}});
  p.Click("enter");
  EXPECT_TRUE(P().WaitFor("menu shown"));
}

}  // namespace
}  // namespace webtest
