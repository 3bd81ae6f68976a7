#pragma once
// The control kinds the screens use. Each is a thin layer over Component: typed properties and
// the handlers of its events. The browser renders each kind with one client module.
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/rtl/DateTime.h"
#include "platform/web/Component.h"
#include "platform/web/DataView.h"

namespace web {

// ---------------------------------------------------------------- pictures

// Pictures addressed by index (menu icons, bill-menu icons). Urls are served paths, either a
// client file ("/cgi/img/tables.svg") or a published picture.
class TUniImageList {
 public:
  int Width = 64, Height = 64;
  int Add(const std::string& url) {
    Urls.push_back(url);
    return static_cast<int>(Urls.size()) - 1;
  }
  std::string Url(int index) const {
    return index >= 0 && index < static_cast<int>(Urls.size()) ? Urls[index] : std::string();
  }
  std::vector<std::string> Urls;
};
using TUniNativeImageList = TUniImageList;

// Header facts of a JPEG picture, read with libjpeg.
struct JpegInfo {
  int width = 0, height = 0, components = 0;
  std::string colorSpace;  // "gray", "rgb", "ycbcr", "cmyk", "ycck", "unknown"
};
// Nothing when the bytes are not a readable JPEG.
std::optional<JpegInfo> ReadJpegInfo(const std::string& bytes);

class TUnimImage : public Component {
 public:
  explicit TUnimImage(Component* parent) : Component(parent, "image") {}
  // Sends the picture unchanged; throws when the file is missing or is not a JPEG.
  void LoadFromFile(const std::string& path);
  void SetUrl(const std::string& url) { SetProp("src", url); }
  void SetStretch(bool s) { SetProp("stretch", s ? json(true) : json(nullptr)); }
  void SetTransparent(bool t) { SetProp("transparent", t ? json(true) : json(nullptr)); }
  const JpegInfo& Picture() const { return info_; }

 private:
  JpegInfo info_;
};

// ---------------------------------------------------------------- containers

// Children dock by Align (top, bottom, left, right, client); the rest stack from the top.
class TUnimPanel : public Component {
 public:
  explicit TUnimPanel(Component* parent, const char* kind = "box") : Component(parent, kind) {
    SetProp("layout", "dock");
  }
  // "dock" (by Align), "hbox" (side by side by Flex), "vbox" (stacked, flex 1 each).
  void SetLayout(const std::string& layout) {
    SetProp("layout", layout == "hbox" || layout == "vbox" ? layout : "dock");
  }
  // Scrolls its children when they need more room than it has, the controls docked around it
  // staying in place.
  void SetScrollable(bool s) { SetProp("scroll", s ? json(true) : json(nullptr)); }
};

// A container whose children share its space: "hbox" or, by default, "vbox".
class TUnimContainerPanel : public TUnimPanel {
 public:
  explicit TUnimContainerPanel(Component* parent) : TUnimPanel(parent) { SetLayout("vbox"); }
};

// A screen's own frame: a panel of controls with its own handlers, placed inside a host form
// (filling it, or a carousel page).
class TUniFrame : public TUnimPanel {
 public:
  explicit TUniFrame(Component* parent) : TUnimPanel(parent) {}
};

// A titled group; its children dock like a panel's (buttons at the group's bottom).
class TUnimFieldSet : public TUnimPanel {
 public:
  explicit TUnimFieldSet(Component* parent) : TUnimPanel(parent) { SetProp("fieldset", true); }
  void SetTitle(const std::string& t) { SetProp("title", t); }
};

// Children placed by Left/Top in px; scrolls both ways.
class TUnimScrollBox : public TUnimPanel {
 public:
  explicit TUnimScrollBox(Component* parent) : TUnimPanel(parent) {
    SetProp("layout", "abs");
    SetProp("scroll", true);
  }
  void SetScrollIndicators(bool on) { SetProp("indicators", on); }
  // Room of that many px beyond the furthest child, right and below, so the last column and
  // row can be scrolled clear of the scroll indicators and the screen's edge.
  void SetScrollWidth(int px) { SetProp("room", std::max(0, px)); }
};

class TUnimPages;
class TUnimPage : public TUnimPanel {
 public:
  explicit TUnimPage(TUnimPages* pages);
  std::string Caption() const { return GetProp("title", "").get<std::string>(); }
  void SetCaption(const std::string& c) { SetProp("title", c); }
  int PageIndex() const;
};
using TUnimTabSheet = TUnimPage;
using TUnimCarouselPage = TUnimPage;

// Tab panel or carousel: one page shows at a time.
class TUnimPages : public Component {
 public:
  TUnimPages(Component* parent, const char* style);
  int PageCount() const { return static_cast<int>(ChildCount()); }
  TUnimPage* Pages(int i) const { return static_cast<TUnimPage*>(Child(i)); }
  TUnimPage* ActivePage() const;
  int ActivePageIndex() const { return active_; }
  void SetActivePageIndex(int i);
  void SetActivePage(TUnimPage* p);
  // The user switched page (tab tap or swipe).
  TNotifyEvent OnChange;

