/*
 * Implements the server side of browser controls. Each control keeps its state in props set with
 * SetProp, refreshes them in Sync from its own fields or a bound DataView, and takes browser
 * events in HandleEvent, passing unknown ones to Component::HandleEvent. KeepClientProp records a
 * value the browser already holds, so a later SetValue of a different value makes the browser show
 * the server's value. Fields route typed input through Accepted, then either write it to the
 * dataset (WriteBound) or keep it (TakeClientValue). The list grid holds a versioned window of
 * rows and sends whole replacements, DiffRows splices or cursor moves, and checks taps against
 * those versions.
 */
#include "platform/web/Controls.h"

// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on
#include <algorithm>
#include <cctype>
#include <charconv>
#include <csetjmp>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/rtl/Text.h"
#include "platform/web/Session.h"
#include "platform/web/WebApplication.h"

namespace web {

namespace {

// Only the date part is written, as zero-padded year-month-day, which is the form ParseIso reads
// back.
std::string IsoDate(const rtl::DateTime& d) {
  rtl::DateParts p = rtl::DecodeDateTime(d);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", p.year, p.month, p.day);
  return buf;
}

std::optional<rtl::DateTime> ParseIso(const std::string& s) {
  int y, m, d;
  char tail;
  // A character after the day makes sscanf return 4, so trailing text is rejected. The field
  // widths cap digits but do not require them.
  if (std::sscanf(s.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &tail) != 3) return std::nullopt;
  try {
    // Any exception from rtl::EncodeDate, as for a date it rejects, becomes nullopt.
    return rtl::EncodeDate(y, m, d);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// Lines are joined with no trailing newline, so an empty vector and a single empty line both give
// "".
std::string JoinLines(const std::vector<std::string>& lines) {
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) out += '\n';
    out += lines[i];
  }
  return out;
}

// mgr must stay the first member so the cinfo->err pointer, which points at mgr, can be cast back
// to the whole JpegError.
struct JpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};

// libjpeg's error_exit must not return, so it jumps back to the setjmp in ReadJpegInfo.
void JpegFail(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1);
}
// Drops libjpeg warnings and trace messages instead of printing them.
void JpegQuiet(j_common_ptr, int) {}

}  // namespace

// ---------------------------------------------------------------- pictures

std::optional<JpegInfo> ReadJpegInfo(const std::string& bytes) {
  if (bytes.size() < 4) return std::nullopt;
  jpeg_decompress_struct cinfo{};
  JpegError err{};
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = JpegFail;
  err.mgr.emit_message = JpegQuiet;
  // setjmp returns nonzero only when JpegFail jumps here. It is armed before
  // jpeg_create_decompress so that errors during creation also land here.
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return std::nullopt;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.data()),
               static_cast<unsigned long>(bytes.size()));
  // Only the header is read; no pixels are decoded.
  if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK) {
    jpeg_destroy_decompress(&cinfo);
    return std::nullopt;
  }
  JpegInfo info;
  info.width = static_cast<int>(cinfo.image_width);
  info.height = static_cast<int>(cinfo.image_height);
  info.components = cinfo.num_components;
  switch (cinfo.jpeg_color_space) {
    case JCS_GRAYSCALE:
      info.colorSpace = "gray";
      break;
    case JCS_RGB:
      info.colorSpace = "rgb";
      break;
    case JCS_YCbCr:
      info.colorSpace = "ycbcr";
      break;
    case JCS_CMYK:
      info.colorSpace = "cmyk";
      break;
    case JCS_YCCK:
      info.colorSpace = "ycck";
      break;
    default:
      info.colorSpace = "unknown";
  }
  jpeg_destroy_decompress(&cinfo);
  return info;
}

// Reads the whole file and accepts it only if ReadJpegInfo parses a header. info_ changes only
// after that check, so a failed load leaves the old info. The bytes are published as a resource
// and its URL goes into "src".
void TUnimImage::LoadFromFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("Cannot open file \"" + path + "\"");
  std::ostringstream ss;
  ss << in.rdbuf();
  std::string bytes = ss.str();
  auto info = ReadJpegInfo(bytes);
  if (!info) throw std::runtime_error("JPEG error: " + path);
  info_ = *info;
  SetProp("src", GetSession().App().PublishResource(std::move(bytes), "image/jpeg"));
}

// ---------------------------------------------------------------- pages

TUnimPage::TUnimPage(TUnimPages* pages) : TUnimPanel(pages) {}

// Position among the parent's children, or -1 if absent. The parent must exist, since it is
// dereferenced.
int TUnimPage::PageIndex() const {
  Component* p = Parent();
  for (size_t i = 0; i < p->ChildCount(); ++i)
    if (p->Child(i) == this) return static_cast<int>(i);
  return -1;
}

TUnimPages::TUnimPages(Component* parent, const char* style) : Component(parent, "pages") {
  SetProp("style", style);
  WantSync();
}

