// Web layer figures: the round trip of one tap (event in, patch out) with 1 and 100 sessions at
// once, each paced run beside a bare loopback echo paced the same way, memory per idle session
// and start-up time, and how many memory pages a paced tap touches. A plain program; run it on
// purpose:
//   web_bench [taps-per-session] [--hops]
// --hops time-stamps each hop of every paced tap and prints where the time goes, the slowest
// taps' hops apart; every tap's stamps go to web_bench-hops-<sessions>.tsv.
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <pthread.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "platform/web/Controls.h"
#include "platform/web/HttpServer.h"
#include "platform/web/Session.h"
#include "platform/web/TapTrace.h"
#include "platform/web/WebApplication.h"

using namespace web;
using Clock = std::chrono::steady_clock;
using json = nlohmann::json;

namespace {

// When each session's handler last ran, to split a round trip into its way up and down.
std::mutex g_mu;
std::map<std::string, Clock::time_point> g_handled;
std::vector<double> g_up, g_down;

// --hops: the time of each hop of the tap a session has in flight.
enum Stamp {
  kSent,
  kParsed,
  kQueued,
  kWorkerWakes,
  kHandlerRuns,
  kOpQueued,
  kPollAnswered,
  kWritten,
  kPatchIn,
  kStamps
};
const char* const kHopNames[kStamps] = {
    "tap sent",     "request parsed",   "event queued", "worker wakes",   "handler runs",
    "ops numbered", "poll answer made", "written",      "patch in (page)"};
struct Hops {
  std::array<std::atomic<long long>, kStamps> at{};
};
bool g_tracing = false;
std::mutex g_hopsMu;
std::map<std::string, std::unique_ptr<Hops>, std::less<>> g_hops;  // by session id
std::vector<std::array<long long, kStamps>> g_tapHops;             // finished taps, under g_mu

long long Ns(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

Hops* HopsOf(std::string_view sid) {
  std::lock_guard lk(g_hopsMu);
  auto it = g_hops.find(sid);
  return it == g_hops.end() ? nullptr : it->second.get();
}

// The layer's hops. Only the first of each after the tap went counts; the I/O side names the
// request: the event's own parse, the poll's write.
void HopSink(trace::Hop hop, std::string_view key) {
  long long t = Ns(Clock::now());
  std::string_view sid = key;
  Stamp stamp;
  if (key.rfind("/s/", 0) == 0) {
    size_t slash = key.find('/', 3);
    if (slash == std::string_view::npos) return;
    sid = key.substr(3, slash - 3);
    bool ev = key.substr(slash) == "/ev";
    if (hop == trace::Hop::Parsed && ev)
      stamp = kParsed;
    else if (hop == trace::Hop::Written && !ev)
      stamp = kWritten;
    else
      return;
  } else {
    switch (hop) {
      case trace::Hop::Queued: stamp = kQueued; break;
      case trace::Hop::WorkerWakes: stamp = kWorkerWakes; break;
      case trace::Hop::HandlerRuns: stamp = kHandlerRuns; break;
      case trace::Hop::OpQueued: stamp = kOpQueued; break;
      case trace::Hop::PollAnswered: stamp = kPollAnswered; break;
      default: return;
    }
  }
  Hops* h = HopsOf(sid);
  if (!h) return;
  long long none = 0;
  h->at[stamp].compare_exchange_strong(none, t);
}

class TapForm : public TUnimForm {
 public:
  TapForm() {
    label = new TUnimLabel(this);
    label->Name = "label";
    auto* b = new TUnimButton(this);
    b->Name = "tap";
    b->SetCaption("Tap");
    b->OnClick = [this](TObject*) {
      std::lock_guard lk(g_mu);
      g_handled[UniSession().Id()] = Clock::now();
      label->SetCaption("tap " + std::to_string(++n));
    };
  }
  TUnimLabel* label;
  int n = 0;
};

// One keep-alive connection over a plain socket: the requests are written in one piece and the
// answers read as they come, so the client adds as little as the echo's client does.
class Conn {
 public:
  explicit Conn(unsigned short port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      std::perror("connect");
      std::exit(1);
    }
    int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  }
  ~Conn() { ::close(fd_); }
  Conn(const Conn&) = delete;
  Conn& operator=(const Conn&) = delete;

  void Send(const char* method, const std::string& target, const std::string& body = "") {
    std::string req = std::string(method) + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    if (!body.empty())
      req += "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
             "\r\n";
    req += "\r\n" + body;
    for (size_t done = 0; done < req.size();) {
      ssize_t n = ::send(fd_, req.data() + done, req.size() - done, MSG_NOSIGNAL);
      if (n <= 0) Die("send");
      done += static_cast<size_t>(n);
    }
  }
  // The body of the next answer (the server sends a length, never chunks).
  std::string Receive() {
    std::string body;
    while (!Take(body)) More();
    return body;
  }
  // The next answer's body, when it is here whole.
  bool Take(std::string& body) {
    size_t end = buf_.find("\r\n\r\n");
    if (end == std::string::npos) return false;
    size_t at = buf_.find("Content-Length: ");
    if (at == std::string::npos || at > end) Die("answer without length");
    size_t length = std::stoul(buf_.substr(at + 16));
    if (buf_.size() < end + 4 + length) return false;
    body = buf_.substr(end + 4, length);
    buf_.erase(0, end + 4 + length);
    return true;
  }
  int Fd() const { return fd_; }
  // Reads what has come, once readable.
  void More() {
    char chunk[16384];
    ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
    if (n <= 0) Die("recv");
    buf_.append(chunk, static_cast<size_t>(n));
  }
  std::string Call(const char* method, const std::string& target, const std::string& body = "") {
    Send(method, target, body);
    return Receive();
  }

 private:
  [[noreturn]] static void Die(const char* what) {
    std::fprintf(stderr, "web_bench: %s failed\n", what);
    std::exit(1);
  }
  int fd_;
  std::string buf_;
};

// A page: one connection for events, one for the poll that always waits at the server, both
// served by one network thread as a browser's are; the page's taps come from that thread too,
// so the client adds no hand-off between its threads the echo's client does not have.
struct Client {
  Conn ev, poll;
  std::string sid, tapId;
  long long applied = 0, seq = 0;
  explicit Client(unsigned short port) : ev(port), poll(port) {
    std::string page = ev.Call("GET", "/");
    sid = page.substr(page.find("\"sid\":\"") + 7, 32);
    if (g_tracing) {
      std::lock_guard lk(g_hopsMu);
      hops_ = g_hops.emplace(sid, std::make_unique<Hops>()).first->second.get();
    }
    while (tapId.empty()) {
      json j = json::parse(poll.Call("GET", PollTarget()));
      for (auto& op : j["ops"]) {
        applied = op["n"];
        if (op["op"] == "new")
          for (auto& c : op["c"]["ch"])
            if (c.value("name", "") == "tap") tapId = c["id"];
      }
    }
  }
  // The page goes: its session ends at once, as a discarded page's does (a waiting poll is
  // answered that the session has ended).
  ~Client() { ev.Send("POST", "/s/" + sid + "/end"); }
  std::string PollTarget() const { return "/s/" + sid + "/poll?ack=" + std::to_string(applied); }