 protected:
  bool HandleEvent(const std::string& type, const json& args) override;
  bool Reacts(const std::string& type) const override { return type == "change" && OnChange; }
  void Sync() override;

 private:
  int active_ = 0;
};

class TUnimTabPanel : public TUnimPages {
 public:
  explicit TUnimTabPanel(Component* parent) : TUnimPages(parent, "tabs") {}
};

class TUnimCarousel : public TUnimPages {
 public:
  explicit TUnimCarousel(Component* parent) : TUnimPages(parent, "carousel") {}
  void ShowPage(int i) { SetActivePageIndex(i); }
};

// ---------------------------------------------------------------- display

class TUnimLabel : public Component {
 public:
  explicit TUnimLabel(Component* parent) : Component(parent, "label") {}
  std::string Caption() const;
  // Plain text; it is shown as text whatever it holds.
  void SetCaption(const std::string& c);
  // Markup that the system itself builds (its fixed font elements); it renders as such.
  void SetCaptionHtml(const std::string& html);
  void SetAlignment(const std::string& a) { SetProp("talign", a); }  // "left", "center", "right"
};

class TUnimButton : public Component {
 public:
  explicit TUnimButton(Component* parent) : Component(parent, "button") {}
  std::string Caption() const { return GetProp("caption", "").get<std::string>(); }
  void SetCaption(const std::string& c) { SetProp("caption", c); }
  void SetBadgeText(const std::string& b) { SetProp("badge", b.empty() ? json(nullptr) : json(b)); }
  std::string BadgeText() const { return GetProp("badge", "").get<std::string>(); }
  // "action", "decline", "normal"
  void SetUI(const std::string& ui) { SetProp("ui", ui == "normal" ? json(nullptr) : json(ui)); }
  void SetImages(const TUniImageList* images);
  void SetImageIndex(int index);
  void SetIconAlign(const std::string& a) { SetProp("iconAlign", a); }  // "top"
  // After OnClick, a non-zero result closes the form with it.
  TModalResult ModalResult = mrNone;
  TNotifyEvent OnClick;

 protected:
  bool HandleEvent(const std::string& type, const json& args) override;
  bool Reacts(const std::string& type) const override {
    return type == "click" && (OnClick || ModalResult != mrNone);
  }

 private:
  const TUniImageList* images_ = nullptr;
  int imageIndex_ = -1;
};
using TUnimBitBtn = TUnimButton;

// ---------------------------------------------------------------- inputs

// What every input shares: a label, read-only, and the focus, key and change events.
class TUnimField : public Component {
 public:
  TUnimField(Component* parent, const char* fieldKind);
  std::string FieldLabel() const { return GetProp("label", "").get<std::string>(); }
  void SetFieldLabel(const std::string& l) { SetProp("label", l); }
  void SetFieldLabelAlign(const std::string& a) { SetProp("labelAlign", a); }  // "top"
  void SetFieldLabelWidth(int percent) { SetProp("labelWidth", percent); }
  bool ReadOnly() const { return GetProp("ro", false) == true; }
  void SetReadOnly(bool ro) { SetProp("ro", ro ? json(true) : json(nullptr)); }
  void SetEmptyText(const std::string& t) { SetProp("placeholder", t); }
  void SetClearButton(bool on) { SetProp("clear", on ? json(true) : json(nullptr)); }
  // Most characters (code points) the user may type; 0: no limit. Longer text from the browser
  // is cut; values the screen sets are shown as they are.
  void SetMaxLength(int chars) { SetProp("maxlen", chars > 0 ? json(chars) : json(nullptr)); }
  int MaxLength() const { return GetProp("maxlen", 0).get<int>(); }