TUnimPage* TUnimPages::ActivePage() const {
  // An index out of range, such as -1 or one past the last page, gives nullptr.
  return active_ >= 0 && active_ < PageCount() ? Pages(active_) : nullptr;
}

void TUnimPages::SetActivePageIndex(int i) {
  // Not range-checked here; ActivePage guards reads and Sync sends the value as is.
  active_ = i;
}

void TUnimPages::SetActivePage(TUnimPage* p) {
  // A null page is ignored. A page not under this parent sets -1.
  if (p) active_ = p->PageIndex();
}

void TUnimPages::Sync() {
  SetProp("active", active_);
}

bool TUnimPages::HandleEvent(const std::string& type, const json& args) {
  if (type != "change") return Component::HandleEvent(type, args);
  if (!args.contains("index")) return false;
  int i = args["index"].get<int>();
  // A bad index is refused. Reselecting the current page is accepted without firing OnChange.
  if (i < 0 || i >= PageCount()) return false;
  if (i == active_) return true;
  active_ = i;
  // The browser has already switched pages, so its value is recorded rather than sent back.
  KeepClientProp("active", i);
  Fire(OnChange, this);
  return true;
}

// ---------------------------------------------------------------- label, button

std::string TUnimLabel::Caption() const {
  json h = GetProp("html");
  // html wins when it is a string. The two setters below null the other prop so only one is ever
  // set.
  return h.is_string() ? h.get<std::string>() : GetProp("text", "").get<std::string>();
}

void TUnimLabel::SetCaption(const std::string& c) {
  SetProp("html", nullptr);
  SetProp("text", c);
}

void TUnimLabel::SetCaptionHtml(const std::string& html) {
  SetProp("text", nullptr);
  SetProp("html", html);
}

void TUnimButton::SetImages(const TUniImageList* images) {
  images_ = images;
  // Re-applies the current index so the icon follows the new list.
  SetImageIndex(imageIndex_);
}

void TUnimButton::SetImageIndex(int index) {
  imageIndex_ = index;
  std::string url = images_ ? images_->Url(index) : std::string();
  // With no list, or an empty URL, the icon prop is nulled.
  SetProp("icon", url.empty() ? json(nullptr) : json(url));
}

bool TUnimButton::HandleEvent(const std::string& type, const json& args) {
  if (type != "click") return Component::HandleEvent(type, args);
  // OnClick runs before the owning form gets the modal result, so the handler sees the form still
  // open.
  Fire(OnClick, this);
  if (ModalResult != mrNone)
    if (TUnimForm* f = OwnerForm()) f->SetModalResult(ModalResult);
  return true;
}

// ---------------------------------------------------------------- fields

TUnimField::TUnimField(Component* parent, const char* fieldKind) : Component(parent, "field") {
  SetProp("fk", fieldKind);
}

void TUnimField::SetDataSource(DataView* source) {
  source_ = source;
  WantSync();
}

void TUnimField::SetDataField(const std::string& field) {
  field_ = field;
  WantSync();
}

// Names only the browser events that have a handler: OnEnter maps to focus and OnExit to blur.
// Reacts must give the same answers.
void TUnimField::AddEvents(std::vector<std::string>& out) const {
  if (OnChange) out.push_back("change");
  if (OnKeyUp) out.push_back("keyup");
  if (OnEnter) out.push_back("focus");
  if (OnExit) out.push_back("blur");
}

bool TUnimField::Reacts(const std::string& type) const {
  if (type == "change") return static_cast<bool>(OnChange);
  if (type == "keyup") return static_cast<bool>(OnKeyUp);
  if (type == "focus") return static_cast<bool>(OnEnter);
  if (type == "blur") return static_cast<bool>(OnExit);
  return false;
}

bool TUnimField::HandleEvent(const std::string& type, const json& args) {
  if (type == "change") {
    Fire(OnChange, this);
    return true;
  }
  if (type == "keyup") {
    int key = args["key"].get<int>();
    // shift is taken only when it is an unsigned number; otherwise it is 0.
    TShiftState shift = args.contains("shift") && args["shift"].is_number_unsigned()
                            ? args["shift"].get<unsigned>()
                            : 0;
    if (OnKeyUp) OnKeyUp(this, key, shift);
    return true;
  }
  if (type == "focus") {
    Fire(OnEnter, this);
    return true;
  }
  if (type == "blur") {
    Fire(OnExit, this);
    return true;
  }
  return Component::HandleEvent(type, args);
}

// Strings pass through, null becomes "", booleans become "1" or "0", and other JSON is dumped, so
// 3.5 gives "3.5".
std::string TUnimField::ClientText(const json& v) const {
  if (v.is_string()) return v.get<std::string>();
  if (v.is_null()) return {};
  if (v.is_boolean()) return v.get<bool>() ? "1" : "0";
  return v.dump();
}

