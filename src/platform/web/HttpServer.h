#pragma once
// Plain HTTP/1.1 server on Boost.Beast: keep-alive, limits on header and body size, a time-out
// on every read and write, gzip or deflate as the browser accepts. Handlers may answer later
// from any thread through their Responder; the I/O threads never wait on them.
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace web {

struct HttpRequest {
  std::string method;
  std::string path;   // without the query
  std::string query;  // after "?", undecoded
  std::string body;
  std::string cookie, userAgent, acceptEncoding, remoteAddress, ifNoneMatch;
  std::string host, origin, contentType;
  // Every X-Forwarded-For line joined by ", " in their order; only a proxy the settings trust
  // makes it mean anything.
  std::string forwardedFor;
  // Value of a query parameter ("" when missing).
  std::string QueryParam(const std::string& name) const;
};

struct HttpResponse {
  int status = 200;
  std::string contentType = "application/json; charset=utf-8";
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  bool compressible = true;
  bool close = false;  // close the connection after this answer
};

// A keep-alive connection between two requests, lent to a thread that waits on it itself (a
// session's worker while its user thinks): a request that thread reads is handled on it, so
// the request wakes that one thread instead of an I/O thread and then the worker. A borrower
// gives it back before the server is destroyed. At the connection limit a lent connection is
// shut down like any idle one: the borrower's read sees its end and gives it back.
class IdleConnection {
 public:
  virtual ~IdleConnection() = default;
  // From any thread. Once the connection waits for a request with nothing of one read, its
  // loop lends it to `taker` (called on the loop); `taker` gets nullptr when the connection is
  // busy, closing or its wait is over. Whoever takes it gives it back: Read to the end of a
  // request, or Return.
  virtual void Lend(std::function<void(std::shared_ptr<IdleConnection>)> taker) = 0;
  // --- the borrower's, while lent
  virtual int Descriptor() const = 0;
  // When the wait for a request times out: the borrower gives it back by then.
  virtual std::chrono::steady_clock::time_point Deadline() const = 0;
  // Reads what the socket holds. True once the connection is its loop's again: a whole request
  // came and its handler ran on this thread, or the connection failed or closed (the loop
  // handles that). False: no whole request yet.
  virtual bool Read() = 0;
  // Gives it back unused; a request partly read goes on on the loop.
  virtual void Return() = 0;
};

// Answers one request, once; later calls are ignored. Safe from any thread.
class Responder {
 public:
  virtual ~Responder() = default;
  virtual void Send(HttpResponse response) = 0;
  // The connection the request came on, to borrow once it waits for its next request.
  virtual std::weak_ptr<IdleConnection> Connection() const { return {}; }
};

using RequestHandler = std::function<void(HttpRequest&&, std::shared_ptr<Responder>)>;

struct HttpLimits {
  size_t headerBytes = 8 * 1024;
  size_t bodyBytes = 64 * 1024;
  std::chrono::seconds readTimeout{30};  // also the keep-alive idle time
  std::chrono::seconds writeTimeout{30};
  size_t compressAbove = 512;  // smaller bodies go as they are
  // Open connections at most; at the limit the one waiting longest for a request is closed
  // to make room. 0: the descriptor limit less the descriptors kept for everything else
  // (database, log, files), at most kMaxConnections.
  size_t maxConnections = 0;
  size_t reservedDescriptors = 256;
  static constexpr size_t kMaxConnections = 10000;
  // After an accept failed for want of descriptors (or memory), before the next one.
  std::chrono::milliseconds acceptPause{100};
};

using LogFn = std::function<void(const std::string&)>;

// A condition the owner hears of once per episode: again only after a quiet minute. Not
// thread-safe; its user holds a lock.
class Episode {
 public:
  // True when the condition starts an episode (and is to be logged).
  bool Happens() {
    bool fresh = Over();
    last_ = std::chrono::steady_clock::now();
    return fresh;
  }
  // True when the condition has not been seen for a quiet minute (or ever).
  bool Over() const {
    return last_ == std::chrono::steady_clock::time_point{} ||
           std::chrono::steady_clock::now() - last_ > kQuiet;
  }
  static constexpr std::chrono::seconds kQuiet{60};

 private:
  std::chrono::steady_clock::time_point last_{};
};

// Each I/O thread runs an event loop of its own and keeps the connections it accepted, so a
// request is read, handed on and answered without passing between I/O threads.
class HttpServer {
 public:
  // `log` gets what the owner should know (limits reached), once per episode.
  HttpServer(RequestHandler handler, HttpLimits limits = {}, LogFn log = {});
  ~HttpServer();
  // Raises the process's soft descriptor limit to its hard one, binds, starts accepting and
  // serves on `threads` I/O threads; returns the bound port (useful with port 0). Throws on
  // failure.
  unsigned short Listen(const std::string& address, unsigned short port, int threads);
  // Stops accepting; open connections are served until Join.
  void Stop();
  // Stops and ends the I/O threads.
  void Join();
  size_t ConnectionLimit() const;
  size_t DescriptorLimit() const;

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
};

}  // namespace web
