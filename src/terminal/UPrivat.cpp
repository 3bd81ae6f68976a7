#include "terminal/UPrivat.h"

#include <charconv>
#include <chrono>
#include <climits>
#include <iterator>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "common/Ucommon.h"
#include "platform/net/TcpClient.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/FormatFloat.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Text.h"

using nlohmann::json;

namespace {

constexpr int kTimeoutMs = 10000;
constexpr int kDataWaitMs = 3000;
constexpr int kHandshakeLimit = 10;
constexpr int kPassLimit = 4;
constexpr int kRestLimit = 10;
constexpr int kXReportLimit = 3000;
constexpr int kZReportLimit = 100;
constexpr int kIdentifyPauseMs = 3000;
// No terminal reply comes near this; a peer that streams without end must not eat memory.
constexpr size_t kMaxAnswer = size_t{1} << 20;
// Replies nest two or three levels; deeper text is treated as malformed.
constexpr int kMaxDepth = 256;

const char kNoAnswer[] = "Нема відповіді від терміналу";
const char kUnreadable[] =
    "Відповідь терміналу не вдалося прочитати. Перевірте результат операції на терміналі.";
const char kBusy[] = "Попередня операція з терміналом ще не завершена";
const char kAuthorising[] = "Авторизація...";
const char kPurchaseTitle[] = "Purchase ";

// A reply member the client needs is missing, null or of the wrong kind.
struct UnusableAnswer {};

// --- the readable request layout ---

struct JsonMember {
  std::string name;
  enum Kind { Text, Integer, Object } kind = Text;
  std::string text;
  int64_t number = 0;
  std::vector<JsonMember> members;
};

JsonMember TextMember(std::string name, std::string value) {
  JsonMember m;
  m.name = std::move(name);
  m.text = std::move(value);
  return m;
}

JsonMember IntMember(std::string name, int64_t value) {
  JsonMember m;
  m.name = std::move(name);
  m.kind = JsonMember::Integer;
  m.number = value;
  return m;
}

JsonMember ObjectMember(std::string name, std::vector<JsonMember> members) {
  JsonMember m;
  m.name = std::move(name);
  m.kind = JsonMember::Object;
  m.members = std::move(members);
  return m;
}

void WriteObject(std::string& out, const std::vector<JsonMember>& members, int level) {
  if (members.empty()) {
    out += "{}";
    return;
  }
  out += "{\r\n";
  for (size_t k = 0; k < members.size(); ++k) {
    const JsonMember& m = members[k];
    if (k > 0) out += ",\r\n";
    out.append(2 * static_cast<size_t>(level + 1), ' ');
    out += JsonQuote(m.name);
    out += ':';
    switch (m.kind) {
      case JsonMember::Text:
        out += JsonQuote(m.text);
        break;
      case JsonMember::Integer:
        out += std::to_string(m.number);
        break;
      case JsonMember::Object:
        WriteObject(out, m.members, level + 1);
        break;
    }
  }
  out += "\r\n";
  out.append(2 * static_cast<size_t>(level), ' ');
  out += '}';
}

std::string Request(std::string method, std::vector<JsonMember> params, bool withParams) {
  std::vector<JsonMember> members{TextMember("method", std::move(method)), IntMember("step", 0)};
  if (withParams) members.push_back(ObjectMember("params", std::move(params)));
  std::string out;
  WriteObject(out, members, 0);
  return out;
}

std::string ServiceRequest(const std::string& msgType) {
  return Request("ServiceMessage", {TextMember("msgType", msgType)}, true);
}

std::string MerchantRequest(const std::string& method, int merchant) {
  return Request(method, {TextMember("merchantId", std::to_string(merchant))}, true);
}

// The amount texts go out with "." whatever the process settings say.
std::string NumberText(double v) {
  static const rtl::FormatSettings kDot;
  return rtl::FloatToStr(v, kDot);
}

// The terminal takes 7-bit ASCII: every other character goes out as "?".
std::string ToAscii(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    out += '?';
    ++i;
    if (c >= 0xC0)
      while (i < utf8.size() && (static_cast<unsigned char>(utf8[i]) & 0xC0) == 0x80) ++i;
  }
  return out;
}