json TUnimField::BoundValue() const {
  // An inactive dataset or an unknown field shows as "".
  if (source_->ViewState() == DataState::Inactive || !source_->ViewHasField(field_)) return "";
  return source_->ViewFieldText(field_);
}

void TUnimField::WriteBound(const json& v) {
  // Nothing is written when the dataset is inactive, the field is missing or the field is
  // read-only.
  if (source_->ViewState() == DataState::Inactive || !source_->ViewHasField(field_)) return;
  if (source_->ViewFieldReadOnly(field_)) return;
  std::string text = ClientText(v);
  // Only a real change may put the dataset into edit.
  if (text != source_->ViewFieldText(field_)) source_->ViewSetFieldText(field_, text);
}

json TUnimField::Accepted(const json& v) const {
  int max = MaxLength();
  // A non-positive max length or a non-string value passes unchanged; otherwise the text is cut to
  // `max` as counted by rtl::Utf8Length.
  if (max <= 0 || !v.is_string()) return v;
  const std::string& t = v.get_ref<const std::string&>();
  if (rtl::Utf8Length(t) <= static_cast<size_t>(max)) return v;
  return rtl::Utf8Left(t, static_cast<size_t>(max));
}

// There are three paths: a read-only or disabled field restores the shown value, a bound field
// writes to the dataset, and an unbound field keeps the value and resends it if Accepted changed
// it.
void TUnimField::ApplyClientValue(const json& typed) {
  json shown = Value();
  if (ReadOnly() || !Enabled()) {
    // The browser must show our value again.
    KeepClientProp("value", typed);
    // A null value is replaced by "" so the browser gets a string back.
    SetValue(shown.is_null() ? json("") : shown);
    return;
  }
  json v = Accepted(typed);
  if (Bound()) {
    // Sync shows the field's value, which differs from the typed one when it was cut.
    KeepClientProp("value", typed);
    WriteBound(v);
    return;
  }
  TakeClientValue(v);
  if (v != typed) {
    // The browser shows what was typed; it must show what was taken.
    json taken = Value();
    KeepClientProp("value", typed);
    SetValue(taken);
  }
}

void TUnimField::Sync() {
  // A bound field re-reads the dataset on every sync, which overwrites any local value.
  if (Bound()) SetValue(BoundValue());
}

bool TUnimField::TypedOn() const {
  const json fk = GetProp("fk");
  // A password is never sent back; nobody types into a read-only text (a log memo).
  return !Bound() && (fk == "text" || fk == "memo") && !ReadOnly() && GetProp("password") != true;
}

std::string TUnimEdit::Text() const {
  json v = Value();
  return v.is_string() ? v.get<std::string>() : std::string();
}

std::string TUnimMemo::Text() const {
  return JoinLines(Lines);
}

// Splits on '\n' and strips one '\r' per line, so "a\r\nb\n" gives {"a", "b", ""}. Empty text
// gives one empty line.
void TUnimMemo::TakeClientValue(const json& v) {
  std::string t = ClientText(v);
  Lines.clear();
  size_t pos = 0;
  for (;;) {
    size_t nl = t.find('\n', pos);
    std::string line = t.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    Lines.push_back(line);
    if (nl == std::string::npos) break;
    pos = nl + 1;
  }
  KeepClientProp("value", JoinLines(Lines));
}

void TUnimMemo::Sync() {
  if (Bound())
    TUnimField::Sync();
  else
    SetValue(JoinLines(Lines));
}

std::optional<double> TUnimNumberEdit::Value() const {
  json v = TUnimField::Value();
  // Strings accept a comma as the decimal point and must parse to their end: "1,5" gives 1.5,
  // while "1.5x" or "" gives nullopt.
  if (v.is_number()) return v.get<double>();
  if (!v.is_string()) return std::nullopt;
  std::string t = v.get<std::string>();
  for (char& c : t)
    if (c == ',') c = '.';
  double d = 0;
  auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), d);
  if (ec != std::errc() || p != t.data() + t.size()) return std::nullopt;
  return d;
}

void TUnimNumberEdit::SetValue(std::optional<double> v) {
  if (!v) return TUnimField::SetValue("");
  char buf[64];
  // to_chars writes the shortest form that reads back to the same value, such as "0.1". If it
  // fails, the value is "".
  auto [p, ec] = std::to_chars(buf, buf + sizeof buf, *v);
  TUnimField::SetValue(std::string(buf, ec == std::errc() ? p : buf));
}