  TNotifyEvent OnChange, OnEnter, OnExit;
  TKeyEvent OnKeyUp;

  // Data binding (DB kinds): the field follows the current record of the source.
  void SetDataSource(DataView* source);
  DataView* DataSource() const { return source_; }
  void SetDataField(const std::string& field);
  const std::string& DataField() const { return field_; }

 protected:
  bool HandleEvent(const std::string& type, const json& args) override;
  bool Reacts(const std::string& type) const override;
  bool ValueReachesData() const override { return Bound(); }
  void AddEvents(std::vector<std::string>& out) const override;
  void ApplyClientValue(const json& v) override;
  void Sync() override;
  // An unbound edit or memo the user can type into: a bound one's text changes with its record.
  bool TypedOn() const override;
  // Text of the browser's value (kinds map their own value to text).
  virtual std::string ClientText(const json& v) const;
  // The browser's value as this field takes it: text cut to the maximum length.
  virtual json Accepted(const json& v) const;
  // The value as the browser shows it, from a bound field's text.
  virtual json BoundValue() const;
  // An unbound field takes the user's value.
  virtual void TakeClientValue(const json& v) { KeepClientProp("value", v); }
  // The browser's value of a bound field goes to the field; "" stores Null.
  virtual void WriteBound(const json& v);
  bool Bound() const { return source_ && !field_.empty(); }
  json Value() const { return GetProp("value"); }
  void SetValue(json v) { SetProp("value", std::move(v)); }

  DataView* source_ = nullptr;
  std::string field_;
};

class TUnimEdit : public TUnimField {
 public:
  explicit TUnimEdit(Component* parent, const char* kind = "text") : TUnimField(parent, kind) {}
  std::string Text() const;
  void SetText(const std::string& t) { SetValue(t); }
  void SetPasswordChar(char c) { SetProp("password", c ? json(true) : json(nullptr)); }
  void SetInputType(const std::string& t) { SetClientConfig("inputType", t); }
  // A read-only text shown whole, over as many lines as it takes (an item's long name); set
  // before the form first shows.
  void SetWordWrap(bool on) { SetProp("wrap", on ? json(true) : json(nullptr)); }
  // The text a barcode scanner's codes are for: a code the scanner types into a number field
  // of the page goes here instead, with its Enter (a count is never a scanned code).
  void SetTakesScans(bool on) { SetProp("scan", on ? json(true) : json(nullptr)); }
};
using TUnimDBEdit = TUnimEdit;

class TUnimMemo : public TUnimEdit {
 public:
  explicit TUnimMemo(Component* parent) : TUnimEdit(parent, "memo") { WantSync(); }
  // Read at every yield point; the browser shows them joined by line ends.
  std::vector<std::string> Lines;
  std::string Text() const;

 protected:
  void TakeClientValue(const json& v) override;
  void Sync() override;
};
using TUnimDBMemo = TUnimMemo;

class TUnimNumberEdit : public TUnimField {
 public:
  explicit TUnimNumberEdit(Component* parent) : TUnimField(parent, "number") {}
  // Nothing when the box is empty.
  std::optional<double> Value() const;
  void SetValue(std::optional<double> v);
  // A typed value with more decimals is rounded to this many (halves away from zero, on the
  // typed digits); values the screen sets are shown as they are.
  void SetDecimals(int d) { SetClientConfig("decimals", d); }

 protected:
  void TakeClientValue(const json& v) override;
  json Accepted(const json& v) const override;
};

// Rounds a typed decimal number ("-1.255", "0,5") to `decimals` places, halves away from zero,
// on its digits, keeping the separator typed; other text comes back unchanged.
std::string RoundTypedNumber(const std::string& text, int decimals);
using TUnimDBNumberEdit = TUnimNumberEdit;

// A fixed list of texts.
class TUnimSelect : public TUnimField {
 public:
  explicit TUnimSelect(Component* parent) : TUnimField(parent, "select") { WantSync(); }
  std::vector<std::string> Items;  // read at every yield point
  int ItemIndex() const { return GetProp("value", -1).get<int>(); }
  void SetItemIndex(int i) { TUnimField::SetValue(i); }
  std::string Text() const;
  // Selects the item with this text (none when missing).
  void SetText(const std::string& t);

