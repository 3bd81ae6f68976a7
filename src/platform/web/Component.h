#pragma once
// Server-side UI objects: a form is a tree of components with designer names, a kind and
// properties. Screen code changes properties; the session sends what changed at its next
// yield point. Components are created and used on their session's worker thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace web {

using json = nlohmann::json;
class Session;
class TUnimForm;
class Component;

using TObject = Component;
using TNotifyEvent = std::function<void(TObject* Sender)>;

enum class TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };

// Colours as the platform stores them: 0x00BBGGRR.
using TColor = std::uint32_t;
constexpr TColor clBlack = 0x000000, clRed = 0x0000FF, clGreen = 0x008000, clBlue = 0xFF0000,
                 clWhite = 0xFFFFFF, clWindowText = 0x80000008;
// The theme's highlight colour (a system colour: its value is the theme's, not an RGB).
constexpr TColor clHighlight = 0x8000000D;

enum TShiftStateBits : unsigned { ssShift = 1, ssAlt = 2, ssCtrl = 4 };
using TShiftState = unsigned;
using TKeyEvent = std::function<void(TObject* Sender, int& Key, TShiftState Shift)>;

constexpr int mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5, mrYes = 6,
              mrNo = 7;
using TModalResult = int;

class Component {
 public:
  // The parent owns the new component and frees it with itself. Forms have no parent.
  Component(Component* parent, const char* kind);
  virtual ~Component();
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;

  const std::string& Id() const { return id_; }
  const char* Kind() const { return kind_; }
  std::string Name;  // designer name
  int Tag = 0;

  Component* Parent() const { return parent_; }
  TUnimForm* OwnerForm() const;
  Session& GetSession() const { return *session_; }
  size_t ChildCount() const { return children_.size(); }
  Component* Child(size_t i) const { return children_[i].get(); }
  // Depth-first search by designer name, letter case ignored.
  Component* FindComponent(const std::string& name) const;
  // Frees the component and its children now.
  void Free();
  // Frees all children (a hall page's buttons, a scroll box's contents).
  void FreeChildren();

  bool Visible() const;
  void SetVisible(bool v);
  bool Enabled() const;
  void SetEnabled(bool v);
  TAlign Align() const { return align_; }
  void SetAlign(TAlign a);
  // Size: what the screen code set, or what the browser reported last.
  virtual int Width() const;
  virtual int Height() const;
  void SetWidth(int w);
  void SetHeight(int h);
  int Left() const;
  int Top() const;
  void SetLeft(int x);
  void SetTop(int y);
  void SetFlex(int flex);
  // Margins in px (AlignWithMargins); top, right, bottom, left.
  void SetMargins(int top, int right, int bottom, int left);
  void SetCls(const std::string& cls);
  void SetFontBold(bool bold);
  bool FontBold() const;
  void SetFontColor(TColor color);
  TColor FontColor() const { return fontColor_; }
  void SetFocus(bool selectAll = false);
  // Client-side options of the control kind ("decimals", "inputType", "inputmode", "itemHeight").
  void SetClientConfig(const std::string& key, json value);

  // Nested updates between these go out together (they always do: this only counts).
  void BeginUpdate() { ++updating_; }
  void EndUpdate() {
    if (updating_ > 0) --updating_;
  }

 protected:
  // Records a property change; nothing is sent when the value is the same.
  void SetProp(const char* key, json value);
  json GetProp(const char* key, json def = nullptr) const;
  // The browser already shows this value: keep it without sending it back.
  void KeepClientProp(const char* key, json value);
  void EmitOp(json op);
  // Re-read at every yield point (data binding, collections changed through references).
  void WantSync();
  bool Born() const { return born_; }

  virtual void Sync() {}
  virtual void ApplyClientValue(const json&) {}
  // Returns false when the event kind or its arguments do not fit this control.
  virtual bool HandleEvent(const std::string& type, const json& args);
  // True when an event of this kind may run a handler of the screen's or move its data: the
  // session module prepares for those only (its connection probe). Kept with HandleEvent.
  virtual bool Reacts(const std::string& type) const {
    (void)type;
    return false;
  }
  // True when a value the user typed goes into a data source, not only into the control.
  virtual bool ValueReachesData() const { return false; }
  // Events the browser should send for this control (besides the ones every kind sends).
  virtual void AddEvents(std::vector<std::string>& out) const { (void)out; }
  virtual void DescribeExtra(json&) {}
  // A text the user types on after the server's (see ValueOut).
  virtual bool TypedOn() const { return false; }
  // Fires a handler; an empty handler does nothing.
  static void Fire(const TNotifyEvent& h, TObject* sender) {
    if (h) h(sender);
  }