// Rounds plain typed decimals half away from zero to `decimals` places and keeps the separator
// that was typed. For example "-1,995" with 2 places gives the digits "199"; the dropped '5'
// carries them to "200", and the result is "-2,00". Text with no separator, with trailing
// characters, or with few enough places comes back unchanged.
std::string RoundTypedNumber(const std::string& text, int decimals) {
  if (decimals < 0) return text;
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  size_t intStart = i;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
  std::string whole = text.substr(intStart, i - intStart);
  if (i >= text.size() || (text[i] != '.' && text[i] != ',')) return text;
  char sep = text[i++];
  size_t fracStart = i;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
  std::string frac = text.substr(fracStart, i - fracStart);
  if (i != text.size() || frac.size() <= static_cast<size_t>(decimals)) return text;
  // The kept digits as one number; the first dropped digit decides, halves away from zero.
  std::string digits = (whole.empty() ? "0" : whole) + frac.substr(0, decimals);
  if (frac[decimals] >= '5') {
    size_t k = digits.size();
    while (k > 0 && digits[k - 1] == '9') digits[--k] = '0';
    // An all-nines carry grows the number: "9.99" with 1 place becomes "100", then "10.0".
    if (k == 0)
      digits.insert(digits.begin(), '1');
    else
      ++digits[k - 1];
  }
  std::string intPart = digits.substr(0, digits.size() - decimals);
  std::string fracPart = digits.substr(digits.size() - decimals);
  size_t nz = intPart.find_first_not_of('0');
  // Leading zeros are dropped, and an empty whole part becomes "0", so ".5" with 1 place stays
  // ".5" unchanged but ".56" gives "0.6".
  intPart = nz == std::string::npos ? "0" : intPart.substr(nz);
  bool zero = intPart == "0" && fracPart.find_first_not_of('0') == std::string::npos;
  // A result that rounds to zero loses its minus: "-0.004" with 2 places gives "0.00". A '+' sign
  // is dropped whenever the text is rebuilt.
  std::string out = negative && !zero ? "-" : "";
  out += intPart;
  // With 0 places the separator is dropped as well: "2.5" gives "3".
  if (decimals > 0) out += sep + fracPart;
  return out;
}

json TUnimNumberEdit::Accepted(const json& typed) const {
  // The length cut runs first; rounding then applies only when cfg holds an integer "decimals".
  json v = TUnimField::Accepted(typed);
  json cfg = GetProp("cfg");
  if (!v.is_string() || !cfg.is_object() || !cfg.contains("decimals") ||
      !cfg["decimals"].is_number_integer())
    return v;
  return RoundTypedNumber(v.get<std::string>(), cfg["decimals"].get<int>());
}

void TUnimNumberEdit::TakeClientValue(const json& v) {
  std::string t = ClientText(v);
  for (char& c : t)
    if (c == ',') c = '.';
  // The number is kept as the normalized string, not parsed.
  KeepClientProp("value", t);
}

std::string TUnimSelect::Text() const {
  int i = ItemIndex();
  return i >= 0 && i < static_cast<int>(Items.size()) ? Items[i] : std::string();
}

// Takes the first exact match, or -1 when none matches.
void TUnimSelect::SetText(const std::string& t) {
  int idx = -1;
  for (size_t i = 0; i < Items.size(); ++i)
    if (Items[i] == t) {
      idx = static_cast<int>(i);
      break;
    }
  SetItemIndex(idx);
}

void TUnimSelect::Sync() {
  // Items are resent on every sync, and a null value is turned into index -1.
  SetProp("items", Items);
  if (GetProp("value").is_null()) SetItemIndex(-1);
}

void TUnimSelect::TakeClientValue(const json& v) {
  // Only integer indexes in [-1, Items.size()) are taken; anything else is ignored.
  if (!v.is_number_integer()) return;
  long long i = v.get<long long>();
  if (i < -1 || i >= static_cast<long long>(Items.size())) return;
  KeepClientProp("value", static_cast<int>(i));
}

std::string TUnimSelect::ClientText(const json& v) const {
  // Turns an index into its item text for writing to a dataset; -1 gives "".
  if (!v.is_number_integer()) return TUnimField::ClientText(v);
  long long i = v.get<long long>();
  return i >= 0 && i < static_cast<long long>(Items.size()) ? Items[i] : std::string();
}

int TUnimComboBox::SelectedObject() const {
  int i = ItemIndex();
  // Objects runs parallel to Items; a missing entry gives 0.
  return i >= 0 && i < static_cast<int>(Objects.size()) ? Objects[i] : 0;
}

void TUnimDBLookupComboBox::Sync() {
  if (list_) {
    uint64_t v = list_->ViewVersion();
    // Items are rebuilt only when the list view's version changes, as [key, shown text] pairs. An
    // inactive list gives an empty array.
    if (v != listVersion_) {
      listVersion_ = v;
      json items = json::array();
      int n = list_->ViewState() == DataState::Inactive ? 0 : list_->ViewRowCount();
      for (int r = 0; r < n; ++r)
        items.push_back(
            json::array({list_->ViewRowText(r, KeyField), list_->ViewRowText(r, ListField)}));
      SetProp("items", items);
    }
  }
  // Runs after the items are set, so the bound value is applied with the current list.
  TUnimField::Sync();
}