 protected:
  void Sync() override;
  void TakeClientValue(const json& v) override;
  std::string ClientText(const json& v) const override;
};

// Items with an attached integer (an id).
class TUnimComboBox : public TUnimSelect {
 public:
  explicit TUnimComboBox(Component* parent) : TUnimSelect(parent) {}
  void AddItem(const std::string& text, int object) {
    Items.push_back(text);
    Objects.push_back(object);
  }
  void Clear() {
    Items.clear();
    Objects.clear();
    SetItemIndex(-1);
  }
  std::vector<int> Objects;
  // The attached integer of the selected item; 0 when none is selected.
  int SelectedObject() const;
};

// Bound to a key field, showing the text of the matching row of a list source.
class TUnimDBLookupComboBox : public TUnimField {
 public:
  explicit TUnimDBLookupComboBox(Component* parent) : TUnimField(parent, "lookup") { WantSync(); }
  void SetListSource(DataView* list) { list_ = list; }
  std::string ListField = "TEXT", KeyField = "IDKEY";

 protected:
  void Sync() override;

 private:
  DataView* list_ = nullptr;
  uint64_t listVersion_ = ~0ull;
};

class TUnimDatePicker : public TUnimField {
 public:
  explicit TUnimDatePicker(Component* parent) : TUnimField(parent, "date") {
    SetDateFormat("dd/MM/yyyy");
  }
  std::optional<rtl::DateTime> Date() const;
  void SetDate(std::optional<rtl::DateTime> d);
  // Display pattern ("dd.MM.yyyy").
  void SetDateFormat(const std::string& f) { SetProp("format", f); }

 protected:
  void TakeClientValue(const json& v) override;
  json BoundValue() const override;
  void WriteBound(const json& v) override;
};
using TUnimDBDatePicker = TUnimDatePicker;

// ---------------------------------------------------------------- lists

struct TUniGridColumn {
  std::string FieldName;
  std::string Title;
  int Width = 0;          // px; 0 shares the rest
  std::string Alignment;  // "", "center", "right"
  bool Html = false;      // the field holds the system's own markup
  bool Visible = true;
};

// A list of the rows of a data view. The browser gets a new row set whole and every later
// change as row patches (an added, removed or changed row costs about one row), so it keeps
// its scroll position and collapsed groups. A grouped list holds every row; any other holds
// the row count and a window of rows the browser asks for as the user scrolls (what is visible
// and about a screen either way, at most kMaxWindow), while the data view keeps every row.
class TUnimDBListGrid : public Component {
 public:
  explicit TUnimDBListGrid(Component* parent) : Component(parent, "list") { WantSync(); }
  void SetDataSource(DataView* source);
  DataView* DataSource() const { return source_; }
  std::vector<TUniGridColumn> Columns;  // read at every yield point
  void SetShowTitles(bool on) { SetProp("titles", on ? json(true) : json(nullptr)); }
  void SetStriped(bool on) { SetProp("striped", on ? json(true) : json(nullptr)); }
  void SetItemHeight(int px) { SetProp("ih", px); }
  void SetDisclosure(bool on) { SetProp("disclose", on ? json(true) : json(nullptr)); }
  // Groups rows by a field's text; headers collapse on tap.
  void SetGrouping(const std::string& field, bool enabled);
  bool GroupingEnabled() const { return groupOn_; }
  // Width the browser gave the list (for column fractions).
  int Width() const override { return Component::Width(); }

  // A row tap: the source's current record has moved to the row before these run.
  TNotifyEvent OnClick, OnDisclose;

  using Row = std::vector<std::string>;
  static constexpr int kMaxWindow = 200;     // rows of one answer at most
  static constexpr int kFirstWindow = 60;    // rows sent before the browser has asked