std::string NulAfter(const std::string& text) {
  return PadRightChar('\0', text, text.size() + 1);
}

bool IsBlank(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 33) return false;
  return true;
}

// --- reading replies ---

// Offset just past the first value starting at `from`, or npos while it is incomplete. Only
// ASCII bytes matter here, so the raw bytes give the same bounds as their decoded text.
size_t ValueEnd(std::string_view raw, size_t from) {
  const size_t n = raw.size();
  const char first = raw[from];
  if (first == '{' || first == '[') {
    int depth = 0;
    bool in_string = false, escaped = false;
    for (size_t j = from; j < n; ++j) {
      const char c = raw[j];
      if (in_string) {
        if (escaped)
          escaped = false;
        else if (c == '\\')
          escaped = true;
        else if (c == '"')
          in_string = false;
        continue;
      }
      if (c == '"') {
        in_string = true;
      } else if (c == '{' || c == '[') {
        if (++depth > kMaxDepth) return std::string_view::npos;
      } else if (c == '}' || c == ']') {
        if (--depth == 0) return j + 1;
      }
    }
    return std::string_view::npos;
  }
  if (first == '"') {
    bool escaped = false;
    for (size_t j = from + 1; j < n; ++j) {
      const char c = raw[j];
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        return j + 1;
    }
    return std::string_view::npos;
  }
  // A number or a literal runs to the first character that cannot be part of one.
  size_t j = from;
  while (j < n) {
    const char c = raw[j];
    const bool part = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                      c == '+' || c == '-' || c == '.';
    if (!part) break;
    ++j;
  }
  return j;
}

const json* Member(const json& obj, const char* name) {
  if (!obj.is_object()) return nullptr;
  auto it = obj.find(name);
  return it == obj.end() ? nullptr : &*it;
}

const json* Param(const json& reply, const char* name) {
  const json* params = Member(reply, "params");
  return params ? Member(*params, name) : nullptr;
}

// Text members are strings, or numbers taken in their text form.
std::optional<std::string> TextOf(const json* v) {
  if (!v) return std::nullopt;
  if (v->is_string()) return v->get<std::string>();
  if (v->is_number()) return v->dump();
  return std::nullopt;
}

std::string RequireText(const json* v) {
  auto t = TextOf(v);
  if (!t) throw UnusableAnswer{};
  return *t;
}

bool RequireBool(const json* v) {
  if (!v || !v->is_boolean()) throw UnusableAnswer{};
  return v->get<bool>();
}

// The handshake tests the text form of "error": a truth value, a string or a number.
std::string RequireFlagText(const json* v) {
  if (v && v->is_boolean()) return v->get<bool>() ? "true" : "false";
  return RequireText(v);
}

std::optional<int> DecimalInt(std::string_view s) {
  std::string t = rtl::Trim(s);
  std::string_view v = t;
  if (!v.empty() && v[0] == '+') v.remove_prefix(1);
  if (v.empty()) return std::nullopt;
  int out = 0;
  auto [p, ec] = std::from_chars(v.data(), v.data() + v.size(), out, 10);
  if (ec != std::errc() || p != v.data() + v.size()) return std::nullopt;
  return out;
}

// Integer members are integers or their decimal text.
int RequireInt(const json* v) {
  if (v && v->is_number_integer()) {
    if (v->is_number_unsigned()) {
      auto u = v->get<uint64_t>();
      if (u <= static_cast<uint64_t>(INT_MAX)) return static_cast<int>(u);
    } else {
      auto i = v->get<int64_t>();
      if (i >= INT_MIN && i <= INT_MAX) return static_cast<int>(i);
    }
    throw UnusableAnswer{};
  }
  if (v && v->is_string()) {
    if (auto i = DecimalInt(v->get<std::string>())) return *i;
  }
  throw UnusableAnswer{};
}

}  // namespace