std::optional<rtl::DateTime> TUnimDatePicker::Date() const {
  json v = Value();
  return v.is_string() ? ParseIso(v.get<std::string>()) : std::nullopt;
}

void TUnimDatePicker::SetDate(std::optional<rtl::DateTime> d) {
  SetValue(d ? json(IsoDate(*d)) : json(""));
}

void TUnimDatePicker::TakeClientValue(const json& v) {
  // Accepts a string or null; null clears the date. Non-empty text must parse, or the input is
  // ignored.
  if (!v.is_string() && !v.is_null()) return;
  std::string t = v.is_string() ? v.get<std::string>() : "";
  if (!t.empty() && !ParseIso(t)) return;
  KeepClientProp("value", t);
}

json TUnimDatePicker::BoundValue() const {
  if (source_->ViewState() == DataState::Inactive || !source_->ViewHasField(field_)) return "";
  auto d = source_->ViewFieldDate(field_);
  return d ? IsoDate(*d) : "";
}

void TUnimDatePicker::WriteBound(const json& v) {
  if (source_->ViewState() == DataState::Inactive || !source_->ViewHasField(field_)) return;
  if (source_->ViewFieldReadOnly(field_)) return;
  std::string t = v.is_string() ? v.get<std::string>() : "";
  auto d = ParseIso(t);
  // Empty text clears the field. Text that does not parse is ignored.
  if (!t.empty() && !d) return;
  auto cur = source_->ViewFieldDate(field_);
  // Compares only the date part of the stored value, so writing the same day does not put the
  // dataset into edit.
  bool same = (!cur && !d) || (cur && d && rtl::DateOf(*cur) == *d);
  if (!same) source_->ViewSetFieldDate(field_, d);
}

// ---------------------------------------------------------------- list

namespace {

using Row = TUnimDBListGrid::Row;

// One step of turning the rows the browser holds into the new ones: at `at` (counted in the
// rows as they stand after the steps before), `del` rows go and new rows [from, from + count)
// come in.
struct Splice {
  size_t at, del, from, count;
};

// What a diff found for each new row: kept from old row `old`, or new (-1).
struct RowDiff {
  std::vector<Splice> splices;
  std::vector<long long> keptFrom;
};

// Hashes every cell byte and a separator after each cell, so ["ab", ""] and ["a", "b"] feed
// different bytes. The hash only speeds up comparison, since same() also compares the rows.
uint64_t RowHash(const Row& r) {
  uint64_t h = 1469598103934665603ull;
  for (const std::string& cell : r) {
    for (unsigned char c : cell) h = (h ^ c) * 1099511628211ull;
    h = (h ^ 0x1f) * 1099511628211ull;
  }
  return h;
}

// The few edits that turn `a` into `b`: equal ends are skipped, the middle is diffed by
// Myers' method while its edits stay few; beyond that the middle is replaced whole.
RowDiff DiffRows(const std::vector<Row>& a, const std::vector<Row>& b) {
  RowDiff out;
  size_t p = 0;
  while (p < a.size() && p < b.size() && a[p] == b[p]) ++p;
  size_t q = 0;
  while (q < a.size() - p && q < b.size() - p && a[a.size() - 1 - q] == b[b.size() - 1 - q]) ++q;
  const int n = static_cast<int>(a.size() - p - q), m = static_cast<int>(b.size() - p - q);
  // Moves of the middle, in order: 'e' kept, 'd' an old row goes, 'i' a new row comes.
  std::string moves;
  constexpr int kMaxEdits = 64;
  bool found = n == 0 || m == 0;
  if (found) {
    moves.assign(n, 'd');
    moves.append(m, 'i');
  } else {
    std::vector<uint64_t> ha(n), hb(m);
    for (int i = 0; i < n; ++i) ha[i] = RowHash(a[p + i]);
    for (int j = 0; j < m; ++j) hb[j] = RowHash(b[p + j]);
    auto same = [&](int x, int y) { return ha[x] == hb[y] && a[p + x] == b[p + y]; };
    // Edits are capped at 64. v is indexed by diagonal k plus off, so its size covers k from
    // -maxD-1 to maxD+1.
    const int maxD = std::min(n + m, kMaxEdits);
    const int off = maxD + 1;
    std::vector<int> v(2 * maxD + 3, 0);
    std::vector<std::vector<int>> trace;
    int endD = -1;
    for (int d = 0; d <= maxD && endD < 0; ++d) {
      // Keeps v as it stood before each round, for the backtrack.
      trace.push_back(v);
      for (int k = -d; k <= d; k += 2) {
        // Taking x from diagonal k+1 moves down (a new row comes in); taking it from k-1 plus one
        // moves right (an old row goes).
        int x = k == -d || (k != d && v[off + k - 1] < v[off + k + 1]) ? v[off + k + 1]
                                                                         : v[off + k - 1] + 1;
        int y = x - k;
        while (x < n && y < m && same(x, y)) ++x, ++y;
        v[off + k] = x;
        if (x >= n && y >= m) {
          endD = d;
          break;
        }
      }
    }
    if (endD >= 0) {
      found = true;
      int x = n, y = m;
      for (int d = endD; d > 0; --d) {
        const std::vector<int>& pv = trace[d];
        int k = x - y;
        // Redoes the forward choice to find the diagonal this round came from: an unchanged x
        // means an insert, otherwise a delete.
        int pk = k == -d || (k != d && pv[off + k - 1] < pv[off + k + 1]) ? k + 1 : k - 1;
        int px = pv[off + pk], py = px - pk;
        while (x > px && y > py) moves += 'e', --x, --y;
        moves += x == px ? 'i' : 'd';
        x = px;
        y = py;
      }
      while (x > 0 && y > 0) moves += 'e', --x, --y;
      // The moves were collected end first.
      std::reverse(moves.begin(), moves.end());
    }
  }
  if (!found) {
    moves.assign(n, 'd');
    moves.append(m, 'i');
  }
  out.keptFrom.reserve(b.size());
  for (size_t i = 0; i < p; ++i) out.keptFrom.push_back(static_cast<long long>(i));
  size_t i = p, j = p;
  // i walks the old rows and j the new ones. Each run of non-'e' moves becomes one splice, with at
  // and from both set to j. For [A,B,C] to [A,X,C]: p=1, q=1 and the moves "di" give the splice
  // {at 1, del 1, from 1, count 1} and keptFrom [0, -1, 2].
  for (size_t k = 0; k < moves.size();) {
    if (moves[k] == 'e') {
      out.keptFrom.push_back(static_cast<long long>(i++));
      ++j;
      ++k;
      continue;
    }
    Splice sp{j, 0, j, 0};
    for (; k < moves.size() && moves[k] != 'e'; ++k) {
      if (moves[k] == 'd') {
        ++sp.del;
        ++i;
      } else {
        ++sp.count;
        out.keptFrom.push_back(-1);
        ++j;
      }
    }
    out.splices.push_back(sp);
  }
  for (size_t k = 0; k < q; ++k) out.keptFrom.push_back(static_cast<long long>(i + k));
  return out;
}

}  // namespace

