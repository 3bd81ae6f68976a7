#include "platform/web/Session.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <stdexcept>

#include "platform/rtl/Text.h"
#include "platform/web/HttpServer.h"
#include "platform/web/SessionContext.h"
#include "platform/web/TapTrace.h"
#include "platform/web/WebApplication.h"

namespace web {

namespace {

thread_local Session* tlsSession = nullptr;

// Events not yet run (queued, or kept behind a modal form), together.
constexpr size_t kMaxQueuedEvents = 1000;
// A page numbers its events one by one; a number far past the last one is not from the page,
// and taking it would acknowledge (and so drop) the page's own next taps.
constexpr long long kMaxSeqJump = 1000;
// A kept event that only carries values (the page sends no such kind).
const char* const kValuesOnly = "values";

// The layer's own login form, shown until the system registers its own.
class DefaultLoginForm : public TUnimForm {
 public:
  DefaultLoginForm() { SetCloseButton(false); }
};

HttpResponse JsonAnswer(int status, std::string body) {
  HttpResponse r;
  r.status = status;
  r.body = std::move(body);
  r.headers.emplace_back("Cache-Control", "no-store");
  return r;
}

HttpResponse BadRequest(const std::string& why) {
  return JsonAnswer(400, json{{"error", why}}.dump());
}

bool IsInt(const json& v) {
  return v.is_number_integer() || v.is_number_unsigned();
}
// Arguments the handlers read as int must fit one.
bool IsSmallInt(const json& v) {
  if (v.is_number_unsigned()) return v.get<unsigned long long>() <= 0x7fffffffull;
  return v.is_number_integer() && v.get<long long>() >= -0x80000000ll &&
         v.get<long long>() <= 0x7fffffffll;
}

// "c12" or "m3": the prefix and a number the session has issued.
bool KnownId(const std::string& id, char prefix, long long issued) {
  if (id.size() < 2 || id[0] != prefix || id.size() > 19) return false;
  long long n = 0;
  for (size_t i = 1; i < id.size(); ++i) {
    if (id[i] < '0' || id[i] > '9') return false;
    n = n * 10 + (id[i] - '0');
  }
  return n > 0 && n < issued;
}

// Checks the arguments of one event kind; returns the problem or "".
std::string CheckArgs(const std::string& type, const json& a) {
  auto need = [&](const char* k) { return a.contains(k) && IsSmallInt(a[k]); };
  if (type == "click" || type == "ready" || type == "close" || type == "focus" || type == "blur")
    return "";
  if (type == "tap" || type == "disclose") {
    if (a.contains("v") && !IsInt(a["v"])) return "v must be an integer";
    return need("row") && a["row"].get<long long>() >= 0 ? "" : "row must be an integer >= 0";
  }
  if (type == "win")  // the rows a list asks for as the user scrolls
    return need("s") && need("c") && a["s"].get<long long>() >= 0 && a["c"].get<long long>() >= 0
               ? ""
               : "s and c must be integers >= 0";
  if (type == "keyup") return need("key") ? "" : "key must be an integer";
  if (type == "title") return need("btn") ? "" : "btn must be an integer";
  if (type == "leaf") return need("node") ? "" : "node must be an integer";
  if (type == "change") {
    if (a.contains("index") && !IsSmallInt(a["index"])) return "index must be an integer";
    return "";
  }
  if (type == "resize") {
    if (!need("w") || !need("h")) return "w and h must be integers";
    if (a.contains("lists") && !a["lists"].is_object()) return "lists must be an object";
    return "";
  }
  if (type == "answer") {
    if (!need("btn")) return "btn must be an integer";
    if (a.contains("text") && !a["text"].is_string()) return "text must be a string";
    return "";
  }
  return "unknown event type";
}

const char* EndReasonText(EndReason r) {
  switch (r) {
    case EndReason::Timeout: return "time-out";
    case EndReason::Restart: return "restart";
    case EndReason::Shadow: return "page never called back";
    case EndReason::ServerStop: return "server stop";
    case EndReason::PageClosed: return "page closed";
    case EndReason::Evicted: return "made room";
    case EndReason::SignedInElsewhere:
      return "signed in elsewhere";
    default: return "terminated";
  }
}

// What a parsed value holds in memory, roughly: its text and a node's bookkeeping.
size_t JsonBytes(const json& j) {
  if (j.is_string()) return 32 + j.get_ref<const std::string&>().size();
  size_t n = 48;
  if (j.is_object())
    for (auto& [k, v] : j.items()) n += 64 + k.size() + JsonBytes(v);
  else if (j.is_array())
    for (const json& v : j) n += JsonBytes(v);
  return n;
}

size_t EventBytes(const ClientEvent& e) {
  return sizeof(ClientEvent) + e.id.size() + e.type.size() + JsonBytes(e.args) + JsonBytes(e.vals);
}

// The page's own events (its layout, the rows a list asks for) are not the user's doing.
bool UserEvent(const std::string& type) {
  return type != "resize" && type != "ready" && type != "win";
}

std::string HttpDate(const rtl::DateTime& dt) {
  rtl::DateParts p = rtl::DecodeDateTime(dt);
  std::tm local{};
  local.tm_year = p.year - 1900;
  local.tm_mon = p.month - 1;
  local.tm_mday = p.day;
  local.tm_hour = p.hour;
  local.tm_min = p.minute;
  local.tm_sec = p.second;
  local.tm_isdst = -1;
  std::time_t t = std::mktime(&local);
  std::tm utc{};
  gmtime_r(&t, &utc);
  char buf[64];
  std::strftime(buf, sizeof buf, "%a, %d %b %Y %H:%M:%S GMT", &utc);
  return buf;
}

}  // namespace

Session* Session::Current() {
  return tlsSession;
}

SessionModule::SessionModule() {
  if (tlsSession) tlsSession->moduleRaw_ = this;
}

Session& UniSession() {
  if (!tlsSession) throw std::logic_error("no browser session on this thread");
  return *tlsSession;
}

Session::Session(WebApplication& app, std::string id, const HttpRequest& first)
    : app_(app),
      id_(std::move(id)),
      cookies_(ParseCookies(first.cookie)),
      platforms_(DetectPlatforms(first.userAgent)),
      browser_(DetectBrowser(first.userAgent)),
      remoteAddress_(first.remoteAddress),
      forwardedFor_(first.forwardedFor),
      userAgent_(first.userAgent),
      clientAddress_(ClientAddressOf(first.remoteAddress, first.forwardedFor, app.TrustedProxy)),
      formats_(rtl::DefaultFormatSettings()) {
  created_ = lastActivity_ = std::chrono::steady_clock::now();
  // Without one (no descriptor left) the worker waits on its condition alone.
  wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

Session::~Session() {
  Join();
  if (wakeFd_ >= 0) ::close(wakeFd_);
}

void Session::Wake() {
  if (wakeFd_ < 0) return cv_.notify_all();  // the only wait then
  if (polling_) {
    std::uint64_t one = 1;
    ssize_t ignored = ::write(wakeFd_, &one, sizeof one);
    (void)ignored;  // a full counter wakes the poll as well
  }
}

void Session::Start() {
  worker_ = std::thread([this] { Run(); });
  pthread_setname_np(worker_.native_handle(), "session");  // as top and perf show it
}

void Session::Join() {
  if (worker_.joinable() && worker_.get_id() != std::this_thread::get_id()) worker_.join();
}

std::string Session::Cookie(const std::string& name) const {
  for (auto& [k, v] : cookies_)
    if (rtl::SameText(k, name)) return v;
  return {};
}

bool Session::HasCookie(const std::string& name) const {
  for (auto& [k, v] : cookies_)
    if (rtl::SameText(k, name)) return true;
  return false;
}

void Session::SetTouchTheme(const std::string& theme) {
  // The name picks a stylesheet, so only the four known ones pass.
  static const char* known[] = {"neptune", "triton", "ios", "material"};
  theme_ = "neptune";
  for (const char* k : known)
    if (theme == k) theme_ = k;
}

bool Session::Ending() const {
  std::lock_guard lk(mu_);
  return endReason_ != EndReason::None;
}

void Session::MarkEstablished(const std::string& user) {
  {
    std::lock_guard lk(mu_);
    established_ = true;
    user_ = user;
  }
  if (!user.empty()) app_.SignedIn(*this, user);
}

bool Session::Established() const {
  std::lock_guard lk(mu_);
  return established_;
}

Session::OutsideWait::OutsideWait(Session& s) : s_(s) {
  std::lock_guard lk(s_.mu_);
  ++s_.waitingOutside_;
}

Session::OutsideWait::~OutsideWait() {
  std::lock_guard lk(s_.mu_);
  --s_.waitingOutside_;
}

std::string Session::NewId(char prefix) {
  auto& counter = prefix == 'm' ? nextBox_ : nextComponent_;
  return std::string(1, prefix) + std::to_string(counter.fetch_add(1));
}

// ---------------------------------------------------------------- I/O side

void Session::Events(const std::string& body, std::shared_ptr<Responder> r) {
  std::chrono::milliseconds late{0};
  HttpResponse res = AcceptEvents(body, r->Connection(), &late);
  if (late.count() > 0) {
    std::lock_guard lk(mu_);
    if (endReason_ == EndReason::None && !finished_) {
      lateAnswers_.push_back({std::move(r), std::move(res), rtl::SteadyNow() + late});
      return;
    }
  }
  r->Send(std::move(res));
}

HttpResponse Session::AcceptEvents(const std::string& body, std::weak_ptr<IdleConnection> from,
                                   std::chrono::milliseconds* late) {
  // A page (or a script) that sends faster than its events run is told to slow down, and
  // sends them again later; a session at its bound need not read the body for that.
  const auto tooMuch = [] {
    return JsonAnswer(429, json{{"error", "too many events waiting to run"}}.dump());
  };
  {
    std::lock_guard lk(mu_);
    if (endReason_ == EndReason::None && !finished_ &&
        (waitingEvents_ >= kMaxQueuedEvents || waitingBytes_ >= app_.MaxQueuedEventBytes))
      return tooMuch();
  }
  json j = json::parse(body, nullptr, false);
  if (j.is_discarded()) return BadRequest("malformed JSON");
  if (!j.is_object() || !j.contains("ev") || !j["ev"].is_array())
    return BadRequest("body must be {\"ev\":[...]}");
  std::vector<ClientEvent> batch;
  long long issuedC = nextComponent_.load(), issuedM = nextBox_.load();
  for (auto& e : j["ev"]) {
    if (!e.is_object()) return BadRequest("event must be an object");
    if (!e.contains("seq") || !IsInt(e["seq"]) || e["seq"].get<long long>() <= 0)
      return BadRequest("seq must be a positive integer");
    if (!e.contains("id") || !e["id"].is_string()) return BadRequest("id must be a string");
    if (!e.contains("type") || !e["type"].is_string()) return BadRequest("type must be a string");
    ClientEvent ce;
    ce.seq = e["seq"].get<long long>();
    ce.id = e["id"].get<std::string>();
    ce.type = e["type"].get<std::string>();
    if (e.contains("ops")) {
      if (!IsInt(e["ops"]) || e["ops"].get<long long>() < 0)
        return BadRequest("ops must be a non-negative integer");
      ce.ops = e["ops"].get<long long>();
    }
    if (e.contains("args")) {
      if (!e["args"].is_object()) return BadRequest("args must be an object");
      ce.args = e["args"];
    }
    if (e.contains("vals")) {
      if (!e["vals"].is_object()) return BadRequest("vals must be an object");
      for (auto& [k, v] : e["vals"].items()) {
        if (!KnownId(k, 'c', issuedC)) return BadRequest("unknown control " + k);
        if (!(v.is_string() || v.is_number() || v.is_boolean() || v.is_null()))
          return BadRequest("value of " + k + " must be a string, number, boolean or null");
      }
      ce.vals = e["vals"];
    }
    bool box = ce.type == "answer";
    if (!KnownId(ce.id, box ? 'm' : 'c', box ? issuedM : issuedC))
      return BadRequest((box ? "unknown message box " : "unknown control ") + ce.id);
    std::string why = CheckArgs(ce.type, ce.args);
    if (!why.empty()) return BadRequest(ce.type + ": " + why);
    ce.bytes = EventBytes(ce);
    batch.push_back(std::move(ce));
  }
  long long ack;
  {
    std::lock_guard lk(mu_);
    if (endReason_ != EndReason::None || finished_)
      return JsonAnswer(200, json{{"expired", true}}.dump());
    size_t count = 0, bytes = 0;
    long long seq = maxEventSeq_;
    for (auto& e : batch) {
      if (e.seq <= seq) continue;
      seq = e.seq;
      ++count;
      bytes += e.bytes;
    }
    // Bounded in count and in bytes, queued and kept behind a modal form alike: past it the
    // batch is refused whole, never taken and dropped.
    if (waitingEvents_ + count > kMaxQueuedEvents ||
        waitingBytes_ + bytes > app_.MaxQueuedEventBytes || lateAnswers_.size() >= 4)
      return tooMuch();
    for (auto& e : batch)
      if (e.seq > maxEventSeq_ + kMaxSeqJump) return BadRequest("seq jumps ahead");
    // A page answered only as fast as it may keep up sends no faster: a script sending events
    // as fast as it is answered costs the server a bounded share. Its events run at once.
    if (app_.MaxEventRate > 0 && count > 0) {
      const rtl::SteadyTime at = rtl::SteadyNow();
      const double since = std::chrono::duration<double>(at - tokensAt_).count();
      eventTokens_ = tokensAt_ == rtl::SteadyTime{}
                         ? app_.EventBurst
                         : std::min(app_.EventBurst, eventTokens_ + since * app_.MaxEventRate);
      tokensAt_ = at;
      eventTokens_ -= static_cast<double>(count);
      if (eventTokens_ < 0 && late)
        *late = std::chrono::milliseconds(
            static_cast<long long>(std::ceil(-eventTokens_ / app_.MaxEventRate * 1000)));
    }
    sawRequest_ = true;
    const auto now = std::chrono::steady_clock::now();
    lastActivity_ = now;
    for (auto& e : batch) {
      if (e.seq <= maxEventSeq_) continue;  // a resent event: acknowledged, never run twice
      maxEventSeq_ = e.seq;
      if (UserEvent(e.type)) lastUserEvent_ = now;
      ++waitingEvents_;
      waitingBytes_ += e.bytes;
      events_.push_back(std::move(e));
    }
    ack = maxEventSeq_;
    if (!from.expired()) eventConn_ = std::move(from);
  }
  trace::Mark(trace::Hop::Queued, id_);
  Wake();
  return JsonAnswer(200, json{{"ok", true}, {"ack", ack}}.dump());
}

std::string Session::OpsArrayLocked() const {
  // A page far behind gets its operations in pieces, each poll the next; one operation
  // larger than the limit still goes whole.
  std::string body = "[";
  bool first = true;
  for (auto& o : ops_) {
    if (!first && body.size() + o.text.size() > app_.PollAnswerBytes) break;
    if (!first) body += ',';
    body += o.text;
    first = false;
  }
  body += "]";
  return body;
}

std::string Session::OpsAnswerLocked() const {
  return "{\"ops\":" + OpsArrayLocked() + "}";
}

void Session::Poll(long long ack, std::shared_ptr<Responder> responder) {
  std::shared_ptr<Responder> old;
  {
    std::unique_lock lk(mu_);
    sawRequest_ = true;
    while (!ops_.empty() && ops_.front().n <= ack) {
      opsBytes_ -= ops_.front().text.size();
      ops_.pop_front();
    }
    if (!ops_.empty()) {
      std::string body = OpsAnswerLocked();
      lk.unlock();
      trace::Mark(trace::Hop::PollAnswered, id_);
      responder->Send(JsonAnswer(200, std::move(body)));
      return;
    }
    if (finished_) {
      lk.unlock();
      responder->Send(JsonAnswer(200, json{{"expired", true}}.dump()));
      return;
    }
    old = std::move(poll_);
    poll_ = std::move(responder);
    pollSince_ = std::chrono::steady_clock::now();
  }
  if (old) old->Send(JsonAnswer(200, "{\"ops\":[]}"));
}

void Session::SetPageResponder(std::shared_ptr<Responder> r) {
  std::unique_lock lk(mu_);
  if (pageReady_) {
    std::string html = pageHtml_;
    lk.unlock();
    r->Send(app_.PageResponse(std::move(html)));
    return;
  }
  page_ = std::move(r);
}

void Session::RespondPage() {
  std::string ops;
  {
    std::lock_guard lk(mu_);
    if (pageSent_) return;
    pageSent_ = true;
    ops = OpsArrayLocked();
  }
  // The page carries the operations so far (the first form): it shows it without a poll.
  SendShell(app_.PageHtml(*this, ops));
}

void Session::SendShell(std::string html) {
  std::shared_ptr<Responder> r;
  {
    std::lock_guard lk(mu_);
    pageReady_ = true;
    earlyPage_.clear();
    r = std::move(page_);
    if (!r) pageHtml_ = html;  // for the page's request, should it come later
  }
  if (r) r->Send(app_.PageResponse(std::move(html)));
}

void Session::SetLoadingMessage(const std::string& text) {
  loadingMessage_ = text;
  // Made here, on the worker, while the look is final: the housekeeping pass only sends it.
  std::string html = app_.PageHtml(*this, "[]");
  std::lock_guard lk(mu_);
  if (pageSent_) return;
  earlyPage_ = std::move(html);
  lookSetAt_ = std::chrono::steady_clock::now();
}

void Session::RequestEnd(EndReason reason, const std::string& why) {
  {
    std::lock_guard lk(mu_);
    if (endReason_ != EndReason::None || finished_) return;
    endReason_ = reason;
    endWhy_ = why;
  }
  Wake();
}

void Session::Housekeep(std::chrono::steady_clock::time_point now) {
  EndReason reason = EndReason::None;
  std::shared_ptr<Responder> held;
  std::string shell;
  std::vector<LateAnswer> due;
  {
    std::lock_guard lk(mu_);
    // Answers whose wait is over, and all of them once the session ends.
    const rtl::SteadyTime at = rtl::SteadyNow();
    const bool ending = endReason_ != EndReason::None || finished_;
    for (auto it = lateAnswers_.begin(); it != lateAnswers_.end();) {
      if (ending || it->due <= at) {
        due.push_back(std::move(*it));
        it = lateAnswers_.erase(it);
      } else {
        ++it;
      }
    }
    // The module is slow to make (its database attachment waits): the page need not stay
    // blank meanwhile; it loads its files and shows the loading text, the form comes by poll.
    if (!pageSent_ && !earlyPage_.empty() && now - lookSetAt_ >= app_.ShellWait) {
      pageSent_ = true;
      shell = std::move(earlyPage_);
    }
    // A poll held this long is answered empty; the page asks again at once.
    if (poll_ && now - pollSince_ >= app_.PollHold) held = std::move(poll_);
    if (endReason_ == EndReason::None && !finished_) {
      if (!sawRequest_ && now - created_ > app_.ShadowTimeout)
        reason = EndReason::Shadow;
      else if ((waitingForUser_ || waitingOutside_ > 0) &&
               now - lastActivity_ > std::chrono::milliseconds(app_.SessionTimeout))
        reason = EndReason::Timeout;
    }
  }
  for (auto& a : due) a.responder->Send(std::move(a.response));
  if (!shell.empty()) SendShell(std::move(shell));
  if (held) held->Send(JsonAnswer(200, "{\"ops\":[]}"));
  if (reason != EndReason::None) RequestEnd(reason);
}

Session::Standing Session::GetStanding() const {
  std::lock_guard lk(mu_);
  return {!finished_,     sawRequest_, endReason_ != EndReason::None, established_, created_,
          lastUserEvent_, user_};
}

bool Session::Finished() const {
  std::lock_guard lk(mu_);
  if (!finished_) return false;
  return ops_.empty() || std::chrono::steady_clock::now() - endedAt_ > app_.EndedGrace;
}

// ---------------------------------------------------------------- worker

void Session::Run() {
  tlsSession = this;
  try {
    if (app_.ModuleFactoryFn()) {
      module_ = app_.ModuleFactoryFn()(*this);
      moduleRaw_ = module_.get();
    }
  } catch (const SessionEnded&) {
    moduleRaw_ = nullptr;
  } catch (const std::exception& e) {
    moduleRaw_ = nullptr;
    // The page still opens; the box tells the user why nothing works.
    OpenBox(
        e.what(), mtError, mbOK, false, "", false, [](int) {}, nullptr);
  }
  try {
    if (!Ending()) {
      RunHandler([this] {
        TUnimForm& login = app_.LoginForm() ? app_.LoginForm()(*this) : FormOf<DefaultLoginForm>();
        login.ShowModal([this](TModalResult r) {
          if (r == mrOk) {
            if (app_.MainForm()) app_.MainForm()(*this).Show();
          } else {
            Terminate();
          }
        });
      });
      Flush();
      MainLoop();
    }
  } catch (const SessionEnded&) {
  } catch (const std::exception&) {
    // Nothing outside a handler should throw; if it does, the session ends rather than the
    // process.
  }
  Teardown();
}

void Session::MainLoop() {
  for (;;) {
    ClientEvent e;
    if (!WaitEvent(e)) return;
    Dispatch(e);
    // Only here, between events: a handler waiting for its modal form to close goes on first.
    RunHeld();
    bool more;
    {
      std::lock_guard lk(mu_);
      more = !events_.empty();
    }
    Flush(!more);
  }
}

void Session::RunUntil(const std::function<bool()>& done) {
  Flush(true);  // masks drop while the user answers
  while (!done()) {
    ClientEvent e;
    if (!WaitEvent(e)) throw SessionEnded{};
    Dispatch(e);
    Flush(!done());
  }
  // An end asked for while the answer came in still wins: the user is gone.
  if (Ending()) throw SessionEnded{};
}

bool Session::WaitEvent(ClientEvent& e) {
  std::unique_lock lk(mu_);
  if (events_.empty()) {
    waitingForUser_ = true;
    lastActivity_ = std::max(lastActivity_, std::chrono::steady_clock::now());
    while (events_.empty() && endReason_ == EndReason::None) {
      if (wakeFd_ < 0)
        cv_.wait(lk);
      else
        WaitOnPage(lk);
    }
    waitingForUser_ = false;
    // While a handler runs, its loop acknowledges the page's events at once.
    if (auto c = std::move(lent_)) {
      lk.unlock();
      c->Return();
      lk.lock();
    }
  }
  if (endReason_ != EndReason::None) return false;
  e = std::move(events_.front());
  events_.pop_front();
  --waitingEvents_;
  waitingBytes_ -= e.bytes;
  lk.unlock();
  trace::Mark(trace::Hop::WorkerWakes, id_);
  return true;
}

void Session::WaitOnPage(std::unique_lock<std::mutex>& lk) {
  if (!lent_ && !lending_) {
    if (auto conn = eventConn_.lock()) {
      lending_ = true;
      lk.unlock();
      std::weak_ptr<IdleConnection> asked = conn;
      conn->Lend([weak = weak_from_this(), asked](std::shared_ptr<IdleConnection> c) {
        if (auto self = weak.lock())
          self->Lent(std::move(c), asked);
        else if (c)
          c->Return();
      });
      lk.lock();
      return;
    }
  }
  std::shared_ptr<IdleConnection> conn = lent_;
  polling_ = true;
  lk.unlock();
  pollfd fds[2] = {{wakeFd_, POLLIN, 0}, {conn ? conn->Descriptor() : -1, POLLIN, 0}};
  int timeout = -1;
  if (conn) {
    auto left = conn->Deadline() - std::chrono::steady_clock::now();
    timeout = static_cast<int>(std::max<long long>(
        0, std::chrono::ceil<std::chrono::milliseconds>(left).count()));
  }
  int n = ::poll(fds, conn ? 2 : 1, timeout);
  polling_ = false;
  if (n > 0 && fds[0].revents) {
    std::uint64_t count;
    ssize_t ignored = ::read(wakeFd_, &count, sizeof count);
    (void)ignored;
  }
  bool back = false;
  if (conn && n > 0 && fds[1].revents) {
    // A request, most likely the page's next tap: read and checked here, its events queued
    // before this wait ends (the loop writes the acknowledgement). It may be any page's
    // request, so it is handled as on an I/O thread: outside this session.
    struct Outside {
      Session* session = tlsSession;
      SessionContext* context = CurrentSessionContext();
      Outside() {
        tlsSession = nullptr;
        InstallSessionContext(nullptr);
      }
      ~Outside() {
        tlsSession = session;
        InstallSessionContext(context);
      }
    } outside;
    back = conn->Read();
  } else if (conn && n == 0) {
    conn->Return();  // its wait for a request is over: the loop closes it
    back = true;
  }
  lk.lock();
  if (back && lent_ == conn) lent_.reset();
}

void Session::Lent(std::shared_ptr<IdleConnection> c, const std::weak_ptr<IdleConnection>& asked) {
  bool taken = false;
  {
    std::lock_guard lk(mu_);
    lending_ = false;
    if (!c) {
      // Closing or gone: asked again once the page sends events on a connection again.
      if (!eventConn_.owner_before(asked) && !asked.owner_before(eventConn_)) {
        eventConn_.reset();
        return;
      }
      // The page taps on another connection already, and the worker may be back in its wait
      // with this ask still out: woken, it asks for the new one.
    } else if (waitingForUser_ && events_.empty() && endReason_ == EndReason::None && !lent_) {
      lent_ = std::move(c);
      taken = true;
    }
  }
  if (c) return c->Return();
  if (taken) trace::Mark(trace::Hop::Lent, id_);
  Wake();
}

bool Session::RunHandler(const std::function<void()>& f) {
  bool ok = false;
  try {
    f();
    ok = true;
  } catch (const SessionEnded&) {
    throw;
  } catch (const std::exception& e) {
    std::string text = e.what();
    if (moduleRaw_) {
      try {
        text = moduleRaw_->ErrorText(e);
      } catch (const std::exception&) {
        // The engine's own text is shown then.
      }
    }
    OpenBox(
        text, mtError, mbOK, false, "", false, [](int) {}, nullptr);
  } catch (...) {
    OpenBox(
        "Unknown error", mtError, mbOK, false, "", false, [](int) {}, nullptr);
  }
  if (Ending()) throw SessionEnded{};
  return ok;
}

bool Session::Acts(const ClientEvent& e) const {
  if (e.vals.is_object())
    for (auto& [id, v] : e.vals.items()) {
      auto it = components_.find(id);
      if (it != components_.end() && it->second->ValueReachesData()) return true;
    }
  if (e.type == "answer") {
    auto it = boxes_.find(e.id);
    return it != boxes_.end() && !it->second.answered;
  }
  auto it = components_.find(e.id);
  if (it == components_.end()) return false;
  // Typing kept behind a modal form runs later, as an event of its own.
  if ((e.type == "keyup" || e.type == "change") && Behind(e.id)) return false;
  return it->second->Reacts(e.type);
}

void Session::Dispatch(ClientEvent& e) {
  SessionModule* module = syncing_ == 0 && Acts(e) ? moduleRaw_ : nullptr;
  if (module) RunHandler([module] { module->BeforeEvent(); });
  DispatchEvent(e);
  if (module) RunHandler([module] { module->AfterEvent(); });
}

bool Session::ApplyValues(json& vals, long long ops) {
  // The values the user changed go in before any handler of the event runs.
  bool refused = false;
  if (!vals.is_object()) return false;
  for (auto& [id, v] : vals.items()) {
    auto it = components_.find(id);
    if (it == components_.end()) continue;
    Component* c = it->second;
    TUnimForm* f = c->OwnerForm();
    if (!f || !f->showing_) continue;
    c->OnLatest(v, ops);
    if (!RunHandler([&] { c->ApplyClientValue(v); })) refused = true;
  }
  return refused;
}

bool Session::Behind(const std::string& id) const {
  auto it = components_.find(id);
  if (it == components_.end()) return false;
  TUnimForm* f = it->second->OwnerForm();
  return f && f->showing_ && BelowTopModal(*f);
}

json Session::TakeValues(json& vals, bool behind) const {
  json taken = json::object();
  if (!vals.is_object()) return taken;
  for (auto v = vals.begin(); v != vals.end();) {
    if (Behind(v.key()) == behind) {
      taken[v.key()] = std::move(v.value());
      v = vals.erase(v);
    } else {
      ++v;
    }
  }
  return taken;
}

void Session::KeepValuesBehind(ClientEvent& e) {
  json behind = TakeValues(e.vals, true);
  if (behind.empty()) return;
  ClientEvent kept;
  kept.seq = e.seq;
  kept.ops = e.ops;
  kept.type = kValuesOnly;
  kept.vals = std::move(behind);
  Keep(std::move(kept));
}

void Session::Keep(ClientEvent e) {
  // Counted with the queue: they came through it, within its bound.
  e.bytes = EventBytes(e);
  {
    std::lock_guard lk(mu_);
    ++waitingEvents_;
    waitingBytes_ += e.bytes;
  }
  held_.push_back(std::move(e));
}

bool Session::Hold(ClientEvent& e) {
  if (e.type == "keyup" || e.type == "change") {
    if (!Behind(e.id)) return false;
    // Values for the forms in front go in now, as with any event; the form's own wait with it.
    json front = TakeValues(e.vals, false);
    ApplyValues(front, e.ops);
    Keep(std::move(e));
    return true;
  }
  // Text typed behind the modal form that travels with another event (the modal form's own
  // layout report) goes in after the typing kept before it, not ahead of it.
  if (e.type != kValuesOnly) KeepValuesBehind(e);
  return false;
}

void Session::RunHeld() {
  while (!held_.empty()) {
    const ClientEvent& next = held_.front();
    if (Behind(next.id)) return;  // a modal form is in front again
    if (next.type == kValuesOnly)
      for (auto& [id, v] : next.vals.items())
        if (Behind(id)) return;
    ClientEvent e = std::move(held_.front());
    held_.pop_front();
    {
      std::lock_guard lk(mu_);
      --waitingEvents_;
      waitingBytes_ -= e.bytes;
    }
    // As at the end of any event: what the last one changed (the text it cleared) is numbered
    // before the next one runs.
    Flush();
    Dispatch(e);
  }
}

long long Session::OpsSeenByAll() const {
  long long seen = lastEventOps_;
  for (const ClientEvent& e : held_) seen = std::min(seen, e.ops);
  return seen;
}

void Session::DispatchEvent(ClientEvent& e) {
  // A kept event runs in answer to the one that let it through: what it asks of the page (a
  // focus) is as new as that one.
  lastDispatched_ = std::max(lastDispatched_, e.seq);
  if (e.ops != std::numeric_limits<long long>::max())
    lastEventOps_ = std::max(lastEventOps_, e.ops);
  if (Hold(e)) return;
  bool refused = ApplyValues(e.vals, e.ops);
  if (e.type == kValuesOnly) return;
  if (e.type == "answer") {
    auto it = boxes_.find(e.id);
    if (it == boxes_.end() || it->second.answered) return;
    int btn = e.args["btn"].get<int>();
    if (btn < 0 || btn > 31 || !(it->second.allowed & (1u << btn))) return;
    Box& b = it->second;
    b.answered = true;
    b.result = btn;
    if (e.args.contains("text")) {
      b.text = e.args["text"].get<std::string>();
      if (b.maxLength > 0) b.text = rtl::Utf8Left(b.text, static_cast<size_t>(b.maxLength));
    }
    if (b.callback) {
      auto cb = std::move(b.callback);
      boxes_.erase(it);
      RunHandler([&] { cb(btn); });
    }
    return;
  }
  auto it = components_.find(e.id);
  if (it == components_.end()) return;  // freed since the browser sent it
  Component* c = it->second;
  TUnimForm* f = c->OwnerForm();
  if (!f || !f->showing_) return;  // a form that is not shown takes no event
  // Layout events, and a list's request for rows, are the page's own, not the user's.
  bool layout = e.type == "resize" || e.type == "ready" || e.type == "win";
  // Stale: a modal form is in front (a second tap on the button that opened it).
  if (!layout && BelowTopModal(*f)) return;
  if (!layout)
    for (Component* p = c; p; p = p->parent_)
      if (!p->Visible() || !p->Enabled()) return;  // hidden or disabled since the tap
  // A value the field refused was reported; the handler must not act on the old one (an OK
  // button would save what the user did not mean).
  if (refused && !layout) return;
  if (e.type == "resize") {
    if (e.args.contains("sw") && IsSmallInt(e.args["sw"])) screenW_ = e.args["sw"].get<int>();
    if (e.args.contains("sh") && IsSmallInt(e.args["sh"])) screenH_ = e.args["sh"].get<int>();
  }
  trace::Mark(trace::Hop::HandlerRuns, id_);
  RunHandler([&] { c->HandleEvent(e.type, e.args); });
}

void Session::CloseFormsAbove(TUnimForm& f) {
  for (;;) {
    auto mine = std::find(zorder_.begin(), zorder_.end(), &f);
    if (mine == zorder_.end() || mine + 1 == zorder_.end()) return;
    TUnimForm* top = zorder_.back();
    top->Close();
    if (top->Showing()) return;  // it refused to close
  }
}

bool Session::BelowTopModal(const TUnimForm& f) const {
  int top = -1, mine = -1;
  for (int i = 0; i < static_cast<int>(zorder_.size()); ++i) {
    if (zorder_[i]->modal_) top = i;
    if (zorder_[i] == &f) mine = i;
  }
  return top >= 0 && mine < top;
}


void Session::Push(json op) {
  std::vector<std::string> v{op.dump(-1, ' ', false, json::error_handler_t::replace)};
  PushMany(v);
}

long long Session::PushMany(std::vector<std::string>& texts) {
  if (texts.empty()) return 0;
  std::shared_ptr<Responder> r;
  std::string body;
  bool overflow = false;
  long long first;
  {
    std::lock_guard lk(mu_);
    first = nextOpSeq_;
    for (auto& t : texts) {
      if (dropOps_) break;
      long long n = nextOpSeq_++;
      ops_.push_back({n, "{\"n\":" + std::to_string(n) + "," + t.substr(1)});
      opsBytes_ += ops_.back().text.size();
    }
    if (ops_.size() > app_.MaxPendingOps || opsBytes_ > app_.MaxPendingBytes) {
      // A page that leaves this much unacknowledged is gone (or not a page): the session ends
      // rather than fill the memory, and what it left goes with it.
      ops_.clear();
      opsBytes_ = 0;
      dropOps_ = true;
      if (endReason_ == EndReason::None) endReason_ = EndReason::Terminate;
      overflow = true;
    }
    if (poll_ && !ops_.empty()) {
      r = std::move(poll_);
      body = OpsAnswerLocked();
    }
  }
  texts.clear();
  trace::Mark(trace::Hop::OpQueued, id_);
  if (overflow) Wake();
  if (r) {
    trace::Mark(trace::Hop::PollAnswered, id_);
    r->Send(JsonAnswer(200, std::move(body)));
  }
  return first;
}

void Session::Flush(bool idle) {
  std::string failure;
  for (size_t i = 0; i < synced_.size(); ++i) {
    Component* c = synced_[i];
    TUnimForm* f = c->OwnerForm();
    if (!f || !(f->showing_ || f->born_)) continue;
    try {
      c->Sync();  // reads data sources, which may fail
    } catch (const std::exception& e) {
      if (failure.empty()) failure = e.what();
    }
  }
  // Once per failure, not at every yield point while it lasts.
  if (!failure.empty() && failure != lastSyncFailure_)
    OpenBox(
        failure, mtError, mbOK, false, "", false, [](int) {}, nullptr);
  lastSyncFailure_ = failure;
  std::vector<std::string> out;
  for (auto& d : dels_) out.push_back(std::move(d));
  dels_.clear();
  auto dirty = std::move(dirty_);
  dirty_.clear();
  std::vector<std::pair<Component*, size_t>> valued;  // a new value, and where its operation is
  for (Component* c : dirty) {
    if (!c->queued_) continue;  // freed meanwhile
    c->queued_ = false;
    if (!c->born_) {
      bool place = c->parent_ ? c->parent_->born_ : static_cast<TUnimForm*>(c)->showing_;
      if (!place) {
        c->dirtyKeys_.clear();
        continue;
      }
      json op{{"op", "new"}};
      if (c->parent_) {
        op["parent"] = c->parent_->id_;
        size_t idx = 0;
        while (idx < c->parent_->children_.size() && c->parent_->children_[idx].get() != c) ++idx;
        op["index"] = idx;
      }
      op["c"] = c->Describe();
      c->MarkBorn(true);
      out.push_back(op.dump(-1, ' ', false, json::error_handler_t::replace));
    } else if (!c->dirtyKeys_.empty()) {
      json props = json::object();
      for (auto& k : c->dirtyKeys_) props[k] = c->props_[k];
      c->dirtyKeys_.clear();
      json op{{"op", "set"}, {"id", c->id_}, {"p", std::move(props)}};
      if (op["p"].contains("value")) {
        c->ValueOut(op);
        valued.emplace_back(c, out.size());
      }
      out.push_back(op.dump(-1, ' ', false, json::error_handler_t::replace));
    }
  }
  for (auto& d : dataOps_) out.push_back(std::move(d));
  dataOps_.clear();
  for (auto& a : actions_) out.push_back(std::move(a));
  actions_.clear();
  // The idle mark rides in the same answer as the patch, so a tap costs the page one poll.
  if (idle && lastDispatched_ != lastIdle_) {
    lastIdle_ = lastDispatched_;
    out.push_back(json{{"op", "idle"}, {"upto", lastDispatched_}}.dump());
  }
  const long long first = PushMany(out);
  for (auto& [c, at] : valued) c->ValueNumbered(first + static_cast<long long>(at));
  // The page is answered at the first flush, with what it shows first: the login form, or a
  // question the module asks while it is made (the page must show it to get the answer).
  RespondPage();
}

void Session::Teardown() {
  EndReason reason;
  {
    std::lock_guard lk(mu_);
    if (endReason_ == EndReason::None) endReason_ = EndReason::Terminate;
    reason = endReason_;
  }
  try {
    Flush();  // cookies written before a restart reach the browser first
  } catch (...) {
  }
  bool calledBack;
  {
    // A page that stopped taking its operations still gets the end, should it come back.
    std::lock_guard lk(mu_);
    dropOps_ = false;
    calledBack = sawRequest_;
    if (reason == EndReason::Evicted) {
      // Pushed out by a flood of pages: what it left goes, so ended sessions waiting for their
      // page hold little; a page that comes back gets the end alone.
      ops_.clear();
      opsBytes_ = 0;
    }
  }
  switch (reason) {
    case EndReason::Restart:
      Push(json{{"op", "restart"}});
      break;
    case EndReason::Timeout:
      Push(json{{"op", "end"},
                {"text", app_.ServerMessages.InvalidSessionMessage},
                {"reload", app_.RestartSessionOnTimeout}});
      break;
    case EndReason::Shadow:
    case EndReason::PageClosed:
      break;
    case EndReason::Evicted:
      if (calledBack)
        Push(json{{"op", "end"},
                  {"text", app_.ServerMessages.InvalidSessionMessage},
                  {"reload", true}});
      break;
    default:
      Push(json{{"op", "end"},
                {"text", endMessage_.empty() ? app_.ServerMessages.TerminateMessage : endMessage_},
                {"reload", true}});
  }
  for (auto it = forms_.rbegin(); it != forms_.rend(); ++it) {
    try {
      if ((*it)->OnDestroy) (*it)->OnDestroy(it->get());
    } catch (...) {
    }
  }
  zorder_.clear();
  forms_.clear();
  formsByType_.clear();
  boxes_.clear();
  try {
    module_.reset();
  } catch (...) {
  }
  moduleRaw_ = nullptr;
  InstallSessionContext(nullptr);  // nothing of the module may outlive it on this thread
  RespondPage();                   // a page still waiting gets its shell (and then the end)
  tlsSession = nullptr;
  std::shared_ptr<Responder> poll;
  std::string body;
  {
    std::lock_guard lk(mu_);
    finished_ = true;
    endedAt_ = std::chrono::steady_clock::now();
    if (reason == EndReason::Shadow || reason == EndReason::PageClosed ||
        (reason == EndReason::Evicted && !calledBack)) {
      ops_.clear();  // nobody will ever ask for them
      opsBytes_ = 0;
    }
    if (poll_) {
      poll = std::move(poll_);
      body = ops_.empty() ? json{{"expired", true}}.dump() : OpsAnswerLocked();
    }
  }
  if (poll) poll->Send(JsonAnswer(200, std::move(body)));
  // The module is gone: its attachment is closed and its claims are released.
  std::string why;
  {
    std::lock_guard lk(mu_);
    why = endWhy_;
  }
  app_.LogLine(std::string("Session ended (") + EndReasonText(reason) + (why.empty() ? "" : ": ") +
               why + "), " + clientAddress_ +
               "; sessions running: " + std::to_string(app_.RunningSessions()));
  app_.WorkerEnded();
}

// ---------------------------------------------------------------- forms and components

void Session::AdoptForm(std::unique_ptr<TUnimForm> f, std::type_index t) {
  formsByType_[t] = f.get();
  forms_.push_back(std::move(f));
}

void Session::Created(TUnimForm& f) {
  if (f.created_) return;
  f.created_ = true;
  if (f.OnCreate) f.OnCreate(&f);
}

void Session::ShowForm(TUnimForm& f, bool modal) {
  if (modal) {
    f.modal_ = true;
    f.modalResult_ = mrNone;
  }
  for (auto it = zorder_.begin(); it != zorder_.end(); ++it) {
    if (*it == &f) {
      zorder_.erase(it);
      break;
    }
  }
  zorder_.push_back(&f);
  f.showing_ = true;
  MarkDirty(&f);
  actions_.push_back(json{{"op", "show"}, {"id", f.id_}, {"modal", f.modal_}}.dump());
  if (f.OnShow) f.OnShow(&f);
  if (f.ActiveControl && f.ActiveControl->OwnerForm() == &f) f.ActiveControl->SetFocus();
}

void Session::HideForm(TUnimForm& f) {
  f.showing_ = false;
  for (auto it = zorder_.begin(); it != zorder_.end(); ++it) {
    if (*it == &f) {
      zorder_.erase(it);
      break;
    }
  }
  if (f.born_) actions_.push_back(json{{"op", "hide"}, {"id", f.id_}}.dump());
}

void Session::Register(Component* c) {
  components_[c->id_] = c;
  MarkDirty(c);
}

void Session::Unregister(Component* c) {
  components_.erase(c->id_);
  if (c->queued_) {
    c->queued_ = false;
    for (auto it = dirty_.begin(); it != dirty_.end(); ++it)
      if (*it == c) {
        dirty_.erase(it);
        break;
      }
  }
  if (c->synced_)
    for (auto it = synced_.begin(); it != synced_.end(); ++it)
      if (*it == c) {
        synced_.erase(it);
        break;
      }
  if (c->born_ && !(c->parent_ && c->parent_->dying_))
    dels_.push_back(json{{"op", "del"}, {"id", c->id_}}.dump());
}

void Session::MarkDirty(Component* c) {
  if (c->queued_) return;
  c->queued_ = true;
  dirty_.push_back(c);
}

// ---------------------------------------------------------------- services

void Session::SetCookie(const std::string& name, const std::string& value,
                        const rtl::DateTime& expires, const std::string& path) {
  for (char ch : name)
    if (ch <= ' ' || ch >= 127 ||
        std::string_view("()<>@,;:\\\"/[]?={}").find(ch) != std::string_view::npos)
      throw std::invalid_argument("bad cookie name");
  actions_.push_back(json{
      {"op", "cookie"},
      {"name", name},
      {"value", CookieEncode(value)},
      {"expires", HttpDate(expires)},
      {"path", path}}.dump(-1, ' ', false, json::error_handler_t::replace));
}

int Session::OpenBox(const std::string& text, TMsgDlgType kind, TMsgDlgButtons buttons, bool prompt,
                     const std::string& value, bool multiline, std::function<void(int)> cb,
                     std::string* textOut, int maxLength) {
  std::string mid = NewId('m');
  static const char* kinds[] = {"warning", "error", "info", "confirm", "custom"};
  json btns = json::array();
  unsigned allowed = 0;
  auto add = [&](unsigned bit, int mr) {
    if (buttons & bit) {
      btns.push_back(mr);
      allowed |= 1u << mr;
    }
  };
  add(mbYes, mrYes);
  add(mbNo, mrNo);
  add(mbOK, mrOk);
  add(mbCancel, mrCancel);
  if (btns.empty()) {
    btns.push_back(mrOk);
    allowed |= 1u << mrOk;
  }
  if (boxes_.size() >= app_.MaxMessageBoxes) {
    // Boxes nobody answers pile up only on a page that is gone (or a script tapping on).
    RequestEnd(EndReason::Terminate);
    if (!cb) throw SessionEnded{};
    return mrNone;
  }
  json op{{"op", "msg"}, {"id", mid}, {"kind", kinds[kind]}, {"text", text}, {"buttons", btns}};
  json caps = json::object();
  for (const json& mr : btns) {
    auto it = buttonCaptions_.find(mr.get<int>());
    if (it != buttonCaptions_.end()) caps[std::to_string(mr.get<int>())] = it->second;
  }
  if (!caps.empty()) op["caps"] = std::move(caps);
  if (prompt) {
    op["input"] = json{{"multiline", multiline}, {"value", value}};
    if (maxLength > 0) op["input"]["maxlen"] = maxLength;
  }
  Box b;
  b.allowed = allowed;
  b.maxLength = maxLength;
  b.callback = std::move(cb);
  bool waits = !b.callback;
  boxes_[mid] = std::move(b);
  actions_.push_back(op.dump(-1, ' ', false, json::error_handler_t::replace));
  if (!waits) return mrNone;
  struct Erase {
    Session* s;
    std::string id;
    ~Erase() { s->boxes_.erase(id); }
  } erase{this, mid};
  RunUntil([&] { return boxes_[mid].answered; });
  if (textOut) *textOut = boxes_[mid].text;
  return boxes_[mid].result;
}

int Session::MessageDlg(const std::string& text, TMsgDlgType kind, TMsgDlgButtons buttons) {
  return OpenBox(text, kind, buttons, false, "", false, nullptr, nullptr);
}

void Session::MessageDlg(const std::string& text, TMsgDlgType kind, TMsgDlgButtons buttons,
                         std::function<void(int)> callback) {
  if (!callback) callback = [](int) {};
  OpenBox(text, kind, buttons, false, "", false, std::move(callback), nullptr);
}

void Session::ShowMessage(const std::string& text) {
  MessageDlg(text, mtInformation, mbOK);
}

void Session::ShowMessage(const std::string& text, std::function<void(int)> callback) {
  MessageDlg(text, mtInformation, mbOK, std::move(callback));
}

int Session::Prompt(const std::string& text, std::string& value, bool multiline, TMsgDlgType kind,
                    TMsgDlgButtons buttons, int maxLength) {
  return OpenBox(text, kind, buttons, true, value, multiline, nullptr, &value, maxLength);
}

void Session::Synchronize() {
  Flush();
  if (Ending()) return;
  size_t n;
  {
    std::lock_guard lk(mu_);
    n = events_.size();
  }
  ++syncing_;
  struct Done {
    int& n;
    ~Done() { --n; }
  } done{syncing_};
  try {
    for (size_t i = 0; i < n; ++i) {
      ClientEvent e;
      {
        std::lock_guard lk(mu_);
        if (events_.empty() || endReason_ != EndReason::None) break;
        e = std::move(events_.front());
        events_.pop_front();
        --waitingEvents_;
        waitingBytes_ -= e.bytes;
      }
      Dispatch(e);
      // As at the end of any event: what it changed is numbered before the next one runs.
      Flush();
    }
  } catch (const SessionEnded&) {
    // The handler that asked keeps running to its end (a payment records its result).
  }
  Flush();
}

void Session::Restart() {
  RequestEnd(EndReason::Restart);
}

void Session::Terminate(const std::string& message) {
  endMessage_ = message;
  RequestEnd(EndReason::Terminate);
}

void Session::CallClient(const std::string& function, json args) {
  if (!args.is_array()) args = json::array({args});
  actions_.push_back(json{{"op", "js"}, {"fn", function}, {"args", args}}.dump(
      -1, ' ', false, json::error_handler_t::replace));
}

}  // namespace web
