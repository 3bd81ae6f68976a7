#pragma once
// Waiter screens on loopback: a real session (real session module, real screens) of a
// signed-in waiter whose cash shift is checked, driven through the page protocol as a browser
// drives it, with the page rebuilt from the operations the session sent.
//
// Use:
//
//   using MyTest = waitertest::DemoCopyTest;             // a fresh database copy, `db`
//   TEST_F(MyTest, Something) {
//     // other settings: shelltest::WriteSettings({.database = db, .extra = {{"ShowDialog", "0"}}});
//     waitertest::WaiterSession s("5551234");            // Олена, signed in, shift checked
//     s.OpenTables();                                    // the main menu's tables button
//     s.Click(s.TableButton("Основний зал", "4"));       // any control by id ...
//     s.Click("mdlChiar", "UnimBitBtn1");                // ... or by form and designer name
//     s.Tap("mdlSale", "mGrid", 0);                      // a row tap carries the row-set version
//     EXPECT_EQ(s.Front(), "mdlSale");                   // the form in front
//     EXPECT_EQ(s.Caption("mdlSale"), "4 ");
//     EXPECT_EQ(s.Rows("mdlSale", "bGrid").size(), 1u);  // rows as the page holds them
//     EXPECT_EQ(s.Prop("mdlTables", "HallScr100", "x"), json());
//     auto boxes = s.TakeBoxes();                        // message boxes since the last call
//     s.Answer(waitertest::mrOk, "text");                // answers the oldest open box
//   }
//
// - Every event waits until the session is idle again (its handler ended or waits for the
//   user), so a test reads the page as it stands after the tap.
// - Shown forms get the browser's first resize and "ready" at once, at the viewport's size
//   (390 x 844 unless SetViewport changed it); lists report the form's width.
// - `Run` executes a job on the session's worker; it works only while no modal dialog is in
//   front (a job's tap would be dropped like a tap under a dialog). Jobs are for arranging and
//   reading the session's own state; the screens are driven by events.
// - Settings are those written before the session starts (`shelltest::WriteSettings`).
#include <map>
#include <set>
#include <string>
#include <vector>

#include "DemoDb.h"
#include "ShellHarness.h"

namespace waitertest {

using shelltest::json;

constexpr int mrOk = 1, mrCancel = 2;

// The rows of a select on a database, each value as its plain text (Null as "<null>"), read on
// a connection of its own.
std::vector<std::vector<std::string>> Select(const std::string& database, const std::string& sql);

// A test on a copy of the demo database of its own, which its sessions use.
class DemoCopyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db = fixtures::CreateDemoDatabase();
    shelltest::WriteSettings({.database = db});
  }
  std::string db;
};

// One control as the page holds it.
struct Node {
  std::string id, kind, name, parent;
  json props = json::object();
  std::vector<std::string> children;
};

// A message box the session opened.
struct Box {
  std::string id, kind, text;
  json buttons, input;
  bool answered = false;
};

class WaiterSession : public shelltest::ShellSession {
 public:
  // Signs in with the password and runs the cash-shift check; both must succeed. A stock
  // clerk's screens make no shift check: `checkShift` false only signs in.
  explicit WaiterSession(const std::string& password, const std::string& cookie = "",
                         bool checkShift = true);

  // Runs `f` on the session's worker with its session module (see above), then takes in
  // what the page received.
  template <class F>
  auto Run(F f) -> decltype(f(std::declval<TUniMainModule&>())) {
    if constexpr (std::is_void_v<decltype(f(std::declval<TUniMainModule&>()))>) {
      ShellSession::Run(f);
      Settle();
    } else {
      auto out = ShellSession::Run(f);
      Settle();
      return out;
    }
  }

  // Shows the main menu and taps its tables button, as the waiter does after signing in.
  void OpenTables();

  // ---- events (each waits until the session is idle again)
  void Send(const std::string& id, const std::string& type, json args = json::object(),
            json vals = nullptr);
  // Sends an event without waiting (two sessions at once); Settle waits for the session.
  void Post(const std::string& id, const std::string& type, json args = json::object());
  void Settle();
  void Click(const std::string& id) { Send(id, "click"); }
  void Click(const std::string& form, const std::string& name) { Click(Id(form, name)); }
  // A row tap on a list, carrying the row-set version the page shows.
  void Tap(const std::string& form, const std::string& list, int row);
  // The title bar's close button / a title button.
  void Close(const std::string& form) { Send(Id(form), "close"); }
  void TitleButton(const std::string& form, int buttonId) {
    Send(Id(form), "title", {{"btn", buttonId}});
  }
  // The user picks a page of a tab panel or carousel.
  void PickPage(const std::string& form, const std::string& pages, int index) {
    Send(Id(form, pages), "change", {{"index", index}});
  }
  // The user types `value` into an input; `event` "change" or "keyup" (with `key`) carries it.
  void Type(const std::string& form, const std::string& name, const json& value,
            const std::string& event = "change", int key = 0);
  // Answers the oldest open message box with a button (and a prompt's text).
  void Answer(int button, const std::string& text = "");
  // The browser reports a new viewport (a turn of the phone); shown forms resize.
  void SetViewport(int w, int h);

  // ---- the page
  std::string Id(const std::string& form, const std::string& name = "") const;
  const Node* Find(const std::string& form, const std::string& name) const;
  const Node& NodeOf(const std::string& id) const;
  json Prop(const std::string& form, const std::string& name, const std::string& key) const;
  json PropOf(const std::string& id, const std::string& key) const;
  std::string Caption(const std::string& form) const;
  // The rows of a list (visible column texts, then the group text when grouped) and its
  // current row.
  std::vector<std::vector<std::string>> Rows(const std::string& form,
                                             const std::string& list) const;
  int CurrentRow(const std::string& form, const std::string& list) const;
  // Every row of a list, as a user scrolling it through sees them: a list that is not grouped
  // holds a window of rows, so this asks for one window after another.
  std::vector<std::vector<std::string>> AllRows(const std::string& form, const std::string& list);
  // Children of a control, in order.
  std::vector<const Node*> Kids(const std::string& id) const;
  // The forms shown, bottom to top, by name; the form in front.
  std::vector<std::string> Shown() const;
  std::string Front() const;
  bool Showing(const std::string& form) const;
  // The hall plan: a page of `Halls` by caption, and a table button by its caption.
  std::string HallPage(const std::string& caption) const;
  std::string TableButton(const std::string& hallCaption, const std::string& caption) const;
  // Message boxes opened since the last call; every box opened so far.
  std::vector<Box> TakeBoxes();
  const std::vector<Box>& Boxes() const { return boxes_; }
  // Texts of the boxes opened since the last call.
  std::vector<std::string> TakeTexts();
  // Every operation applied so far (for tests of what was sent).
  const std::vector<json>& Ops() const { return page.ops; }

 private:
  void Apply(const json& op);
  json Sizes(const std::string& formId) const;
  void Layout(const std::string& formId);
  const Node* FindIn(const std::string& id, const std::string& name) const;
  std::string FormId(const std::string& name) const;

  std::map<std::string, Node> nodes_;
  std::vector<std::string> shown_;
  std::set<std::string> reported_;
  std::vector<Box> boxes_;
  size_t applied_ = 0, boxesTaken_ = 0;
  int vw_ = 390, vh_ = 844;
};

}  // namespace waitertest