void TUnimDBListGrid::SetDataSource(DataView* source) {
  // A different source forces a full reset at the next Sync.
  if (source != source_) newSet_ = true;
  source_ = source;
}

void TUnimDBListGrid::SetGrouping(const std::string& field, bool enabled) {
  if (field != groupField_ || enabled != groupOn_) newSet_ = true;
  groupField_ = field;
  // Grouping is on only with a non-empty field.
  groupOn_ = enabled && !field.empty();
  SetProp("group", groupOn_ ? json(true) : json(nullptr));
}

TUnimDBListGrid::Row TUnimDBListGrid::ReadRow(int r) const {
  Row row;
  row.reserve(Columns.size() + 1);
  // Cells follow the visible columns in the order they are sent in "cols", and the group field's
  // text is added last when grouping.
  for (auto& c : Columns)
    if (c.Visible) row.push_back(source_->ViewRowText(r, c.FieldName));
  if (groupOn_) row.push_back(source_->ViewRowText(r, groupField_));
  return row;
}

json TUnimDBListGrid::RowsJson(size_t from, size_t to) const {
  json rows = json::array();
  // from and to index the held window, not dataset rows.
  for (size_t i = from; i < to; ++i) rows.push_back(shown_[i]);
  return rows;
}

void TUnimDBListGrid::Sync() {
  json cols = json::array();
  std::string signature;
  for (auto& c : Columns) {
    if (!c.Visible) continue;
    bool html = c.Html || (source_ && source_->ViewFieldIsHtml(c.FieldName));
    json col{{"t", c.Title}, {"w", c.Width}};
    if (!c.Alignment.empty()) col["al"] = c.Alignment;
    if (html) col["html"] = true;
    cols.push_back(col);
    signature += c.FieldName + '\n';
  }
  SetProp("cols", cols);
  // The signature is the visible field names. A change means the rows have a new shape and must be
  // resent whole.
  if (signature != GetProp("sig", "").get<std::string>()) {
    KeepClientProp("sig", signature);
    newSet_ = true;
  }
  uint64_t set = source_ ? source_->ViewRowSet() : 0;
  if (set != seenSet_) {
    seenSet_ = set;
    newSet_ = true;
  }
  uint64_t v = source_ ? source_->ViewVersion() : 0;
  // Nothing is done when the set, the data version and the window are all unchanged.
  if (!newSet_ && !windowAsked_ && v == seenVersion_) return;
  seenVersion_ = v;
  windowAsked_ = false;
  const bool active = source_ && source_->ViewState() != DataState::Inactive;
  const int n = active ? source_->ViewRowCount() : 0;
  const int cur = active ? source_->ViewCurrentRow() : -1;
  // A reset also happens before Born() holds.
  const bool reset = newSet_ || !Born();
  // The rows to hold: all of a grouped list; else the window wanted, kept inside the rows. A
  // new set starts its window a third above its current row, which the page shows on top.
  int start = 0, end = n;
  if (!groupOn_) {
    // For example, with wantCount_ 60, cur 100 and n 500, the window starts at 80. With cur 490 it
    // starts at 440, and with n 10 it starts at 0.
    if (reset) wantStart_ = std::max(0, std::min(cur - wantCount_ / 3, n - wantCount_));
    // Rows gone at the end shorten the window rather than move it.
    start = std::max(0, std::min(wantStart_, n - 1));
    end = std::min(n, start + wantCount_);
  }
  std::vector<Row> rows;
  rows.reserve(end - start);
  for (int r = start; r < end; ++r) rows.push_back(ReadRow(r));

  if (reset) {
    newSet_ = false;
    // The same rows again (a reopen that read what was there) are no new set.
    if (rows == shown_ && n == count_ && start == start_) {
      if (cur != cur_) {
        cur_ = cur;
        if (Born()) EmitOp(json{{"op", "cur"}, {"id", Id()}, {"cur", cur_}});
      }
      return;
    }
    ++rowsVersion_;
    shown_ = std::move(rows);
    // After a reset every row counts as changed at the new version.
    since_.assign(shown_.size(), rowsVersion_);
    count_ = n;
    start_ = start;
    cur_ = cur;
    if (Born())
      EmitOp(json{{"op", "rows"},
                  {"id", Id()},
                  {"v", rowsVersion_},
                  {"rc", count_},
                  {"s", start_},
                  {"rows", RowsJson(0, shown_.size())},
                  {"cur", cur_},
                  {"reset", true}});
    return;
  }

  if (start != start_) {
    // Another window: sent whole. Rows that stay at their index unchanged keep their age.
    ++rowsVersion_;
    std::vector<long long> since(rows.size(), rowsVersion_);
    for (size_t k = 0; k < rows.size(); ++k) {
      // The old index of the same dataset row: moving from start 80 to 100, k 0 maps to old row
      // 20.
      long long old = start + static_cast<long long>(k) - start_;
      if (old >= 0 && old < static_cast<long long>(shown_.size()) && shown_[old] == rows[k])
        since[k] = since_[old];
    }
    shown_ = std::move(rows);
    since_ = std::move(since);
    count_ = n;
    start_ = start;
    cur_ = cur;
    EmitOp(json{{"op", "rows"},
                {"id", Id()},
                {"v", rowsVersion_},
                {"rc", count_},
                {"s", start_},
                {"rows", RowsJson(0, shown_.size())},
                {"cur", cur_}});
    return;
  }
  RowDiff diff = DiffRows(shown_, rows);
  // No splices and the same count mean that only the cursor can have moved.
  if (diff.splices.empty() && n == count_) {
    if (cur != cur_) {
      cur_ = cur;
      EmitOp(json{{"op", "cur"}, {"id", Id()}, {"cur", cur_}});
    }
    return;
  }
  ++rowsVersion_;
  // A kept row stands for what the browser showed there only while its index is the same.
  std::vector<long long> since(rows.size(), rowsVersion_);
  for (size_t k = 0; k < rows.size(); ++k) {
    long long from = diff.keptFrom[k];
    // A row that shifted gets the new version, because a tap sent for that index from an older
    // version would reach a different record.
    if (from == static_cast<long long>(k)) since[k] = since_[k];
  }
  shown_ = std::move(rows);
  since_ = std::move(since);
  count_ = n;
  cur_ = cur;
  json ch = json::array();
  for (const Splice& sp : diff.splices)
    ch.push_back(json::array({start_ + sp.at, sp.del, RowsJson(sp.from, sp.from + sp.count)}));
  EmitOp(json{{"op", "lp"},
              {"id", Id()},
              {"v", rowsVersion_},
              {"rc", count_},
              {"cur", cur_},
              {"ch", std::move(ch)}});
}

