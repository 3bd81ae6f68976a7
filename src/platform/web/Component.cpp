/*
 * Base behaviour of server-side UI components and of forms. A component takes its session from its
 * parent, or from the thread's current session for a form, and gets an id. Its parent's child list
 * owns it, and it is registered with the session. Setters go through SetProp, which records
 * changed keys and tells the session, while Describe gives a full snapshot of a subtree and clears
 * those keys. ValueOut, ValueNumbered, ForgetSeen and OnLatest keep the user's typing apart from
 * the server's replacements of a text. TUnimForm adds showing, blocking or callback modal use,
 * closing through OnClose, and the form's browser events.
 */
#include "platform/web/Component.h"

#include <stdexcept>

#include "platform/rtl/Text.h"
#include "platform/web/Session.h"
#include "platform/web/WebApplication.h"

namespace web {

namespace {

const char* AlignName(TAlign a) {
  switch (a) {
    case TAlign::alTop:
      return "top";
    case TAlign::alBottom:
      return "bottom";
    case TAlign::alLeft:
      return "left";
    case TAlign::alRight:
      return "right";
    case TAlign::alClient:
      return "client";
    default:
      return "";
  }
}

// TColor holds 0x00BBGGRR, so the low byte is red: clRed (0x0000FF) gives "#ff0000". The buffer
// holds '#', six digits and the terminator. clWindowText gives "", and SetFontColor then drops the
// property.
std::string ColorCss(TColor c) {
  if (c == clWindowText) return "";
  if (c == clHighlight) return "var(--hl)";
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
  return buf;
}

}  // namespace

// The parent's list takes ownership before the session registers the component, so a failed
// registration still leaves the component owned. Without a session on this thread nothing is
// attached, and the constructor throws.
Component::Component(Component* parent, const char* kind)
    : session_(parent ? parent->session_ : Session::Current()), parent_(parent), kind_(kind) {
  if (!session_) throw std::logic_error("components live on a session's worker thread");
  id_ = session_->NewId('c');
  if (parent_) parent_->children_.emplace_back(this);
  session_->Register(this);
}

Component::~Component() {
  dying_ = true;
  // Destroys the children through their owning pointers while this component is still registered;
  // each child unregisters itself.
  children_.clear();
  // A form must not keep a freed control as the one to focus when it shows.
  if (TUnimForm* f = OwnerForm(); f && f != this && f->ActiveControl == this)
    f->ActiveControl = nullptr;
  session_->Unregister(this);
}

// Walks up to the root; a root that is not a form gives null.
TUnimForm* Component::OwnerForm() const {
  const Component* c = this;
  while (c->parent_) c = c->parent_;
  return dynamic_cast<TUnimForm*>(const_cast<Component*>(c));
}

// Children are searched in order, each subtree before the next sibling, and the first match wins.
// This component's own name is not tested.
Component* Component::FindComponent(const std::string& name) const {
  for (auto& ch : children_) {
    if (rtl::SameText(ch->Name, name)) return ch.get();
    if (Component* c = ch->FindComponent(name)) return c;
  }
  return nullptr;
}

void Component::Free() {
  if (!parent_) throw std::logic_error("a form is freed with its session");
  auto& sib = parent_->children_;
  for (auto it = sib.begin(); it != sib.end(); ++it) {
    if (it->get() == this) {
      // Moving the owner out first means the destructor runs after the erase, with the sibling
      // list already without this component.
      std::unique_ptr<Component> keep = std::move(*it);
      sib.erase(it);
      return;  // `keep` destroys this
    }
  }
}

// Free erases the last child each time, so the loop ends once the list is empty.
void Component::FreeChildren() {
  while (!children_.empty()) children_.back()->Free();
}

// An equal value, or a null for an absent key, changes nothing. A null for a present key is stored
// and sent, which is how flags such as "hidden" are cleared. Each key is listed once, in
// first-change order.
void Component::SetProp(const char* key, json value) {
  auto it = props_.find(key);
  if (it != props_.end() && *it == value) return;
  if (it == props_.end() && value.is_null()) return;
  props_[key] = std::move(value);
  bool listed = false;
  for (auto& k : dirtyKeys_) listed = listed || k == key;
  if (!listed) dirtyKeys_.emplace_back(key);
  session_->MarkDirty(this);
}

// Gives `def` only when the key is absent. A stored null comes back as null, which Visible and
// Enabled count as not true.
json Component::GetProp(const char* key, json def) const {
  auto it = props_.find(key);
  return it == props_.end() ? def : *it;
}

// Nothing is marked dirty. Keeping "value" in shown_ too means a later ValueOut compares against
// what the page really shows.
void Component::KeepClientProp(const char* key, json value) {
  if (std::string_view(key) == "value") shown_ = value;
  props_[key] = std::move(value);
}

namespace {
// A bound for a page that hears nothing back (a Wi-Fi dead spot) while the user goes on scanning.
constexpr size_t kReplacedKept = 256;
}  // namespace

void Component::ValueOut(json& op) {
  const json& now = op["p"]["value"];
  // Typing into an empty text is not typing on after it: that stays the user's.
  if (TypedOn() && now.is_string() && shown_.is_string() &&
      !shown_.get_ref<const std::string&>().empty()) {
    op["was"] = shown_;
    ForgetSeen(session_->OpsSeenByAll());
    // Drops the oldest entry, so at most kReplacedKept are kept.
    if (replaced_.size() == kReplacedKept) replaced_.erase(replaced_.begin());
    replaced_.push_back({0, shown_.get<std::string>(), now.get<std::string>()});
  }
  shown_ = now;
}

// Only the newest entry, and only while it still has 0, so this must follow the ValueOut that
// added it.
void Component::ValueNumbered(long long op) {
  if (!replaced_.empty() && replaced_.back().op == 0) replaced_.back().op = op;
}

void Component::ForgetSeen(long long opsSeen) {
  // What the page had when it made an event is behind every later event too.
  std::erase_if(replaced_, [&](const Replaced& r) { return r.op != 0 && r.op <= opsSeen; });
}

void Component::OnLatest(json& typed, long long opsSeen) {
  ForgetSeen(opsSeen);
  if (!typed.is_string()) return;
  auto& t = typed.get_ref<std::string&>();
  // For example, with {7, "123", ""} kept and seen 6, typed "1234" becomes "4". Entries apply in
  // order, so a later replacement of the new text applies after.
  for (const Replaced& r : replaced_) {
    // Text changed inside what the page showed is the user's as it stands; a later
    // replacement may still be of that text.
    if (t.compare(0, r.was.size(), r.was) != 0) continue;
    t = r.now + t.substr(r.was.size());
  }
}

void Component::EmitOp(json op) {
  // Invalid UTF-8 is replaced instead of making dump throw.
  session_->dataOps_.push_back(op.dump(-1, ' ', false, json::error_handler_t::replace));
}

void Component::WantSync() {
  // The flag keeps a component from entering the session's list more than once.
  if (synced_) return;
  synced_ = true;
  session_->synced_.push_back(this);
}

bool Component::HandleEvent(const std::string& type, const json& args) {
  if (type == "resize") {
    // The browser's size is stored here, and Width and Height prefer it to the size that was set.
    clientW_ = args["w"].get<int>();
    clientH_ = args["h"].get<int>();
    return true;
  }
  return false;
}

// DescribeExtra writes into a copy, so what it adds is sent but not stored in props_. shown_ is
// set to the stored value because the page will show it. Every dirty key is cleared because the
// whole state goes out.
json Component::Describe() {
  json d{{"id", id_}, {"k", kind_}};
  if (!Name.empty()) d["name"] = Name;
  shown_ = GetProp("value");
  json p = props_;
  DescribeExtra(p);
  d["p"] = std::move(p);
  std::vector<std::string> ev;
  AddEvents(ev);
  if (!ev.empty()) d["ev"] = ev;
  dirtyKeys_.clear();
  if (!children_.empty()) {
    json ch = json::array();
    for (auto& c : children_) ch.push_back(c->Describe());
    d["ch"] = std::move(ch);
  }
  return d;
}

void Component::MarkBorn(bool born) {
  born_ = born;
  for (auto& c : children_) c->MarkBorn(born);
}

bool Component::Visible() const {
  return GetProp("hidden", false) != true;
}
void Component::SetVisible(bool v) {
  SetProp("hidden", v ? json(nullptr) : json(true));
}
bool Component::Enabled() const {
  return GetProp("disabled", false) != true;
}
void Component::SetEnabled(bool v) {
  SetProp("disabled", v ? json(nullptr) : json(true));
}

void Component::SetAlign(TAlign a) {
  align_ = a;
  SetProp("align", a == TAlign::alNone ? json(nullptr) : json(AlignName(a)));
}

// A reported size (>= 0) wins; otherwise the size that was set, or 0.
int Component::Width() const {
  return clientW_ >= 0 ? clientW_ : GetProp("w", 0).get<int>();
}
int Component::Height() const {
  return clientH_ >= 0 ? clientH_ : GetProp("h", 0).get<int>();
}
// A form's size is the browser's (a full-page form fills the page; a dialog has its design
// size), so setting it does not change what it reports.
void Component::SetWidth(int w) {
  // For a child, the size just set is reported until the browser reports again.
  if (parent_) clientW_ = -1;
  SetProp("w", w);
}
void Component::SetHeight(int h) {
  if (parent_) clientH_ = -1;
  SetProp("h", h);
}
int Component::Left() const {
  return GetProp("x", 0).get<int>();
}
int Component::Top() const {
  return GetProp("y", 0).get<int>();
}
void Component::SetLeft(int x) {
  SetProp("x", x);
}
void Component::SetTop(int y) {
  SetProp("y", y);
}
void Component::SetFlex(int flex) {
  SetProp("flex", flex == 0 ? json(nullptr) : json(flex));
}
void Component::SetMargins(int t, int r, int b, int l) {
  SetProp("m", json::array({t, r, b, l}));
}
void Component::SetCls(const std::string& cls) {
  SetProp("cls", cls);
}
void Component::SetFontBold(bool bold) {
  SetProp("bold", bold ? json(true) : json(nullptr));
}
bool Component::FontBold() const {
  return GetProp("bold", false) == true;
}
void Component::SetFontColor(TColor color) {
  // The TColor is kept even when the property is dropped, so FontColor still answers clWindowText.
  fontColor_ = color;
  std::string css = ColorCss(color);
  SetProp("color", css.empty() ? json(nullptr) : json(css));
}

// The event being answered goes along: the page keeps an input the user has moved to since.
void Component::SetFocus(bool selectAll) {
  session_->actions_.push_back(
      json{{"op", "focus"}, {"id", id_}, {"select", selectAll}, {"ev", session_->lastDispatched_}}
          .dump());
}

void Component::SetClientConfig(const std::string& key, json value) {
  // The whole cfg object is rewritten. SetProp compares it whole, so setting a key to its current
  // value sends nothing.
  json cfg = GetProp("cfg", json::object());
  cfg[key] = std::move(value);
  SetProp("cfg", cfg);
}

// ---------------------------------------------------------------- form

TUnimForm::TUnimForm() : Component(nullptr, "form") {
  // TitleButtons are read in Sync at every yield point. "closable" starts true, and the close
  // event honours it.
  WantSync();
  SetProp("closable", true);
}

TUnimForm::~TUnimForm() = default;

std::string TUnimForm::Caption() const {
  return GetProp("caption", "").get<std::string>();
}
void TUnimForm::SetCaption(const std::string& c) {
  SetProp("caption", c);
}
void TUnimForm::SetDesignSize(int w, int h) {
  SetProp("dw", w);
  SetProp("dh", h);
}
void TUnimForm::SetScrollable(bool s) {
  SetProp("scroll", s ? json(true) : json(nullptr));
}
void TUnimForm::SetCloseButton(bool shown) {
  SetProp("closable", shown);
}
void TUnimForm::SetClientScript(const std::string& js) {
  // Served as a file, so the page's policy can refuse every script text it did not load.
  SetProp("script", GetSession().App().PublishResource(js, "text/javascript; charset=utf-8"));
}

void TUnimForm::Show() {
  GetSession().ShowForm(*this, false);
}

TModalResult TUnimForm::ShowModal() {
  Session& s = GetSession();
  s.ShowForm(*this, true);
  // Runs the session until showing_ goes false, then clears modal_.
  s.RunUntil([this] { return !showing_; });
  modal_ = false;
  return modalResult_;
}

void TUnimForm::ShowModal(std::function<void(TModalResult)> done) {
  // Kept before showing: OnShow may close the form at once, or fail and leave it open.
  modalDone_ = std::move(done);
  GetSession().ShowForm(*this, true);
}

void TUnimForm::Close() {
  // The guard is reset by the destructor of Reset even when OnClose throws. caNone keeps the form
  // open and clears the result, and every other action hides it. The callback is moved out first,
  // so it may show the form modally again.
  if (!showing_ || closing_) return;  // OnClose may ask to close again
  TCloseAction action = TCloseAction::caHide;
  if (OnClose) {
    closing_ = true;
    struct Reset {
      bool& flag;
      ~Reset() { flag = false; }
    } reset{closing_};
    OnClose(this, action);
  }
  if (action == TCloseAction::caNone) {
    modalResult_ = mrNone;
    return;
  }
  // A modal form closed without a result reports mrCancel.
  if (modal_ && modalResult_ == mrNone) modalResult_ = mrCancel;
  GetSession().HideForm(*this);
  if (!modalDone_) return;
  auto done = std::move(modalDone_);
  modalDone_ = nullptr;
  modal_ = false;
  done(modalResult_);
}

void TUnimForm::SetModalResult(TModalResult r) {
  // mrOk while showing closes the form. If OnClose answers caNone, the result goes back to mrNone.
  modalResult_ = r;
  if (r != mrNone && showing_) Close();
}

void TUnimForm::Sync() {
  json tb = json::array();
  for (auto& b : TitleButtons) {
    if (!b.Visible) continue;
    tb.push_back(json{{"id", b.ButtonId}, {"icon", b.IconCls}, {"sep", b.Separator}});
  }
  // An empty list sends null, dropping the property.
  SetProp("tbtns", tb.empty() ? json(nullptr) : tb);
}

bool TUnimForm::Reacts(const std::string& type) const {
  if (type == "resize") return OnResize || OnScreenResize;
  if (type == "ready") return static_cast<bool>(OnReady);
  if (type == "title") return static_cast<bool>(OnTitleButtonClick);
  return type == "close";  // its OnClose, and the wait of whoever showed it modally
}

bool TUnimForm::HandleEvent(const std::string& type, const json& args) {
  if (type == "resize") {
    // The sizes before the base stores the new ones, to tell whether anything changed.
    int oldW = Width(), oldH = Height();
    bool listsChanged = false;
    Component::HandleEvent(type, args);
    // "lists" maps component ids to widths. Only components of this form with integer widths are
    // updated.
    if (args.contains("lists") && args["lists"].is_object()) {
      auto& all = GetSession().components_;
      for (auto& [id, w] : args["lists"].items()) {
        auto it = all.find(id);
        if (it == all.end() || it->second->OwnerForm() != this || !w.is_number_integer()) continue;
        listsChanged = listsChanged || it->second->clientW_ != w.get<int>();
        it->second->clientW_ = w.get<int>();
      }
    }
    if (OnScreenResize && args.contains("sw"))
      OnScreenResize(this, GetSession().ScreenWidth(), GetSession().ScreenHeight());
    // Column widths follow their list's width, so a list that changed width resizes too.
    if (OnResize &&
        (oldW != Width() || oldH != Height() || listsChanged || args.value("first", false)))
      OnResize(this);
    return true;
  }
  if (type == "ready") {
    Fire(OnReady, this);
    return true;
  }
  if (type == "close") {
    if (GetProp("closable", true) == true) Close();
    return true;
  }
  if (type == "title") {
    // The handler gets a copy, so it may change TitleButtons without invalidating what it holds.
    // An unknown or hidden id answers false.
    int id = args["btn"].get<int>();
    for (auto& b : TitleButtons) {
      if (b.ButtonId == id && b.Visible) {
        TUnimTitleButton copy = b;
        if (OnTitleButtonClick) OnTitleButtonClick(&copy);
        return true;
      }
    }
    return false;
  }
  return false;
}

}  // namespace web