 protected:
  bool HandleEvent(const std::string& type, const json& args) override;
  // A row tap moves the source's record (a detail follows it), with or without a handler.
  bool Reacts(const std::string& type) const override {
    return (type == "tap" || type == "disclose") &&
           (source_ || (type == "tap" ? OnClick : OnDisclose));
  }
  void Sync() override;
  void DescribeExtra(json& props) override;

 private:
  Row ReadRow(int row) const;
  json RowsJson(size_t from, size_t to) const;
  // Whether the row the browser showed at `row` in row-set version `v` is still that row.
  bool StillShown(int row, long long v) const;

  DataView* source_ = nullptr;
  std::string groupField_;
  bool groupOn_ = false;
  bool newSet_ = true;
  uint64_t seenVersion_ = ~0ull, seenSet_ = ~0ull;
  // What the browser holds: rows [start_, start_ + shown_.size()) of count_, and for each the
  // row-set version from which it has stood unchanged at its index.
  std::vector<Row> shown_;
  std::vector<long long> since_;
  int count_ = 0, start_ = 0, cur_ = -1;
  long long rowsVersion_ = 0;  // bumps with each row set or patch the browser gets
  // The window the browser wants: its first row and how many.
  int wantStart_ = 0, wantCount_ = kFirstWindow;
  bool windowAsked_ = false;
};
using TUnimDBGrid = TUnimDBListGrid;

struct TUnimTreeNode {
  int Id = 0;
  std::string Text;
  int Data = 0;
  TUnimTreeNode* Parent = nullptr;
  std::vector<std::unique_ptr<TUnimTreeNode>> Children;
};

class TUnimNestedList : public Component {
 public:
  explicit TUnimNestedList(Component* parent) : Component(parent, "tree") { WantSync(); }
  // Adds a node under `parent` (nullptr: the root level).
  TUnimTreeNode* Add(TUnimTreeNode* parent, const std::string& text, int data = 0);
  void Clear();
  TUnimTreeNode* Selected() const { return selected_; }
  // A tap on a node without children.
  TNotifyEvent OnLeafClick;

 protected:
  bool HandleEvent(const std::string& type, const json& args) override;
  bool Reacts(const std::string& type) const override { return type == "leaf" && OnLeafClick; }
  void Sync() override;

 private:
  std::vector<std::unique_ptr<TUnimTreeNode>> roots_;
  TUnimTreeNode* selected_ = nullptr;
  int nextId_ = 1;
  bool changed_ = true;
};

// ---------------------------------------------------------------- overlays

class TUnimMenu;
class TUnimMenuItem : public Component {
 public:
  explicit TUnimMenuItem(TUnimMenu* menu);
  void SetCaption(const std::string& c) { SetProp("caption", c); }
  std::string Caption() const { return GetProp("caption", "").get<std::string>(); }
  void SetImageIndex(int i);
  int MenuId = 0;

 protected:
  bool HandleEvent(const std::string& type, const json& args) override;
  bool Reacts(const std::string& type) const override;
};

// A sheet that slides in from a side.
class TUnimMenu : public Component {
 public:
  explicit TUnimMenu(Component* parent) : Component(parent, "menu") {
    SetProp("side", "bottom");
    SetProp("cover", true);
    SetVisible(false);
  }
  void SetSide(const std::string& side) { SetProp("side", side); }
  void SetImages(const TUniImageList* images) { images_ = images; }
  const TUniImageList* Images() const { return images_; }
  std::function<void(TUnimMenuItem* Sender)> OnClick;

 protected:
  bool HandleEvent(const std::string& type, const json& args) override;

 private:
  const TUniImageList* images_ = nullptr;
};

// Covers its target with a message while an event of its attached control (or, when the
// attached control is the form, any event of the form) is in flight. Without an attached
// control it never shows.
class TUniScreenMask : public Component {
 public:
  explicit TUniScreenMask(Component* parent) : Component(parent, "mask") {}
  void SetAttachedControl(Component* c) { SetProp("trigger", c ? json(c->Id()) : json(nullptr)); }
  void SetTargetControl(Component* c) { SetProp("target", c ? json(c->Id()) : json(nullptr)); }
  void SetMessage(const std::string& m) { SetProp("msg", m); }
  void SetEnabled(bool on) { Component::SetEnabled(on); }
};

}  // namespace web