void TUnimDBListGrid::DescribeExtra(json& props) {
  props["rows"] = RowsJson(0, shown_.size());
  props["rv"] = rowsVersion_;
  props["rc"] = count_;
  props["s"] = start_;
  props["cur"] = cur_;
  // The column signature is not part of the description.
  props.erase("sig");
}

// v is the row version the browser held. A row counts as still shown only if it is in the window
// and last changed at or before v. A row changed at version 7 fails for a tap sent with v 6, and
// any v newer than rowsVersion_ fails.
bool TUnimDBListGrid::StillShown(int row, long long v) const {
  if (v > rowsVersion_) return false;
  long long k = static_cast<long long>(row) - start_;
  return k >= 0 && k < static_cast<long long>(since_.size()) && since_[k] <= v;
}

bool TUnimDBListGrid::HandleEvent(const std::string& type, const json& args) {
  if (type == "win") {
    if (!args.contains("s") || !args.contains("c")) return false;
    wantStart_ = args["s"].get<int>();
    // The count is clamped to [1, kMaxWindow]; the start is left to Sync to clamp.
    wantCount_ = std::clamp(args["c"].get<int>(), 1, kMaxWindow);
    windowAsked_ = true;
    return true;
  }
  if (type != "tap" && type != "disclose") return Component::HandleEvent(type, args);
  int row = args["row"].get<int>();
  // Without "v", only the window bounds are checked.
  long long v = args.contains("v") && args["v"].is_number_integer() ? args["v"].get<long long>()
                                                                     : rowsVersion_;
  // A tap on a row that may now stand for another record is dropped.
  if (!source_ || row < 0 || !StillShown(row, v)) return true;
  // row is a dataset row, not a window index.
  source_->ViewMoveTo(row);
  Fire(type == "tap" ? OnClick : OnDisclose, this);
  return true;
}