 private:
  friend class Session;
  friend class TUnimForm;
  json Describe();
  void MarkBorn(bool born);
  // Typing and the server's own changes of a text meet here. The page shows a value; the
  // server replaces it; text the user typed on after the old value, sent before the page had
  // the new one, is moved onto the new one (a scanner's next code after a search cleared the
  // last). Each replacement sent is kept until the page has it.
  struct Replaced {
    long long op;     // the operation that carries it
    std::string was;  // the text the page showed
    std::string now;  // the text sent instead
  };
  // Adds "was" to a property set that carries a new text, and keeps the replacement.
  void ValueOut(json& op);
  // The number the kept replacement's operation got.
  void ValueNumbered(long long op);
  // Moves the user's text onto the texts sent since the page's `opsSeen`th operation.
  void OnLatest(json& typed, long long opsSeen);
  // Drops the replacements the page had by its `opsSeen`th operation.
  void ForgetSeen(long long opsSeen);

  Session* session_;
  Component* parent_;
  const char* kind_;
  std::string id_;
  std::vector<std::unique_ptr<Component>> children_;
  json props_ = json::object();
  std::vector<std::string> dirtyKeys_;
  json shown_;  // the value the page shows once it has every operation sent so far
  std::vector<Replaced> replaced_;
  bool born_ = false;  // the browser has it
  bool dying_ = false;
  bool queued_ = false;  // in the session's dirty list
  bool synced_ = false;
  int updating_ = 0;
  TAlign align_ = TAlign::alNone;
  TColor fontColor_ = clWindowText;
  int clientW_ = -1, clientH_ = -1;
};

// A title-bar button of a form.
struct TUnimTitleButton {
  int ButtonId = 0;
  std::string IconCls;  // refresh, arrow_down, organize, arrow_left, arrow_right, add
  bool Separator = false;
  bool Visible = true;
};

enum class TCloseAction { caNone, caHide, caFree, caMinimize };

class TUnimForm : public Component {
 public:
  TUnimForm();
  ~TUnimForm() override;

  std::string Caption() const;
  void SetCaption(const std::string& c);
  // Design size (a dialog's size; full-page forms fill the page). Height 0: the content's
  // height, at most the screen's.
  void SetDesignSize(int w, int h);
  void SetScrollable(bool s);
  // The title-bar close button (the framework's own).
  void SetCloseButton(bool shown);
  std::vector<TUnimTitleButton> TitleButtons;  // read at every yield point
  // Control focused when the form shows.
  Component* ActiveControl = nullptr;
  // Extra client script sent with the form (page-wide functions, such as a list walker).
  void SetClientScript(const std::string& js);

  void Show();
  // Waits, running the session's events, until the form closes; returns its modal result.
  TModalResult ShowModal();
  // Shows modally without waiting; `done` runs when the form closes with its result.
  void ShowModal(std::function<void(TModalResult)> done);
  void Close();
  TModalResult ModalResult() const { return modalResult_; }
  // A non-zero result closes the form.
  void SetModalResult(TModalResult r);
  bool Showing() const { return showing_; }
  bool IsModal() const { return modal_; }

  TNotifyEvent OnCreate, OnShow, OnReady, OnResize, OnDestroy;
  std::function<void(TObject* Sender, int W, int H)> OnScreenResize;
  std::function<void(TUnimTitleButton* Sender)> OnTitleButtonClick;
  std::function<void(TObject* Sender, TCloseAction& Action)> OnClose;

 protected:
  bool HandleEvent(const std::string& type, const json& args) override;
  bool Reacts(const std::string& type) const override;
  void Sync() override;

 private:
  friend class Session;
  TModalResult modalResult_ = mrNone;
  bool showing_ = false, modal_ = false, created_ = false, closing_ = false;
  std::function<void(TModalResult)> modalDone_;
};

}  // namespace web