  // From now on a poll always waits at the server.
  void StartPolling() { poll.Send("GET", PollTarget()); }
  std::string TapBody() {
    return json{{"ev", json::array({json{{"seq", ++seq}, {"id", tapId}, {"type", "click"}}})}}
        .dump();
  }
  // Sends a tap and waits for its acknowledgement and for the poll answer that brings the
  // label's new caption (the tap's end); each poll answer is followed by the next poll.
  double Tap(bool record = true) {
    std::string body = TapBody();
    std::string target = "/s/" + sid + "/ev";
    if (hops_)
      for (auto& a : hops_->at) a = 0;
    auto t0 = Clock::now();
    ev.Send("POST", target, body);
    bool acked = false, patched = false;
    Clock::time_point t1;
    std::string answer;
    while (!acked || !patched) {
      pollfd fds[2] = {{ev.Fd(), static_cast<short>(acked ? 0 : POLLIN), 0},
                       {poll.Fd(), POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) continue;
      if (fds[0].revents) {
        ev.More();
        acked = ev.Take(answer);
      }
      if (fds[1].revents) {
        poll.More();
        while (poll.Take(answer)) {
          auto at = Clock::now();
          if (answer.find("\"op\":\"set\"") != std::string::npos && !patched) {
            patched = true;
            t1 = at;
          }
          json j = json::parse(answer);
          if (j.contains("expired")) {
            std::fprintf(stderr, "web_bench: the session ended during a tap\n");
            std::exit(1);
          }
          for (auto& op : j["ops"]) applied = op["n"];
          poll.Send("GET", PollTarget());
        }
      }
    }
    {
      std::lock_guard lk(g_mu);
      g_up.push_back(std::chrono::duration<double, std::micro>(g_handled[sid] - t0).count());
      g_down.push_back(std::chrono::duration<double, std::micro>(t1 - g_handled[sid]).count());
      if (hops_ && record) {
        std::array<long long, kStamps> at;
        for (int i = 0; i < kStamps; ++i) at[i] = hops_->at[i];
        at[kSent] = Ns(t0);
        at[kPatchIn] = Ns(t1);
        g_tapHops.push_back(at);
      }
    }
    return std::chrono::duration<double, std::micro>(t1 - t0).count();
  }

 private:
  Hops* hops_ = nullptr;
};

// The layer alone: the event goes straight into the session and the patch is caught as the
// session hands it to the network, so neither the sockets nor the client count.
class Catch : public Responder {
 public:
  void Send(HttpResponse r) override {
    std::lock_guard lk(mu_);
    body_ = std::move(r.body);
    at_ = Clock::now();
    done_ = true;
    cv_.notify_all();
  }
  std::pair<std::string, Clock::time_point> Wait() {
    std::unique_lock lk(mu_);
    cv_.wait(lk, [&] { return done_; });
    return {body_, at_};
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool done_ = false;
  std::string body_;
  Clock::time_point at_;
};

double LayerTap(Session& s, Client& c) {
  json body{{"ev", json::array({json{{"seq", ++c.seq}, {"id", c.tapId}, {"type", "click"}}})}};
  std::string text = body.dump();
  auto t0 = Clock::now();
  s.AcceptEvents(text);
  for (;;) {
    auto catcher = std::make_shared<Catch>();
    s.Poll(c.applied, catcher);
    auto [answer, at] = catcher->Wait();
    bool got = false;
    json j = json::parse(answer);
    for (auto& op : j["ops"]) {
      c.applied = op["n"];
      if (op["op"] == "set") got = true;
    }
    if (got) return std::chrono::duration<double, std::micro>(at - t0).count();
  }
}

long RssKb() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  return 0;
}

struct Figures {
  double median = 0, p99 = 0;
};

Figures Report(const char* what, std::vector<double> us) {
  std::sort(us.begin(), us.end());
  auto at = [&](double q) { return us[static_cast<size_t>(q * (us.size() - 1))] / 1000.0; };
  std::printf("%-28s taps %6zu  median %.3f ms  p99 %.3f ms  max %.3f ms\n", what, us.size(),
              at(0.5), at(0.99), at(1.0));
  return {at(0.5), at(0.99)};
}

// Each hop of the paced taps, then the slowest 1 % of taps hop by hop: where their time went.
void ReportHops(const std::vector<std::array<long long, kStamps>>& taps) {
  auto hop = [](const std::array<long long, kStamps>& t, int i) {
    // A hop whose stamp is missing (a poll answered before it waited) counts from the last one.
    long long from = 0;
    for (int k = i; k >= 0 && !from; --k) from = t[k];
    return t[i + 1] && from ? (t[i + 1] - from) / 1000.0 : 0.0;
  };
  std::vector<size_t> order(taps.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  auto total = [&](size_t i) { return taps[i][kPatchIn] - taps[i][kSent]; };
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return total(a) < total(b); });
  size_t slow = std::max<size_t>(1, taps.size() / 100);
  std::printf("  %-38s %9s %9s %9s %14s\n", "hop (ms)", "median", "p99", "max",
              "slowest 1 % avg");
  for (int i = 0; i + 1 < kStamps; ++i) {
    std::vector<double> us;
    for (auto& t : taps) us.push_back(hop(t, i));
    std::sort(us.begin(), us.end());
    double slowSum = 0;
    for (size_t k = order.size() - slow; k < order.size(); ++k) slowSum += hop(taps[order[k]], i);
    std::string name = std::string(kHopNames[i]) + " -> " + kHopNames[i + 1];
    std::printf("  %-38s %9.3f %9.3f %9.3f %14.3f\n", name.c_str(), us[us.size() / 2] / 1000,
                us[static_cast<size_t>(0.99 * (us.size() - 1))] / 1000, us.back() / 1000,
                slowSum / slow / 1000);
  }
}

// The pauses of one paced client: about `pauseMs` on average, the same sequence for the tap
// run and its echo.
class Pacer {
 public:
  Pacer(int client, int pauseMs) : seed_(static_cast<unsigned>(client) * 7919u + 1u), ms_(pauseMs) {}
  void Pause() {
    if (!ms_) return;
    seed_ = seed_ * 1103515245u + 12345u;
    std::this_thread::sleep_for(std::chrono::milliseconds(seed_ % (2 * ms_)));
  }

