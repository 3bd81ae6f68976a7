// Web layer figures: the round trip of one tap (event in, patch out) with 1 and 100 sessions at
// once, each paced run beside a bare loopback echo paced the same way, memory per idle session
// and start-up time. A plain program; run it on purpose:
//   web_bench [taps-per-session]
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <condition_variable>
#include <cstdio>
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
#include "platform/web/WebApplication.h"

using namespace web;
using Clock = std::chrono::steady_clock;
namespace http = boost::beast::http;
using json = nlohmann::json;

namespace {

// When each session's handler last ran, to split a round trip into its way up and down.
std::mutex g_mu;
std::map<std::string, Clock::time_point> g_handled;
std::vector<double> g_up, g_down;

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

// One keep-alive connection.
class Conn {
 public:
  explicit Conn(unsigned short port) : sock_(io_) {
    sock_.connect({boost::asio::ip::make_address("127.0.0.1"), port});
    sock_.set_option(boost::asio::ip::tcp::no_delay(true));
  }
  std::string Call(http::verb verb, const std::string& target, const std::string& body = "") {
    http::request<http::string_body> req{verb, target, 11};
    req.set(http::field::host, "127.0.0.1");
    req.keep_alive(true);
    req.body() = body;
    req.prepare_payload();
    http::write(sock_, req);
    http::response<http::string_body> res;
    http::read(sock_, buf_, res);
    return res.body();
  }

 private:
  boost::asio::io_context io_;
  boost::asio::ip::tcp::socket sock_;
  boost::beast::flat_buffer buf_;
};

struct Client {
  Conn ev, poll;
  std::string sid, tapId;
  long long applied = 0, seq = 0;
  explicit Client(unsigned short port) : ev(port), poll(port) {
    std::string page = ev.Call(http::verb::get, "/");
    sid = page.substr(page.find("\"sid\":\"") + 7, 32);
    while (tapId.empty()) {
      json j = json::parse(Poll());
      for (auto& op : j["ops"]) {
        applied = op["n"];
        if (op["op"] == "new")
          for (auto& c : op["c"]["ch"])
            if (c.value("name", "") == "tap") tapId = c["id"];
      }
    }
  }
  std::string Poll() {
    return poll.Call(http::verb::get, "/s/" + sid + "/poll?ack=" + std::to_string(applied));
  }
  // Sends a tap and waits for the label's new caption.
  double Tap() {
    auto t0 = Clock::now();
    json body{{"ev", json::array({json{{"seq", ++seq}, {"id", tapId}, {"type", "click"}}})}};
    ev.Call(http::verb::post, "/s/" + sid + "/ev", body.dump());
    for (bool got = false; !got;) {
      json j = json::parse(Poll());
      for (auto& op : j["ops"]) {
        applied = op["n"];
        if (op["op"] == "set") got = true;
      }
    }
    auto t1 = Clock::now();
    {
      std::lock_guard lk(g_mu);
      g_up.push_back(std::chrono::duration<double, std::micro>(g_handled[sid] - t0).count());
      g_down.push_back(std::chrono::duration<double, std::micro>(t1 - g_handled[sid]).count());
    }
    return std::chrono::duration<double, std::micro>(t1 - t0).count();
  }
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
  bool Gone() const override { return false; }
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

void Configure(WebApplication& app) {
  app.BindAddress = "127.0.0.1";
  app.Port = 0;
  app.FrameworkFilesRoot = "/nonexistent/";
  app.RegisterLoginForm<TapForm>();
}

}  // namespace

int main(int argc, char** argv) {
  int taps = argc > 1 ? std::atoi(argv[1]) : 200;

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
    for (int i = 0; i < run.sessions; ++i) clients.push_back(std::make_unique<Client>(port));
    for (auto& c : clients) c->Tap();  // warm up
    std::vector<std::vector<double>> times(run.sessions);
    std::vector<std::thread> threads;
    auto start = Clock::now();
    for (int i = 0; i < run.sessions; ++i)
      threads.emplace_back([&, i] {
        Pacer pace(i, run.pauseMs);
        for (int t = 0; t < taps; ++t) {
          pace.Pause();
          times[i].push_back(clients[i]->Tap());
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
