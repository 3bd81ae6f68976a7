#include "platform/web/WebApplication.h"

#include <pthread.h>
#include <sys/stat.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>

#include "platform/web/ClientInfo.h"
#include "platform/web/Compress.h"

namespace web {

namespace {

std::string RandomId() {
  // 128 bits from the system's random source.
  std::random_device rd;
  static const char* hex = "0123456789abcdef";
  std::string id;
  for (int i = 0; i < 4; ++i) {
    uint32_t v = rd();
    for (int j = 0; j < 8; ++j) {
      id += hex[v & 15];
      v >>= 4;
    }
  }
  return id;
}

// Gives the memory that ended sessions freed back to the system. The allocator keeps freed
// blocks for reuse, spread over the arenas of the workers that freed them; after a burst of
// sessions that is hundreds of megabytes nobody will reuse soon.
void ReturnFreedMemory() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

HttpResponse Error(int status, const std::string& why) {
  HttpResponse r;
  r.status = status;
  r.body = json{{"error", why}}.dump();
  r.headers.emplace_back("Cache-Control", "no-store");
  return r;
}

HttpResponse NotAllowed(const char* allow) {
  HttpResponse r = Error(405, std::string("method not allowed, use ") + allow);
  r.headers.emplace_back("Allow", allow);
  return r;
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// "host:port" without the port the scheme implies.
std::string Authority(std::string hostPort, const std::string& scheme) {
  hostPort = Lower(std::move(hostPort));
  const char* implied = scheme == "https" ? ":443" : ":80";
  size_t n = std::strlen(implied);
  if (hostPort.size() > n && hostPort.compare(hostPort.size() - n, n, implied) == 0)
    hostPort.resize(hostPort.size() - n);
  return hostPort;
}

// True when the request comes from a page of this server (or says nothing of its page).
bool SameOrigin(const HttpRequest& req) {
  if (req.origin.empty()) return true;
  size_t sep = req.origin.find("://");
  if (sep == std::string::npos) return false;  // "null": a sandboxed or local page
  std::string scheme = Lower(req.origin.substr(0, sep));
  if (scheme != "http" && scheme != "https") return false;
  std::string origin = req.origin.substr(sep + 3);
  return !req.host.empty() && Authority(origin, scheme) == Authority(req.host, scheme);
}

// The media type of a Content-Type header, without its parameters.
std::string MediaType(const std::string& contentType) {
  std::string t = contentType.substr(0, contentType.find(';'));
  size_t a = t.find_first_not_of(" \t"), b = t.find_last_not_of(" \t");
  return a == std::string::npos ? "" : Lower(t.substr(a, b - a + 1));
}

// A kept file's answer in the encoding the browser takes, among those kept of it (an empty
// form is not kept); kept bodies are not compressed again on the way out.
void PutBody(HttpResponse& res, Encoding enc, const std::string& bytes, const std::string& gzip,
             const std::string& deflate) {
  if (enc == Encoding::Gzip && !gzip.empty()) {
    res.body = gzip;
    res.headers.emplace_back("Content-Encoding", "gzip");
  } else if (enc == Encoding::Deflate && !deflate.empty()) {
    res.body = deflate;
    res.headers.emplace_back("Content-Encoding", "deflate");
  } else {
    res.body = bytes;
  }
  res.headers.emplace_back("Vary", "Accept-Encoding");
  res.compressible = false;
}

bool Compressible(const std::string& type) {
  return type.rfind("text/", 0) == 0 || type.rfind("image/svg", 0) == 0 ||
         type.rfind("application/json", 0) == 0;
}

// A relative path of plain names only: no "..", no hidden files, no odd characters.
bool SafeRelative(const std::string& rel) {
  if (rel.empty() || rel.front() == '/' || rel.size() > 200) return false;
  size_t start = 0;
  while (start <= rel.size()) {
    size_t end = rel.find('/', start);
    if (end == std::string::npos) end = rel.size();
    std::string part = rel.substr(start, end - start);
    if (part.empty() || part.front() == '.') return false;
    for (char c : part)
      if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_'))
        return false;
    start = end + 1;
  }
  return true;
}

}  // namespace

ClassRegistry& RegisteredClasses() {
  static ClassRegistry r;
  return r;
}

WebApplication::WebApplication() = default;

void WebApplication::AdoptRegisteredClasses() {
  const ClassRegistry& r = RegisteredClasses();
  if (r.sessionModule) moduleFactory_ = r.sessionModule;
  if (r.loginForm) loginForm_ = r.loginForm;
  if (r.mainForm) mainForm_ = r.mainForm;
}

WebApplication::~WebApplication() {
  Stop();
}

unsigned short WebApplication::Start() {
  HttpLimits limits = Limits;
  // Every session may hold a database connection, a terminal's and a printer's, and its
  // worker's wake-up descriptor.
  limits.reservedDescriptors += 4 * MaxSessions;
  server_ = std::make_unique<HttpServer>(
      [this](HttpRequest&& req, std::shared_ptr<Responder> r) { Handle(std::move(req), r); },
      limits, [this](const std::string& line) { LogLine(line); });
  client_.Read(FrameworkFilesRoot, Limits.compressAbove);
  unsigned short port = server_->Listen(BindAddress, Port, IoThreads);
  LogLine("Connections: at most " + std::to_string(server_->ConnectionLimit()) +
          " at once (descriptor limit " + std::to_string(server_->DescriptorLimit()) + ")");
  janitor_ = std::thread([this] { Housekeeping(); });
  pthread_setname_np(janitor_.native_handle(), "housekeeping");
  started_ = true;
  return port;
}

void WebApplication::Stop() {
  if (!started_ || stopping_.exchange(true)) return;
  // The housekeeping pass joins the workers of ended sessions: it stops first, so that no
  // worker is joined from two threads at once.
  janitorCv_.notify_all();
  if (janitor_.joinable()) janitor_.join();
  std::vector<std::shared_ptr<Session>> all;
  {
    std::lock_guard lk(mu_);
    for (auto& [id, s] : sessions_) all.push_back(s);
  }
  // Waits end at once; a running handler (a payment) finishes first.
  for (auto& s : all) s->RequestEnd(EndReason::ServerStop);
  for (auto& s : all) s->Join();
  server_->Stop();
  // Let the I/O threads write the pages' "session ended" answers before they stop.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  server_->Join();
  std::lock_guard lk(mu_);
  sessions_.clear();
}

size_t WebApplication::SessionCount() const {
  std::lock_guard lk(mu_);
  return sessions_.size();
}

size_t WebApplication::RunningSessions() const {
  std::lock_guard lk(mu_);
  size_t n = 0;
  for (auto& [id, s] : sessions_) n += s->GetStanding().running;
  return n;
}

std::shared_ptr<Session> WebApplication::FindSession(const std::string& id) const {
  std::lock_guard lk(mu_);
  auto it = sessions_.find(id);
  return it == sessions_.end() ? nullptr : it->second;
}

std::string WebApplication::PublishResource(std::string bytes, const std::string& contentType) {
  std::string key =
      std::to_string(std::hash<std::string>{}(bytes)) + "-" + std::to_string(bytes.size());
  std::string ext = contentType == "image/jpeg"                    ? ".jpg"
                    : contentType.rfind("text/javascript", 0) == 0 ? ".js"
                                                                   : "";
  std::lock_guard lk(filesMu_);
  resources_.try_emplace(key + ext, Resource{std::move(bytes), contentType});
  return "/r/" + key + ext;
}

std::string WebApplication::ClientUrl(const std::string& rel) const {
  return "/c/" + client_.Version() + "/" + rel;
}

std::string WebApplication::PageHtml(const Session& s, const std::string& ops) const {
  std::string css = CustomCSS;
  for (size_t p; (p = css.find("</")) != std::string::npos;) css.erase(p, 2);
  json cfg{{"sid", s.Id()},
           {"locale", ExtLocale},
           {"ajaxTimeout", AjaxTimeout},
           {"texts",
            {{"unavailable", ServerMessages.UnavailableErrMsg},
             {"terminate", ServerMessages.TerminateMessage},
             {"invalid", ServerMessages.InvalidSessionMessage},
             {"connError", ConnectionFailureRecovery.ErrorMessage},
             {"retry", ConnectionFailureRecovery.RetryMessage}}}};
  std::string cfgText = cfg.dump(-1, ' ', false, json::error_handler_t::replace);
  cfgText.pop_back();
  cfgText += ",\"ops\":" + ops + "}";
  std::string safeCfg;
  for (char c : cfgText) safeCfg += c == '<' ? std::string("\\u003c") : std::string(1, c);
  std::string theme = s.TouchTheme();
  std::string loading =
      s.LoadingMessage().empty() ? ServerMessages.LoadingMessage : s.LoadingMessage();
  std::ostringstream h;
  h << "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">\n"
    << "<title>" << HtmlEscape(Title) << "</title>\n"
    << "<meta name=\"viewport\" content=\"" << HtmlEscape(ViewportContent) << "\">\n"
    << "<link rel=\"icon\" href=\"" << ClientUrl("favicon.svg") << "\" type=\"image/svg+xml\">\n"
    << "<link rel=\"stylesheet\" href=\"" << ClientUrl("base.css") << "\">\n"
    << "<link rel=\"stylesheet\" href=\"" << ClientUrl("themes/" + theme + ".css") << "\">\n"
    << "<style>" << css << "</style>\n"
    << "</head>\n<body class=\"theme-" << theme << (s.BigControls() ? " size-big" : " size-normal")
    << "\">\n<div id=\"loading\">" << HtmlEscape(loading) << "</div>\n"
    << "<script id=\"cfg\" type=\"application/json\">" << safeCfg << "</script>\n"
    << "<script type=\"module\" src=\"" << ClientUrl(ClientFiles::kJoined)
    << "\"></script>\n</body></html>\n";
  return h.str();
}

HttpResponse WebApplication::PageResponse(std::string html) const {
  HttpResponse res;
  res.contentType = "text/html; charset=utf-8";
  res.body = std::move(html);
  res.headers.emplace_back("Cache-Control", "no-store");
  // Styles stay open: the page's own rules are inline, and styles run no code.
  res.headers.emplace_back("Content-Security-Policy",
                           "default-src 'self'; script-src 'self'; style-src 'self' "
                           "'unsafe-inline'; img-src 'self' data:; object-src 'none'; "
                           "base-uri 'none'; form-action 'self'; frame-ancestors 'none'");
  res.headers.emplace_back("X-Frame-Options", "DENY");
  return res;
}

void WebApplication::Handle(HttpRequest&& req, std::shared_ptr<Responder> r) {
  const std::string& path = req.path;
  // While stopping, pages may still fetch their sessions' last operations (the end), but
  // nothing new starts.
  bool poll = req.method == "GET" && path.rfind("/s/", 0) == 0;
  if (stopping_ && !poll) {
    HttpResponse res = Error(503, ServerMessages.UnavailableErrMsg);
    res.close = true;
    return r->Send(std::move(res));
  }
  // HEAD is GET without the body (the server drops it), except that it never makes a session.
  bool head = req.method == "HEAD";
  if (path == "/" && head) return r->Send(PageResponse(""));
  if (path == "/" && req.method == "GET") {
    auto s = std::make_shared<Session>(*this, RandomId(), req);
    if (!AdmitSession(s)) return r->Send(BusyPage());
    s->SetPageResponder(std::move(r));
    return;
  }
  if (path.rfind("/s/", 0) == 0) {
    size_t slash = path.find('/', 3);
    if (slash == std::string::npos) return r->Send(Error(404, "not found"));
    std::string sid = path.substr(3, slash - 3), action = path.substr(slash + 1);
    // A page of another site may post here without asking; browsers say where it comes from.
    if (!SameOrigin(req)) return r->Send(Error(403, "foreign origin"));
    auto s = FindSession(sid);
    if (!s) {
      HttpResponse res = Error(404, "unknown session");
      res.body = json{{"error", "unknown session"}, {"expired", true}}.dump();
      return r->Send(std::move(res));
    }
    if (action == "ev") {
      if (req.method != "POST") return r->Send(NotAllowed("POST"));
      // A plain form or text/plain post is what a foreign page can send without asking.
      if (MediaType(req.contentType) != "application/json")
        return r->Send(Error(415, "events must be application/json"));
      return s->Events(req.body, std::move(r));
    }
    if (action == "end") {
      // The page is discarded (reload, tab closed, another address): the session ends now,
      // as its time-out would end it, instead of holding its worker and attachment until then.
      if (req.method != "POST") return r->Send(NotAllowed("POST"));
      s->RequestEnd(EndReason::PageClosed);
      HttpResponse res;
      res.status = 204;
      res.headers.emplace_back("Cache-Control", "no-store");
      return r->Send(std::move(res));
    }
    if (action == "poll") {
      // Polling acknowledges operations, so even HEAD would act.
      if (req.method != "GET") return r->Send(NotAllowed("GET"));
      long long ack = 0;
      std::string a = req.QueryParam("ack");
      try {
        size_t used = 0;
        ack = a.empty() ? 0 : std::stoll(a, &used);
        if (used != a.size() || ack < 0) throw std::invalid_argument(a);
      } catch (const std::exception&) {
        return r->Send(Error(400, "ack must be a number"));
      }
      return s->Poll(ack, std::move(r));
    }
    return r->Send(Error(404, "not found"));
  }
  if (req.method != "GET" && !head) return r->Send(NotAllowed("GET, HEAD"));
  if (path.rfind("/cgi/", 0) == 0) return ServeStatic(req, path.substr(5), *r);
  if (path.rfind("/c/", 0) == 0) return ServeClientFile(req, path, *r);
  if (path == "/favicon.ico") return ServeStatic(req, "favicon.svg", *r);
  if (path.rfind("/r/", 0) == 0) {
    HttpResponse res;
    {
      std::lock_guard lk(filesMu_);
      auto it = resources_.find(path.substr(3));
      if (it == resources_.end()) return r->Send(Error(404, "not found"));
      res.body = it->second.bytes;
      res.contentType = it->second.type;
    }
    res.compressible = false;
    res.headers.emplace_back("Cache-Control", "max-age=31536000, immutable");
    return r->Send(std::move(res));
  }
  r->Send(Error(404, "not found"));
}

namespace {

using Clock = std::chrono::steady_clock;

// The order in which sessions not established make room, first to last: pages that never
// called back (a script's bare loads), pages that have had no key or tap, the oldest first, then
// the page whose user acted longest ago. A waiter typing his password is ended last.
struct RoomRank {
  int tier = 0;
  Clock::time_point at;
  explicit RoomRank(const Session::Standing& st)
      : tier(!st.calledBack                            ? 0
             : st.lastUserEvent == Clock::time_point{} ? 1
                                                       : 2),
        at(tier == 2 ? st.lastUserEvent : st.created) {}
  bool operator<(const RoomRank& o) const { return tier != o.tier ? tier < o.tier : at < o.at; }
};

std::string Seconds(Clock::duration d) {
  const long long tenths = std::chrono::duration_cast<std::chrono::milliseconds>(d).count() / 100;
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " s";
}

// Why a session made room, for its end's log line: an admin tells a flood's pages from a
// waiter's by it.
std::string RoomWhy(const Session::Standing& st, Clock::time_point now) {
  switch (RoomRank(st).tier) {
    case 0:
      return "its page never called back";
    case 1:
      return "no key or tap on its page";
    default:
      return "its user's last key or tap " + Seconds(now - st.lastUserEvent) + " before";
  }
}

}  // namespace

bool WebApplication::AdmitSession(const std::shared_ptr<Session>& s) {
  std::lock_guard lk(mu_);
  // A stop gathers the sessions to end under this lock: one let in after that would never end.
  if (stopping_) return false;
  size_t running = 0, ending = 0, fromAddress = 0;
  // Not established and not ending yet, the first to make room: overall and of the new page's
  // address.
  struct Candidate {
    std::shared_ptr<Session> session;
    Session::Standing standing;
  };
  std::optional<Candidate> first, firstHere;
  auto earlier = [](const std::optional<Candidate>& c, const Session::Standing& st) {
    return !c || RoomRank(st) < RoomRank(c->standing);
  };
  for (auto& [id, other] : sessions_) {
    Session::Standing st = other->GetStanding();
    if (!st.running) continue;  // ended: only its last answer waits for the page
    ++running;
    ending += st.ending;
    if (st.ending || st.established) continue;
    if (earlier(first, st)) first = Candidate{other, st};
    if (other->ClientAddress() == s->ClientAddress()) {
      ++fromAddress;
      if (earlier(firstHere, st)) firstHere = Candidate{other, st};
    }
  }
  const bool addressFull =
      MaxUnestablishedPerAddress > 0 && fromAddress >= MaxUnestablishedPerAddress;
  if (addressFull || running >= MaxSessions) {
    // A session not established is cheap to end, so a script loading pages cannot lock the
    // waiters out: one address pushes out its own pages first, and at the session limit the
    // page that has gone longest without its user makes room. Sessions still ending count, and
    // may not pile up: while a quarter of the limit (at least one) is ending, none more is ended.
    const std::optional<Candidate>& victim = addressFull ? firstHere : first;
    const std::string limit =
        addressFull ? "Sessions not established from " + s->ClientAddress() +
                          " reached the limit of " + std::to_string(MaxUnestablishedPerAddress)
                    : "Session limit of " + std::to_string(MaxSessions) + " reached";
    if (!victim || ending >= std::max<size_t>(1, MaxSessions / 4)) {
      if (sessionsFull_.Happens())
        LogLine(limit + ": " +
                (victim ? "too many sessions are still ending" : "every session is established") +
                ", new pages are refused");
      return false;
    }
    if (addressFull) {
      if (KeyEpisode(addressEpisodes_, s->ClientAddress()))
        LogLine(limit + ": the one longest without a key or tap makes room");
    } else if (makingRoom_.Happens()) {
      LogLine(limit +
              ": sessions not established make room, the longest without a key or tap "
              "first");
    }
    victim->session->RequestEnd(EndReason::Evicted, RoomWhy(victim->standing, Clock::now()));
  }
  sessions_[s->Id()] = s;
  // Started under the lock, so whoever finds the session here can join its worker.
  s->Start();
  return true;
}

void WebApplication::SignedIn(const Session& s, const std::string& user) {
  if (MaxEstablishedPerUser == 0) return;
  std::lock_guard lk(mu_);
  // The user's other sessions, idle longest first (the one just signed in is the newest).
  std::vector<std::pair<Clock::time_point, std::shared_ptr<Session>>> others;
  size_t count = 0;
  for (auto& [id, other] : sessions_) {
    Session::Standing st = other->GetStanding();
    if (!st.running || st.ending || !st.established || st.user != user) continue;
    ++count;
    if (other.get() != &s)
      others.emplace_back(st.lastUserEvent == Clock::time_point{} ? st.created : st.lastUserEvent,
                          other);
  }
  if (count <= MaxEstablishedPerUser) return;
  // One valid password must not fill the server with signed-in sessions; the user signing in
  // on a new phone is the common case, and the phone left aside goes.
  std::sort(others.begin(), others.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  const std::string limit = "Signed-in sessions of user " + user + " reached the limit of " +
                            std::to_string(MaxEstablishedPerUser);
  if (KeyEpisode(userEpisodes_, user)) LogLine(limit + ": the one idle longest ends");
  const auto now = Clock::now();
  for (size_t i = 0; i < count - MaxEstablishedPerUser && i < others.size(); ++i)
    others[i].second->RequestEnd(EndReason::SignedInElsewhere,
                                 "the user's sign-ins past the limit of " +
                                     std::to_string(MaxEstablishedPerUser) + ", idle " +
                                     Seconds(now - others[i].first));
}

bool WebApplication::KeyEpisode(std::unordered_map<std::string, Episode>& episodes,
                                const std::string& key) {
  constexpr size_t kNamed = 64;
  auto it = episodes.find(key);
  if (it == episodes.end()) {
    if (episodes.size() >= kNamed)
      std::erase_if(episodes, [](const auto& e) { return e.second.Over(); });
    // Keys made up by the thousand must not flood the log or fill the table.
    if (episodes.size() >= kNamed) return false;
    it = episodes.emplace(key, Episode{}).first;
  }
  return it->second.Happens();
}

HttpResponse WebApplication::BusyPage() const {
  std::ostringstream h;
  h << "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">\n"
    << "<title>" << HtmlEscape(Title) << "</title>\n"
    << "<meta name=\"viewport\" content=\"" << HtmlEscape(ViewportContent) << "\">\n"
    << "</head>\n<body><p>" << HtmlEscape(ServerMessages.UnavailableErrMsg)
    << "</p></body></html>\n";
  HttpResponse res = PageResponse(h.str());
  res.status = 503;
  res.headers.emplace_back("Retry-After", "10");
  return res;
}

void WebApplication::LogLine(const std::string& line) const {
  if (Log) Log(line);
}

void WebApplication::ServeClientFile(const HttpRequest& req, const std::string& path,
                                     Responder& r) {
  size_t slash = path.find('/', 3);
  std::string rel = slash == std::string::npos ? "" : path.substr(slash + 1);
  const ClientFile* f = SafeRelative(rel) ? client_.Find(rel) : nullptr;
  if (!f) return r.Send(Error(404, "not found"));
  HttpResponse res;
  // The current version is kept by the browser for good; an older one (a page loaded before
  // the program was replaced) gets the file as it is now, to be asked again next time.
  bool current = path.compare(3, slash - 3, client_.Version()) == 0;
  res.headers.emplace_back("Cache-Control",
                           current ? "public, max-age=31536000, immutable" : "no-cache");
  res.contentType = f->type;
  PutBody(res, ChooseEncoding(req.acceptEncoding), f->bytes, f->gzip, "");
  r.Send(std::move(res));
}

void WebApplication::ServeStatic(const HttpRequest& req, const std::string& rel, Responder& r) {
  if (!SafeRelative(rel)) return r.Send(Error(404, "not found"));
  std::string full = FrameworkFilesRoot + rel;
  struct stat st {};
  if (::stat(full.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    return r.Send(Error(404, "not found"));
  long long mtime = static_cast<long long>(st.st_mtime);
  std::string etag = "\"" + std::to_string(mtime) + "-" + std::to_string(st.st_size) + "\"";
  HttpResponse res;
  res.headers.emplace_back("Cache-Control", "no-cache");
  res.headers.emplace_back("ETag", etag);
  if (req.ifNoneMatch == etag) {
    res.status = 304;
    res.compressible = false;
    return r.Send(std::move(res));
  }
  Encoding enc = ChooseEncoding(req.acceptEncoding);
  bool cached;
  {
    std::lock_guard lk(filesMu_);
    auto it = files_.find(full);
    cached = it != files_.end() && it->second.mtime == mtime && it->second.size == st.st_size;
  }
  if (!cached) {
    // Read and compress outside the lock; a file changed on disk is read again.
    std::ifstream in(full, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    CachedFile f{mtime, static_cast<long long>(st.st_size), ss.str(), ContentType(full), "", ""};
    if (Compressible(f.type) && f.bytes.size() > Limits.compressAbove) {
      f.gzip = Compress(f.bytes, Encoding::Gzip);
      f.deflate = Compress(f.bytes, Encoding::Deflate);
    }
    std::lock_guard lk(filesMu_);
    files_[full] = std::move(f);
  }
  {
    std::lock_guard lk(filesMu_);
    const CachedFile& f = files_[full];
    res.contentType = f.type;
    PutBody(res, enc, f.bytes, f.gzip, f.deflate);
  }
  r.Send(std::move(res));
}

void WebApplication::Housekeeping() {
  std::unique_lock lk(mu_);
  auto lastTrim = std::chrono::steady_clock::now();
  while (!stopping_) {
    janitorCv_.wait_for(lk, std::chrono::milliseconds(200));
    if (stopping_) break;
    std::vector<std::shared_ptr<Session>> all;
    for (auto& [id, s] : sessions_) all.push_back(s);
    lk.unlock();
    auto now = std::chrono::steady_clock::now();
    std::vector<std::string> done;
    for (auto& s : all) {
      s->Housekeep(now);
      if (s->Finished()) {
        s->Join();
        done.push_back(s->Id());
      }
    }
    all.clear();
    lk.lock();
    for (auto& id : done) sessions_.erase(id);
    // A worker that ended has freed its session's memory (its module, attachment and forms);
    // it goes back at most once a second: during a burst it would only be taken again at once,
    // and the first pass a second after one returns it.
    if (now - lastTrim >= std::chrono::seconds(1) && workerEnded_.exchange(false)) {
      lastTrim = now;
      lk.unlock();
      ReturnFreedMemory();
      lk.lock();
    }
  }
}

}  // namespace web