 private:
  unsigned seed_;
  int ms_;
};

// The floor the machine gives a paced round trip right now: `pairs` clients, each with an echo
// thread of its own on loopback (TCP_NODELAY, 4-byte messages), paced like the tap run.
std::vector<double> EchoFloor(int pairs, int pauseMs, int rounds) {
  int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listener, pairs) != 0 ||
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    std::perror("echo");
    std::exit(1);
  }
  auto noDelay = [](int fd) {
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  };
  auto exact = [](int fd, char* buf, bool send) {
    for (size_t done = 0; done < 4;) {
      ssize_t n = send ? ::send(fd, buf + done, 4 - done, MSG_NOSIGNAL)
                       : ::recv(fd, buf + done, 4 - done, 0);
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    return true;
  };
  std::vector<int> clients;
  std::vector<std::thread> echoes;
  for (int i = 0; i < pairs; ++i) {
    int c = ::socket(AF_INET, SOCK_STREAM, 0);
    if (::connect(c, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      std::perror("echo connect");
      std::exit(1);
    }
    noDelay(c);
    clients.push_back(c);
    int s = ::accept(listener, nullptr, nullptr);
    noDelay(s);
    echoes.emplace_back([s, exact] {
      pthread_setname_np(pthread_self(), "echo");
      char buf[4];
      while (exact(s, buf, false) && exact(s, buf, true)) {
      }
      ::close(s);
    });
  }
  ::close(listener);
  std::vector<std::vector<double>> times(pairs);
  std::vector<std::thread> threads;
  for (int i = 0; i < pairs; ++i)
    threads.emplace_back([&, i] {
      pthread_setname_np(pthread_self(), "echo-client");
      Pacer pace(i, pauseMs);
      char buf[4] = {'t', 'a', 'p', '!'};
      for (int r = 0; r < rounds; ++r) {
        pace.Pause();
        auto t0 = Clock::now();
        if (!exact(clients[i], buf, true) || !exact(clients[i], buf, false)) break;
        times[i].push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
      }
    });
  for (auto& t : threads) t.join();
  for (int c : clients) ::close(c);
  for (auto& t : echoes) t.join();
  std::vector<double> all;
  for (auto& v : times) all.insert(all.end(), v.begin(), v.end());
  return all;
}

// The pages one tap touches after a pause, read from the kernel's referenced bits: this
// program's code, shared libraries, and data (heap, arenas, stacks). The page's threads live
// in this process too and count.
struct Footprint {
  long own = 0, libs = 0, data = 0;
  long Total() const { return own + libs + data; }
};

Footprint TapFootprint(Client& c) {
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "1";
  }
  c.Tap(false);
  std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  std::ifstream maps("/proc/self/smaps");
  Footprint f;
  long* into = &f.data;
  std::string line;
  while (std::getline(maps, line)) {
    if (std::isdigit(static_cast<unsigned char>(line[0])) || std::islower(line[0])) {
      // A mapping: address range, permissions, offset, device, inode, then its file if any.
      size_t path = line.find('/');
      into = path == std::string::npos ? &f.data
             : line.compare(path, std::string::npos, self) == 0 ? &f.own
                                                               : &f.libs;
    } else if (line.rfind("Referenced:", 0) == 0) {
      *into += std::stol(line.substr(11)) / 4;
    }
  }
  return f;
}