// --- free functions ---

std::string PadLeftChar(char Ch, const std::string& Text, size_t Length) {
  if (Length <= Text.size()) return Text;
  return std::string(Length - Text.size(), Ch) + Text;
}

std::string PadRightChar(char Ch, const std::string& Text, size_t Length) {
  if (Length <= Text.size()) return Text;
  return Text + std::string(Length - Text.size(), Ch);
}

bool TimeoutExpired(int64_t Limit, int64_t NowMs, int64_t StartMs) {
  return (NowMs - StartMs) / 1000 > Limit;
}

std::string JsonQuote(std::string_view s) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out = "\"";
  for (char ch : s) {
    const unsigned char c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '/':
        out += "\\/";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        if (c < 32) {
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 15];
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

bool ParseAnswer(std::string_view raw, json& value, size_t* End) {
  size_t from = 0;
  while (from < raw.size() && static_cast<unsigned char>(raw[from]) < 33) ++from;
  if (from == raw.size()) return false;
  const size_t end = ValueEnd(raw, from);
  if (end == std::string_view::npos || end == from) return false;
  json parsed = json::parse(rtl::SanitizeUtf8(raw.substr(from, end - from)), nullptr, false);
  if (parsed.is_discarded()) return false;
  value = std::move(parsed);
  if (End) *End = end;
  return true;
}

// --- clock ---

int64_t TPrivatClock::NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void TPrivatClock::Pause(int ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

bool TPrivatClock::WaitData(net::TcpClient& client, int ms) {
  return client.WaitForData(ms);
}

// --- TPrivat ---

// One operation at a time: a second one started from a nested event is refused.
class TPrivat::TOperation {
 public:
  TOperation(TPrivat& owner, const char* title) : owner_(owner) {
    if (owner_.FBusy) {
      owner_.DoError(title, kBusy, true);
      return;
    }
    owner_.FBusy = true;
    running_ = true;
  }
  ~TOperation() {
    if (running_) owner_.FBusy = false;
  }
  explicit operator bool() const { return running_; }

 private:
  TPrivat& owner_;
  bool running_ = false;
};

// Closes and releases the client however the operation ends.
class TPrivat::THeldClient {
 public:
  THeldClient(TPrivat& owner, std::unique_ptr<TClient> client)
      : owner_(owner), client_(std::move(client)) {}
  ~THeldClient() { owner_.FreeClient(client_); }
  TClient& operator*() { return *client_; }

 private:
  TPrivat& owner_;
  std::unique_ptr<TClient> client_;
};

TPrivat::TPrivat() : FClock(std::make_shared<TPrivatClock>()) {}

TPrivat::~TPrivat() = default;

void TPrivat::SetClock(std::shared_ptr<TPrivatClock> clock) {
  FClock = clock ? std::move(clock) : std::make_shared<TPrivatClock>();
}

void TPrivat::Savelog(const std::string& AMess) {
  try {
    const rtl::FormatSettings& fs = rtl::DefaultFormatSettings();
    // The terminal may already have taken the money: a lost log line must not end a payment.
    AppendLogLine(rtl::FormatDateTime(fs.ShortDateFormat, rtl::Now(), fs), AMess);
  } catch (const std::exception&) {
  }
}

void TPrivat::ClearAnswer() {
  FWhileWork = true;
  _PosAnswer1.clear();
  _PosAnswer2.clear();
}

void TPrivat::AddAnswer(const std::string& Piece) {
  // Blank pieces (a lone NUL, a line end) are dropped only before a reply: once one has begun
  // they may be its own text, such as the blank of "EMV multi aid's" cut apart by the network.
  if (Piece.empty() || (IsBlank(Piece) && IsBlank(_PosAnswer1))) return;
  // Past the limit the text stays a prefix of what came, without holes.
  const size_t held = _PosAnswer1.size() + _PosAnswer2.size();
  if (held >= kMaxAnswer) return;
  const std::string_view kept = std::string_view(Piece).substr(0, kMaxAnswer - held);
  if (IsBlank(_PosAnswer1))
    _PosAnswer1 = kept;
  else
    _PosAnswer2 += kept;
}

std::string TPrivat::GetAnswer() const {
  return rtl::SanitizeUtf8(RawAnswer());
}

bool TPrivat::AnswerComplete() const {
  json value;
  return (!_PosAnswer1.empty() || !_PosAnswer2.empty()) && ParseAnswer(RawAnswer(), value);
}

bool TPrivat::IsError(bool ErrFlag, const std::string& Descr) {
  return ErrFlag || !rtl::Trim(Descr).empty();
}

std::string TPrivat::StatusText(int Code) {
  static const char* const kTexts[] = {
      "Статус невідомий",
      "Картку прочитано",
      "Картка з чіпом",
      "Авторизація....",
      "Очікування дії касира",
      "Друк чеку",
      "Необхідно ввести PIN код",
      "Картка вийнята",
      "EMV multi aid\u2019s",
      "Очікую картку",
      "Процессінг... Зачекайте будь ласка",
      "correct transaction",
      "Pin input wait key",
      "Pin input backspace pressed",
      "Pin input key pressed",
  };
  if (Code < 0 || Code >= static_cast<int>(std::size(kTexts))) return "";
  return kTexts[Code];
}

std::string TPrivat::StatusText(const std::string& Code) {
  auto code = DecimalInt(Code);
  return code ? StatusText(*code) : "";
}

std::string TPrivat::BuildServiceMessage(const std::string& Name) {
  static const char* const kServiceTypes[] = {"getLastResult", "getLastStatMsgCode",
                                              "getLastStatMsgDescription", "interrupt"};
  static const char* const kMethods[] = {"GetTerminalInfo", "ReadCardDiscount", "ReadCardBank",
                                         "getMerchantList", "getMaskList"};
  for (const char* t : kServiceTypes)
    if (rtl::SameText(Name, t)) return ServiceRequest(t);
  for (const char* m : kMethods)
    if (rtl::SameText(Name, m)) return Request(m, {}, false);
  return "";
}

std::optional<TPrivat::TParam> TPrivat::GetParam(int N, const std::string& Name) const {
  if (N != 1 && N != 2) return std::nullopt;
  if (Name == "tcpip") return TParam(N == 1 ? Ftcpip1 : Ftcpip2);
  if (Name == "ipport") return TParam(N == 1 ? Fipport1 : Fipport2);
  if (Name == "merchant") return TParam(N == 1 ? Fmerchant1 : Fmerchant2);
  if (Name == "log") return TParam(1);
  if (Name == "logfile") return TParam(GetLogFileName());
  return TParam(std::string());
}

std::unique_ptr<TPrivat::TClient> TPrivat::CreateClient(int N, bool Configure) {
  auto client = std::make_unique<TClient>();
  client->ConnectTimeoutMs = kTimeoutMs;
  client->ReadTimeoutMs = kTimeoutMs;
  if (Configure) {
    // An unknown terminal number leaves the client without an address; connecting then fails
    // and is reported like any other connection error.
    auto host = GetParam(N, "tcpip");
    auto port = GetParam(N, "ipport");
    if (host) client->Host = std::get<std::string>(*host);
    if (port) client->Port = std::get<int>(*port);
  }
  return client;
}

bool TPrivat::Connect(TClient& Client) {
  try {
    if (!Client.Connected()) {
      Client.Connect();
      ClientConnected();
    }
  } catch (const net::NetError& e) {
    DoError("Connection", e.what(), true);
  }
  return Client.Connected();
}

void TPrivat::Disconnect(TClient& Client) {
  if (!Client.Connected()) return;
  Client.Disconnect();
  ClientDisconnected();
}

void TPrivat::Reconnect(TClient& Client) {
  Disconnect(Client);
  Connect(Client);
}

void TPrivat::FreeClient(std::unique_ptr<TClient>& Client) {
  if (!Client) return;
  Disconnect(*Client);
  Client.reset();
}

bool TPrivat::SendMessage(TClient& Client, const std::string& Text) {
  ClearAnswer();
  Savelog(Text);
  try {
    Client.Write(ToAscii(Text) + "\r\n");
    return true;
  } catch (const net::NetError& e) {
    DoError("Send message", e.what(), true);
    return false;
  }
}

bool TPrivat::WaitAnswer(TClient& Client, int Limit, bool ShowError) {
  const int64_t start = FClock->NowMs();
  for (;;) {
    if (AnswerComplete()) break;
    if (TimeoutExpired(Limit, FClock->NowMs(), start)) break;
    // Nothing more can come on a connection the terminal has closed.
    if (!Client.Connected() || Client.PeerClosed()) break;
    if (FClock->WaitData(Client, kDataWaitMs)) AddAnswer(Client.ReadAvailable());
  }
  const bool complete = AnswerComplete();
  if (!complete && ShowError) DoError("Timeout", kNoAnswer, true);
  return complete;
}

bool TPrivat::Handshake(TClient& Client) {
  ClearAnswer();
  if (!Connect(Client)) return false;
  const std::string ping = Request("PingDevice", {}, false);
  const std::string framed =
      PadRightChar('\0', PadLeftChar('\0', ping, ping.size() + 1), ping.size() + 2);
  DoProgress(1, 3, kAuthorising, "перевірка зв'язку");
  if (!SendMessage(Client, framed) || !WaitAnswer(Client, kHandshakeLimit, true)) return false;
  json reply;
  if (!ParseAnswer(RawAnswer(), reply)) return false;
  if (rtl::SameText(RequireText(Member(reply, "method")), "PingDevice") &&
      rtl::SameText(RequireFlagText(Member(reply, "error")), "true")) {
    DoError("Hello Pos", RequireText(Member(reply, "errorDescription")), true);
    return false;
  }

  Reconnect(Client);
  ClearAnswer();
  DoProgress(1, 5, kAuthorising, "ідентифікація");
  if (!SendMessage(Client, NulAfter(ServiceRequest("identify"))) ||
      !WaitAnswer(Client, kHandshakeLimit, true))
    return false;
  if (ParseAnswer(RawAnswer(), reply)) {
    if (rtl::SameText(RequireText(Member(reply, "method")), "identify") &&
        rtl::SameText(RequireFlagText(Member(reply, "error")), "true")) {
      DoError("Hello identify", RequireText(Member(reply, "errorDescription")), true);
    } else {
      std::string model = RequireText(Param(reply, "model"));
      std::string vendor = RequireText(Param(reply, "vendor"));
      PosModel = std::move(model);
      PosVendor = std::move(vendor);
    }
  }

  Reconnect(Client);
  // Other terminals need a moment after identification before they take a command.
  if (!rtl::SameText(PosVendor + PosModel, "PAXA930")) FClock->Pause(kIdentifyPauseMs);
  return true;
}

void TPrivat::DoError(const std::string& ErrTitle, const std::string& ErrMess, bool ErrShow) {
  if (FError) FError(ErrTitle, ErrMess, ErrShow);
}

void TPrivat::DoProgress(int Idx, int Max, const std::string& Title, const std::string& Mess) {
  if (FProgress) FProgress(Idx, Max, Title, Mess);
}

void TPrivat::DoIdle() {
  if (FIdle) FIdle();
}

// What the reply text holds at its start. Every reply ends with its NUL, and no JSON value
// holds a raw NUL: a reply is read from the text before the first one. Text up to a NUL that
// does not parse is one unreadable reply, so it never holds up the replies behind it.
TPrivat::THeld TPrivat::NextReply(json& Value, size_t& End) const {
  const std::string raw = RawAnswer();
  size_t from = 0;
  while (from < raw.size() && static_cast<unsigned char>(raw[from]) < 33) ++from;
  if (from == raw.size()) return THeld::Nothing;
  const size_t nul = raw.find('\0', from);
  if (ParseAnswer(std::string_view(raw).substr(0, nul), Value, &End)) return THeld::Reply;
  if (nul == std::string::npos) return THeld::Partial;
  End = nul + 1;
  return THeld::Unreadable;
}

bool TPrivat::ReplyHeld() const {
  json value;
  size_t end = 0;
  const THeld held = NextReply(value, end);
  return held == THeld::Reply || held == THeld::Unreadable;
}

// A wait of the purchase: up to Limit, counted as WaitAnswer counts it, until a whole reply
// (readable or not) is held.
void TPrivat::WaitReply(TClient& Client, int Limit) {
  const int64_t start = FClock->NowMs();
  while (!ReplyHeld()) {
    if (TimeoutExpired(Limit, FClock->NowMs(), start)) return;
    // Nothing more can come on a connection the terminal has closed.
    if (!Client.Connected() || Client.PeerClosed()) return;
    if (FClock->WaitData(Client, kDataWaitMs)) AddAnswer(Client.ReadAvailable());
  }
}

// Takes a reply out of the reply text. What came after it in the same reading is the start
// of the next message (it may be the purchase reply itself), so it stays; a stop that waits
// for that text to be handled stays asked for.
void TPrivat::TakeAnswer(size_t End) {
  const bool stop_asked = !FWhileWork;
  std::string rest = RawAnswer().substr(End);
  ClearAnswer();
  size_t from = 0;
  while (from < rest.size() && static_cast<unsigned char>(rest[from]) < 33) ++from;
  AddAnswer(rest.substr(from));
  if (stop_asked) FWhileWork = false;
}

// Logs an unreadable reply and takes it out of the reply text.
void TPrivat::DropUnreadable(size_t End) {
  Savelog("Can not parse 0 " + rtl::SanitizeUtf8(RawAnswer().substr(0, End - 1)));
  TakeAnswer(End);
}

// A request sent while received text still waits to be handled must not throw that away.
bool TPrivat::SendKeepingAnswer(TClient& Client, const std::string& Text) {
  const bool stop_asked = !FWhileWork;
  std::string first = _PosAnswer1, rest = _PosAnswer2;
  const bool sent = SendMessage(Client, Text);
  _PosAnswer1 = std::move(first);
  _PosAnswer2 = std::move(rest);
  if (stop_asked) FWhileWork = false;
  return sent;
}

// The payment details text of an approved purchase reply. No error means the card was
// charged: a missing detail must not lose the payment.
std::string TPrivat::PaymentDetails(const json& Reply, const std::string& Text) {
  bool whole = true;
  auto part = [&](const char* name) {
    auto t = TextOf(Param(Reply, name));
    if (!t) whole = false;
    return t.value_or("");
  };
  std::string details = "RRN " + part("rrn");
  details += "| AID " + part("approvalCode");
  details += "| TID " + part("invoiceNumber");
  details += "| PAN " + part("pan");
  details += "| IssuerName " + part("issuerName");
  details += "| MerchantID " + part("merchant");
  details += "| TerminalID " + part("terminalId");
  if (!whole) Savelog("Payment details incomplete " + Text);
  Savelog("Payment utf8uncode " + details);
  return details;
}

// Sends the stop request and reads on for a purchase reply that crossed it.
bool TPrivat::Stop(TClient& Client, std::string& aValue) {
  SendKeepingAnswer(Client, NulAfter(BuildServiceMessage("interrupt")));
  return ReadOn(Client, aValue, true);
}

// After a stop, or a terminal result that ends the purchase, the terminal may still send its
// purchase reply: an approval given just before the stop arrived, or the reply behind the
// result. It is read on the same connection for the rest-of-reply wait; other messages are
// only logged. After a stop every ending but an approval is quiet; after a result the waiter
// is told, so that the terminal is checked before the card is charged again.
bool TPrivat::ReadOn(TClient& Client, std::string& aValue, bool Stopped) {
  const int64_t start = FClock->NowMs();
  for (;;) {
    json reply;
    size_t end = 0;
    for (THeld held; (held = NextReply(reply, end)) != THeld::Nothing && held != THeld::Partial;) {
      const std::string text = GetAnswer();
      Savelog("Get Answer 0 " + text);
      if (held == THeld::Unreadable) {
        DropUnreadable(end);
        continue;
      }
      TakeAnswer(end);
      const auto method = TextOf(Member(reply, "method"));
      if (!method || !rtl::SameText(*method, "Purchase")) continue;
      std::string descr;
      try {
        const bool err = RequireBool(Member(reply, "error"));
        descr = RequireText(Member(reply, "errorDescription"));
        if (!IsError(err, descr)) {
          aValue = PaymentDetails(reply, text);
          return true;
        }
      } catch (const UnusableAnswer&) {
        descr = kUnreadable;
      }
      if (!Stopped) DoError(kPurchaseTitle, descr, true);
      return false;
    }
    if (TimeoutExpired(kRestLimit, FClock->NowMs(), start)) break;
    if (!Client.Connected() || Client.PeerClosed()) break;
    DoIdle();
    if (FClock->WaitData(Client, kDataWaitMs)) AddAnswer(Client.ReadAvailable());
  }
  if (!Stopped) DoError(kPurchaseTitle, kUnreadable, true);
  return false;
}

bool TPrivat::PurchaseLoop(TClient& Client, std::string& aValue) {
  const std::string poll = NulAfter(BuildServiceMessage("getLastStatMsgCode"));
  int last_result = 2;
  for (;;) {
    WaitReply(Client, kPassLimit);
    json reply;
    size_t end = 0;
    const THeld held = NextReply(reply, end);
    if (held == THeld::Nothing) {
      if (Client.PeerClosed()) {
        DoError(kPurchaseTitle, kUnreadable, true);
        return false;
      }
      DoIdle();
      if (!FWhileWork) return Stop(Client, aValue);
      SendMessage(Client, poll);
      continue;
    }

    const std::string text = GetAnswer();
    Savelog("Get Answer 0 " + text);
    if (held == THeld::Partial) {
      DoIdle();
      // The stop goes now; what has begun to arrive is read on after it.
      if (!FWhileWork) return Stop(Client, aValue);
      Savelog("Can not parse 0 " + rtl::SanitizeUtf8(_PosAnswer1));
      if (Client.PeerClosed()) {
        DoError(kPurchaseTitle, kUnreadable, true);
        return false;
      }
      // The rest of a long purchase reply may still be on its way.
      if (text.find("\"Purchase\"") != std::string::npos)
        WaitReply(Client, kRestLimit);
      else
        ClearAnswer();
      continue;
    }

    if (held == THeld::Unreadable) {
      DropUnreadable(end);
    } else {
      TakeAnswer(end);
      bool purchase_reply = false;
      try {
        const std::string method = RequireText(Member(reply, "method"));
        if (rtl::SameText(method, "Purchase")) {
          purchase_reply = true;
          const bool err = RequireBool(Member(reply, "error"));
          const std::string descr = RequireText(Member(reply, "errorDescription"));
          if (IsError(err, descr)) {
            DoError(kPurchaseTitle, descr, true);
            return false;
          }
          aValue = PaymentDetails(reply, text);
          return true;
        }
        if (rtl::SameText(method, "ServiceMessage")) {
          const bool err = RequireBool(Member(reply, "error"));
          const std::string descr = RequireText(Member(reply, "errorDescription"));
          if (IsError(err, descr)) {
            DoError(kPurchaseTitle, descr, true);
            return false;
          }
          const std::string msg_type = RequireText(Param(reply, "msgType"));
          if (rtl::SameText(msg_type, "deviceBusy")) {
            DoProgress(1, 7, "Термінал зайнятий чимось...", "");
          } else if (rtl::SameText(msg_type, "getLastResult")) {
            last_result = RequireInt(Param(reply, "LastResult"));
          } else if (rtl::SameText(msg_type, "getLastStatMsgCode")) {
            DoProgress(1, 9, StatusText(RequireInt(Param(reply, "LastStatMsgCode"))), "");
          } else if (rtl::SameText(msg_type, "getLastStatMsgDescription")) {
            DoProgress(1, 9, RequireText(Param(reply, "LastStatMsgDescription")), "");
          } else {
            SendKeepingAnswer(Client, poll);
          }
        }
      } catch (const UnusableAnswer&) {
        // The terminal may still be running the payment: ask it to stop, and take an approval
        // that crossed the stop.
        if (!purchase_reply && Stop(Client, aValue)) return true;
        DoError(kPurchaseTitle, kUnreadable, true);
        return false;
      }
    }

    DoIdle();
    // A stop waits while a whole reply is held: it may be the purchase reply.
    if (!FWhileWork && !ReplyHeld()) return Stop(Client, aValue);
    if (last_result != 2) return ReadOn(Client, aValue, false);
  }
}

bool TPrivat::_PosPurchas(int anum, int amarchant, double adiscount, double aamount,
                          std::string& aValue) {
  TOperation operation(*this, kPurchaseTitle);
  if (!operation) return false;
  ClearAnswer();
  THeldClient client(*this, CreateClient(anum, true));
  try {
    if (!Handshake(*client)) return false;
    const std::string request = Request(
        "Purchase",
        {TextMember("amount", NumberText(aamount)), TextMember("discount", NumberText(adiscount)),
         TextMember("merchantId", std::to_string(amarchant)), TextMember("facepay", "false")},
        true);
    if (!SendMessage(*client, NulAfter(request))) return false;
    return PurchaseLoop(*client, aValue);
  } catch (const UnusableAnswer&) {
    DoError(kPurchaseTitle, kUnreadable, true);
    return false;
  }
}

bool TPrivat::RunReport(int anum, int amarchant, const char* Method, int Limit, const char* Title,
                        bool LogReceipt) {
  TOperation operation(*this, Title);
  if (!operation) return false;
  ClearAnswer();
  THeldClient client(*this, CreateClient(anum, true));
  try {
    if (!Handshake(*client)) return false;
    if (!SendMessage(*client, NulAfter(MerchantRequest(Method, amarchant))) ||
        !WaitAnswer(*client, Limit, true))
      return false;
    json reply;
    if (!ParseAnswer(RawAnswer(), reply)) return false;
    if (LogReceipt) {
      if (auto receipt = TextOf(Param(reply, "receipt"))) Savelog("Report utf8uncode " + *receipt);
    }
    if (!rtl::SameText(RequireText(Member(reply, "method")), Method)) return false;
    const bool err = RequireBool(Member(reply, "error"));
    const std::string descr = RequireText(Member(reply, "errorDescription"));
    if (IsError(err, descr)) {
      DoError(Title, descr, true);
      return false;
    }
    return true;
  } catch (const UnusableAnswer&) {
    DoError(Title, kUnreadable, true);
    return false;
  }
}

bool TPrivat::_PosXReport(int anum, int amarchatnt) {
  return RunReport(anum, amarchatnt, "Audit", kXReportLimit, "X-Report", true);
}

bool TPrivat::_PosZReport(int anum, int amarchatnt) {
  return RunReport(anum, amarchatnt, "Verify", kZReportLimit, "Z-Report", false);
}