// ---------------------------------------------------------------- tree

TUnimTreeNode* TUnimNestedList::Add(TUnimTreeNode* parent, const std::string& text, int data) {
  auto node = std::make_unique<TUnimTreeNode>();
  // Ids rise from nextId_. A null parent adds a root. The node is owned by its parent's Children
  // or by roots_, and the returned pointer lives until Clear.
  node->Id = nextId_++;
  node->Text = text;
  node->Data = data;
  node->Parent = parent;
  TUnimTreeNode* raw = node.get();
  (parent ? parent->Children : roots_).push_back(std::move(node));
  changed_ = true;
  return raw;
}

void TUnimNestedList::Clear() {
  roots_.clear();
  // selected_ would point into freed nodes. nextId_ is not reset, so ids are never reused.
  selected_ = nullptr;
  changed_ = true;
}

namespace {
// Emits "ch" only for nodes that have children.
json NodesJson(const std::vector<std::unique_ptr<TUnimTreeNode>>& nodes) {
  json out = json::array();
  for (auto& n : nodes) {
    json j{{"id", n->Id}, {"t", n->Text}};
    if (!n->Children.empty()) j["ch"] = NodesJson(n->Children);
    out.push_back(std::move(j));
  }
  return out;
}
// Searches depth first and returns the first node with the id.
TUnimTreeNode* FindNode(const std::vector<std::unique_ptr<TUnimTreeNode>>& nodes, int id) {
  for (auto& n : nodes) {
    if (n->Id == id) return n.get();
    if (TUnimTreeNode* f = FindNode(n->Children, id)) return f;
  }
  return nullptr;
}
}  // namespace

void TUnimNestedList::Sync() {
  // Nodes are sent only after Add or Clear.
  if (!changed_) return;
  changed_ = false;
  SetProp("nodes", NodesJson(roots_));
}

bool TUnimNestedList::HandleEvent(const std::string& type, const json& args) {
  if (type != "leaf") return Component::HandleEvent(type, args);
  TUnimTreeNode* n = FindNode(roots_, args["node"].get<int>());
  // An unknown id or a node with children is ignored, but the event still counts as handled.
  if (!n || !n->Children.empty()) return true;
  selected_ = n;
  Fire(OnLeafClick, this);
  return true;
}

// ---------------------------------------------------------------- menu

TUnimMenuItem::TUnimMenuItem(TUnimMenu* menu) : Component(menu, "mitem") {}

void TUnimMenuItem::SetImageIndex(int i) {
  // The parent must be a TUnimMenu, as the constructor makes it. An empty URL nulls the icon.
  auto* menu = static_cast<TUnimMenu*>(Parent());
  std::string url = menu->Images() ? menu->Images()->Url(i) : std::string();
  SetProp("icon", url.empty() ? json(nullptr) : json(url));
}

bool TUnimMenuItem::Reacts(const std::string& type) const {
  // An item reacts only while its menu has OnClick set.
  return type == "click" && static_cast<const TUnimMenu*>(Parent())->OnClick;
}

bool TUnimMenuItem::HandleEvent(const std::string& type, const json& args) {
  if (type != "click") return Component::HandleEvent(type, args);
  auto* menu = static_cast<TUnimMenu*>(Parent());
  // The menu's single handler gets the item as its sender.
  if (menu->OnClick) menu->OnClick(this);
  return true;
}

bool TUnimMenu::HandleEvent(const std::string& type, const json& args) {
  if (type == "close") {
    // The browser has already hidden the menu, so the prop is recorded rather than sent.
    KeepClientProp("hidden", true);
    return true;
  }
  return Component::HandleEvent(type, args);
}

}  // namespace web