void Configure(WebApplication& app) {
  app.BindAddress = "127.0.0.1";
  app.Port = 0;
  app.FrameworkFilesRoot = "/nonexistent/";
  app.RegisterLoginForm<TapForm>();
}

}  // namespace

int main(int argc, char** argv) {
  int taps = 200;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--hops")
      g_tracing = true;
    else
      taps = std::atoi(argv[i]);
  }
  if (g_tracing) trace::sink = HopSink;

  auto t0 = Clock::now();
  WebApplication app;
  Configure(app);
  unsigned short port = app.Start();
  { Client first(port); }
  std::printf("start-up to first form on the page: %.2f ms\n",
              std::chrono::duration<double, std::milli>(Clock::now() - t0).count());

  // Paced: each waiter taps about every 100 ms; back to back: every session taps as fast as
  // its answers come (a load far above a restaurant's).
  struct Run {
    int sessions;
    int pauseMs;
    const char* name;
  } runs[] = {{1, 0, "1 session"},
              {1, 100, "1 session, paced"},
              {10, 100, "10 sessions, paced"},
              {100, 100, "100 sessions, paced"},
              {100, 0, "100 sessions, back to back"}};
  std::string ratios;
  for (auto& run : runs) {
    Figures echo;
    if (run.pauseMs) {
      std::vector<double> floor = EchoFloor(run.sessions, run.pauseMs, taps);
      char what[64];
      std::snprintf(what, sizeof what, "echo floor, %d pair%s", run.sessions,
                    run.sessions == 1 ? "" : "s");
      echo = Report(what, floor);
    }
    std::vector<std::unique_ptr<Client>> clients;
    for (int i = 0; i < run.sessions; ++i) {
      clients.push_back(std::make_unique<Client>(port));
      clients.back()->StartPolling();
    }
    for (auto& c : clients) c->Tap(false);  // warm up
    Footprint footprint;
    if (run.sessions == 1 && run.pauseMs) {
      for (int i = 0; i < 3; ++i) {  // the smallest of three: the tap's own pages
        Footprint f = TapFootprint(*clients[0]);
        if (!i || f.Total() < footprint.Total()) footprint = f;
      }
    }
    std::vector<std::vector<double>> times(run.sessions);
    std::vector<std::thread> threads;
    auto start = Clock::now();
    for (int i = 0; i < run.sessions; ++i)
      threads.emplace_back([&, i] {
        pthread_setname_np(pthread_self(), "page-tap");
        Pacer pace(i, run.pauseMs);
        for (int t = 0; t < taps; ++t) {
          pace.Pause();
          times[i].push_back(clients[i]->Tap(run.pauseMs > 0));
        }
      });
    for (auto& t : threads) t.join();
    double secs = std::chrono::duration<double>(Clock::now() - start).count();
    std::vector<double> all;
    for (auto& v : times) all.insert(all.end(), v.begin(), v.end());
    Figures tap = Report(run.name, all);
    if (run.pauseMs) {
      std::printf("%-28s median %.1f x  p99 %.1f x\n", "  tap / echo", tap.median / echo.median,
                  tap.p99 / echo.p99);
      char part[64];
      std::snprintf(part, sizeof part, "%s%d session%s %.1f", ratios.empty() ? "" : ", ",
                    run.sessions, run.sessions == 1 ? "" : "s", tap.p99 / echo.p99);
      ratios += part;
    }
    if (footprint.Total()) {
      std::printf("  a paced tap touches %ld pages: %ld of this program's code, %ld of shared "
                  "libraries, %ld of data and stacks\n",
                  footprint.Total(), footprint.own, footprint.libs, footprint.data);
    }
    if (!g_tapHops.empty()) {
      ReportHops(g_tapHops);
      // Every tap's stamps (steady clock, ns), to set beside a scheduler trace of the run.
      std::ofstream out("web_bench-hops-" + std::to_string(run.sessions) + ".tsv");
      for (int i = 0; i < kStamps; ++i) out << kHopNames[i] << (i + 1 < kStamps ? '\t' : '\n');
      for (auto& t : g_tapHops)
        for (int i = 0; i < kStamps; ++i) out << t[i] << (i + 1 < kStamps ? '\t' : '\n');
    }
    g_tapHops.clear();
    Report("  tap sent -> handler runs", g_up);
    Report("  handler runs -> patch in", g_down);
    g_up.clear();
    g_down.clear();
    std::printf("%-28s %.0f taps/s\n", "", all.size() / secs);
  }

  for (int sessions : {1, 100}) {
    std::vector<std::unique_ptr<Client>> clients;
    for (int i = 0; i < sessions; ++i) clients.push_back(std::make_unique<Client>(port));
    std::vector<std::vector<double>> times(sessions);
    std::vector<std::thread> threads;
    for (int i = 0; i < sessions; ++i)
      threads.emplace_back([&, i] {
        auto session = app.FindSession(clients[i]->sid);
        LayerTap(*session, *clients[i]);  // warm up
        for (int t = 0; t < taps; ++t) times[i].push_back(LayerTap(*session, *clients[i]));
      });
    for (auto& t : threads) t.join();
    std::vector<double> all;
    for (auto& v : times) all.insert(all.end(), v.begin(), v.end());
    Report(("layer only, " + std::to_string(sessions) + " session(s) at once").c_str(), all);
  }

  // Idle sessions: page loaded, form received, nothing more.
  const int idle = 200;
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  long before = RssKb();
  std::vector<std::unique_ptr<Client>> idlers;
  for (int i = 0; i < idle; ++i) idlers.push_back(std::make_unique<Client>(port));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  long after = RssKb();
  std::printf("memory per idle session: %.1f KB (%d sessions, resident set)\n",
              double(after - before) / idle, idle);
  idlers.clear();
  app.Stop();
  std::printf("paced tap / echo p99 ratio: %s\n", ratios.c_str());
  return 0;
}
