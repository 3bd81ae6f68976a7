#include "platform/web/HttpServer.h"

#include <pthread.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <cerrno>
#include <list>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/web/Compress.h"
#include "platform/web/TapTrace.h"

namespace web {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string UrlDecode(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && HexDigit(s[i + 1]) >= 0 && HexDigit(s[i + 2]) >= 0) {
      out += static_cast<char>(HexDigit(s[i + 1]) * 16 + HexDigit(s[i + 2]));
      i += 2;
    } else if (s[i] == '+') {
      out += ' ';
    } else {
      out += s[i];
    }
  }
  return out;
}

}  // namespace

std::string HttpRequest::QueryParam(const std::string& name) const {
  size_t pos = 0;
  while (pos <= query.size()) {
    size_t end = query.find('&', pos);
    if (end == std::string::npos) end = query.size();
    std::string_view item(query.data() + pos, end - pos);
    size_t eq = item.find('=');
    if (UrlDecode(item.substr(0, eq)) == name)
      return eq == std::string_view::npos ? std::string() : UrlDecode(item.substr(eq + 1));
    pos = end + 1;
  }
  return {};
}

namespace {
class Connection;
// The connection whose request the calling thread, a borrower, is handing to the handler.
thread_local const Connection* tlsBorrowedRequest = nullptr;
}  // namespace

struct HttpServer::Impl : std::enable_shared_from_this<HttpServer::Impl> {
  // One loop per I/O thread; a loop that only its own thread runs needs no strands.
  struct Loop {
    asio::io_context io{1};
    asio::executor_work_guard<asio::io_context::executor_type> work{asio::make_work_guard(io)};
    std::thread thread;
  };
  std::vector<std::unique_ptr<Loop>> loops;
  size_t nextLoop = 0;  // the acceptor's loop only
  RequestHandler handler;
  HttpLimits limits;
  LogFn log;
  std::optional<tcp::acceptor> acceptor;          // on the first loop
  std::optional<asio::steady_timer> acceptTimer;  // on the acceptor's loop
  std::atomic<bool> stopped{false};

  // under connMu
  size_t descriptors = 0;
  mutable std::mutex connMu;
  size_t connections = 0;
  std::list<Connection*> waiting;  // waiting for a request, the longest waiting first
  Episode atLimit, outOfDescriptors;

  Impl(RequestHandler h, HttpLimits l, LogFn lg)
      : handler(std::move(h)), limits(l), log(std::move(lg)) {}

  void Accept();
  void Admit(tcp::socket socket);
  void PauseAccepting(const beast::error_code& ec);
  // Takes the connection that has waited longest for a request off the list.
  std::shared_ptr<Connection> TakeLongestWaitingLocked();
  void Log(const std::string& line) const {
    if (log) log(line);
  }
};

namespace {

class Connection : public std::enable_shared_from_this<Connection>, public IdleConnection {
 public:
  // The server has counted the connection already.
  Connection(tcp::socket socket, std::shared_ptr<HttpServer::Impl> server)
      : stream_(std::move(socket)), server_(std::move(server)) {
    // Once per connection, not once per request: a system call costs a paced tap dearly.
    beast::error_code ec;
    auto peer = stream_.socket().remote_endpoint(ec);
    if (!ec) remote_ = peer.address().to_string();
  }
  ~Connection() {
    Unlist();
    if (!closed_) {
      std::lock_guard lk(server_->connMu);
      --server_->connections;
    }
  }

  // The first read starts on the connection's own loop.
  void Start() {
    asio::post(stream_.get_executor(), [self = shared_from_this()] { self->ReadNext(); });
  }

  // Closes the connection to make room, unless a request came meanwhile.
  void Evict() {
    asio::post(stream_.get_executor(), [self = shared_from_this()] {
      if (self->waiting_) return self->Close();
      // Lent: the borrower still polls the descriptor, so it is only shut down here; the
      // borrower reads its end and gives it back, and the loop closes it.
      if (self->lent_) ::shutdown(self->Descriptor(), SHUT_RDWR);
    });
  }
  // Files the connection as waiting for a request, after those waiting longer.
  void List() {
    std::lock_guard lk(server_->connMu);
    if (!closed_ && !listed_) {
      place_ = server_->waiting.insert(server_->waiting.end(), this);
      listed_ = true;
    }
  }
  // Under the server's connMu.
  bool listed_ = false;
  std::list<Connection*>::iterator place_;

  void Lend(std::function<void(std::shared_ptr<IdleConnection>)> taker) override {
    asio::post(stream_.get_executor(), [self = shared_from_this(), taker = std::move(taker)] {
      Connection& c = *self;
      if (c.closed_ || c.server_->stopped || c.lendTo_) return taker(nullptr);
      c.lendTo_ = std::move(taker);
      // Lent when it next waits for a request with nothing of one read (the borrower then owns
      // whole requests): now, or once the request in work is answered.
      if (c.waiting_ && !c.buffer_.size() && !c.parser_->got_some()) {
        beast::error_code ignored;
        c.stream_.socket().cancel(ignored);  // the read ends with operation_aborted: OnRead lends
      }
    });
  }

  int Descriptor() const override {
    return const_cast<tcp::socket&>(stream_.socket()).native_handle();
  }

  std::chrono::steady_clock::time_point Deadline() const override { return deadline_; }

  bool Read() override {
    // As the loop's read does: parse what is buffered, then take what the socket has.
    for (;;) {
      beast::error_code ec;
      while (buffer_.size() && !parser_->is_done()) {
        size_t used = parser_->put(buffer_.data(), ec);
        buffer_.consume(used);
        if (ec == http::error::need_more) {
          ec = {};
          break;
        }
        if (ec) return GiveBack(ec);
      }
      if (parser_->is_done()) {
        lent_ = false;
        Unlist();  // a request in work is not evicted
        struct Borrowed {
          explicit Borrowed(const Connection* c) { tlsBorrowedRequest = c; }
          ~Borrowed() { tlsBorrowedRequest = nullptr; }
        } borrowed(this);
        Handle();
        return true;
      }
      auto room = buffer_.prepare(kReadChunk);
      ssize_t n = ::recv(Descriptor(), room.data(), room.size(), MSG_DONTWAIT);
      if (n > 0) {
        buffer_.commit(static_cast<size_t>(n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return false;
      if (n < 0) return GiveBack(beast::error_code(errno, boost::system::system_category()));
      // Closed by the peer: the end of the connection, or of a request cut short.
      if (!parser_->got_some()) return GiveBack(http::error::end_of_stream);
      parser_->put_eof(ec);
      return GiveBack(ec ? ec : http::error::partial_message);
    }
  }

  void Return() override {
    lent_ = false;
    asio::post(stream_.get_executor(), [self = shared_from_this()] {
      if (!self->closed_) self->Wait();
    });
  }

  // Called through a Responder, from any thread, once per request. While a request waits for
  // its answer nothing else uses the socket, so the answering thread writes what the socket
  // takes at once: a patch leaves with the session's worker, not after a hand-off to an I/O
  // thread. The loop only goes on reading (and writes a remainder, rarely).
  void Answer(HttpResponse r, std::string acceptEncoding, bool keepAlive, unsigned version,
              bool head) {
    if (tlsBorrowedRequest == this) {
      // Answered at once on the borrower (an event's acknowledgement): the loop writes it,
      // and the borrower goes straight on to what the request asked for.
      asio::post(stream_.get_executor(), [self = shared_from_this(), r = std::move(r),
                                          ae = std::move(acceptEncoding), keepAlive, version,
                                          head]() mutable {
        self->Write(std::move(r), ae, keepAlive, version, head, true);
      });
      return;
    }
    Write(std::move(r), acceptEncoding, keepAlive, version, head, false);
  }

 private:
  // Writes what the socket takes at once; the loop goes on (here when `onLoop`).
  void Write(HttpResponse r, const std::string& acceptEncoding, bool keepAlive,
             unsigned version, bool head, bool onLoop) {
    bool ka = keepAlive && !r.close && !server_->stopped;
    std::string bytes = Serialize(std::move(r), acceptEncoding, ka, version, head);
    size_t sent = 0;
    bool failed = false;
    while (sent < bytes.size()) {
      ssize_t n = ::send(stream_.socket().native_handle(), bytes.data() + sent, bytes.size() - sent,
                         MSG_DONTWAIT | MSG_NOSIGNAL);
      if (n > 0) {
        sent += static_cast<size_t>(n);
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else {
        failed = n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
        break;
      }
    }
    trace::Mark(trace::Hop::Written, target_);
    bytes.erase(0, sent);
    if (onLoop) return Written(std::move(bytes), ka, failed);
    asio::post(stream_.get_executor(),
               [self = shared_from_this(), rest = std::move(bytes), ka, failed]() mutable {
                 self->Written(std::move(rest), ka, failed);
               });
  }

  static constexpr size_t kReadChunk = 16 * 1024;

  void ReadNext() {
    parser_.emplace();
    parser_->header_limit(static_cast<std::uint32_t>(server_->limits.headerBytes));
    parser_->body_limit(server_->limits.bodyBytes);
    parser_->eager(true);
    deadline_ = std::chrono::steady_clock::now() + server_->limits.readTimeout;
    Wait();
  }

  // Waits for (the rest of) a request, until the connection's deadline: itself, or lent.
  void Wait() {
    if (lendTo_ && !buffer_.size() && !parser_->got_some()) return LendNow();
    waiting_ = true;
    List();
    stream_.expires_at(deadline_);
    http::async_read(
        stream_, buffer_, *parser_,
        [self = shared_from_this()](beast::error_code ec, size_t) { self->OnRead(ec); });
  }

  // The borrower waits on it now. It stays listed as waiting for a request, in its place, so
  // the connection limit may still make room with it.
  void LendNow() {
    auto taker = std::move(lendTo_);
    lendTo_ = nullptr;
    if (server_->stopped || std::chrono::steady_clock::now() >= deadline_) {
      taker(nullptr);
      return Wait();
    }
    stream_.expires_never();
    List();
    lent_ = true;
    taker(shared_from_this());
  }

  // The borrower's read failed or the peer closed: the loop ends the connection as its own
  // read would have.
  bool GiveBack(beast::error_code ec) {
    lent_ = false;
    asio::post(stream_.get_executor(), [self = shared_from_this(), ec] {
      self->OnRead(ec);
    });
    return true;
  }

  void Fail(int status, const char* text) {
    HttpResponse r;
    r.status = status;
    r.body = std::string("{\"error\":\"") + text + "\"}";
    r.close = true;
    Answer(std::move(r), "", false, 11, false);
  }

  void OnRead(beast::error_code ec) {
    waiting_ = false;
    // Cancelled to be lent (a request that came meanwhile is read first; it is lent after).
    if (!closed_ && ec == asio::error::operation_aborted && lendTo_) return LendNow();
    Unlist();
    if (closed_) return;
    if (ec == http::error::body_limit) return Fail(413, "request body too large");
    if (ec == http::error::header_limit) return Fail(431, "request header too large");
    if (ec) {
      // A parse error after some bytes is a bad request; a closed or idle socket just ends.
      if (ec != http::error::end_of_stream && ec != beast::error::timeout &&
          ec != asio::error::connection_reset && ec != asio::error::eof && parser_->got_some())
        return Fail(400, "bad request");
      return Close();
    }
    // No read while the handler works: the time-out now belongs to the handler.
    stream_.expires_never();
    Handle();
  }

  // A whole request is in the parser: hand it to the server's handler, on this thread.
  void Handle() {
    auto& req = parser_->get();
    if (trace::On()) {
      target_ = std::string(req.target());
      trace::Mark(trace::Hop::Parsed, target_);
    }
    HttpRequest out;
    out.method = std::string(req.method_string());
    std::string_view target(req.target().data(), req.target().size());
    size_t q = target.find('?');
    out.path = std::string(target.substr(0, q));
    if (q != std::string_view::npos) out.query = std::string(target.substr(q + 1));
    out.body = std::move(req.body());
    out.cookie = std::string(req[http::field::cookie]);
    out.userAgent = std::string(req[http::field::user_agent]);
    out.ifNoneMatch = std::string(req[http::field::if_none_match]);
    out.host = std::string(req[http::field::host]);
    out.origin = std::string(req[http::field::origin]);
    out.contentType = std::string(req[http::field::content_type]);
    // A proxy may add its own line after one the client sent: all lines count, in order.
    for (auto [it, end] = req.equal_range("X-Forwarded-For"); it != end; ++it) {
      if (!out.forwardedFor.empty()) out.forwardedFor += ", ";
      out.forwardedFor += std::string(it->value());
    }
    std::string acceptEncoding(req[http::field::accept_encoding]);
    out.acceptEncoding = acceptEncoding;
    out.remoteAddress = remote_;
    bool keepAlive = req.keep_alive();
    unsigned version = req.version();
    bool head = req.method() == http::verb::head;

    using Conn = Connection;  // Reply's own Connection() hides the name
    class Reply : public Responder {
     public:
      Reply(std::shared_ptr<Conn> c, std::string ae, bool ka, unsigned v, bool head)
          : conn_(std::move(c)), weak_(conn_), ae_(std::move(ae)), ka_(ka), v_(v), head_(head) {}
      std::weak_ptr<IdleConnection> Connection() const override { return weak_; }
      void Send(HttpResponse r) override {
        if (sent_.exchange(true)) return;
        auto c = std::move(conn_);
        c->Answer(std::move(r), std::move(ae_), ka_, v_, head_);
      }
      ~Reply() override {
        // A handler that dropped its responder without answering must not hang the client.
        if (!sent_.exchange(true) && conn_) {
          HttpResponse r;
          r.status = 500;
          r.body = "{\"error\":\"no answer\"}";
          conn_->Answer(std::move(r), "", false, v_, head_);
        }
      }

     private:
      std::shared_ptr<Conn> conn_;
      std::weak_ptr<Conn> weak_;
      std::string ae_;
      bool ka_;
      unsigned v_;
      bool head_;
      std::atomic<bool> sent_{false};
    };
    auto reply = std::make_shared<Reply>(shared_from_this(), std::move(acceptEncoding), keepAlive,
                                         version, head);
    try {
      server_->handler(std::move(out), reply);
    } catch (const std::exception&) {
      HttpResponse r;
      r.status = 500;
      r.body = "{\"error\":\"internal error\"}";
      reply->Send(std::move(r));
    }
  }

  // The answer as it goes on the wire, compressed as the browser accepts. A HEAD request gets
  // the answer's header as GET would have it, without the body.
  std::string Serialize(HttpResponse r, const std::string& acceptEncoding, bool ka,
                        unsigned version, bool head) {
    http::response<http::string_body> res;
    res.version(version);
    res.result(static_cast<http::status>(r.status));
    res.set(http::field::server, "Servanto");
    res.set(http::field::content_type, r.contentType);
    // No answer may be read as another type than it says, nor leak its address to other sites.
    res.set("X-Content-Type-Options", "nosniff");
    res.set("Referrer-Policy", "same-origin");
    for (auto& [k, v] : r.headers) res.set(k, v);
    Encoding enc = Encoding::Identity;
    if (r.compressible && r.body.size() > server_->limits.compressAbove)
      enc = ChooseEncoding(acceptEncoding);
    if (enc != Encoding::Identity) {
      res.body() = Compress(r.body, enc);
      res.set(http::field::content_encoding, EncodingName(enc));
      res.set(http::field::vary, "Accept-Encoding");
    } else {
      res.body() = std::move(r.body);
    }
    res.keep_alive(ka);
    if (head) {
      size_t length = res.body().size();
      res.body().clear();
      if (length) res.content_length(length);
    } else {
      res.prepare_payload();
    }
    std::string out;
    out.reserve(res.body().size() + 256);
    http::response_serializer<http::string_body> sr{res};
    beast::error_code ec;
    while (!ec && !sr.is_done()) {
      sr.next(ec, [&](beast::error_code&, const auto& buffers) {
        for (auto b : beast::buffers_range_ref(buffers))
          out.append(static_cast<const char*>(b.data()), b.size());
        sr.consume(beast::buffer_bytes(buffers));
      });
    }
    return out;
  }

  // On the loop, after the answering thread wrote what it could.
  void Written(std::string rest, bool ka, bool failed) {
    if (closed_) return;
    if (failed) return Close();
    if (rest.empty()) return ka ? ReadNext() : Close();
    auto buf = std::make_shared<std::string>(std::move(rest));
    stream_.expires_after(server_->limits.writeTimeout);
    asio::async_write(stream_, asio::buffer(*buf),
                      [self = shared_from_this(), buf, ka](beast::error_code ec, size_t) {
                        if (ec || !ka) return self->Close();
                        self->ReadNext();
                      });
  }

  void Close() {
    if (closed_.exchange(true)) return;
    waiting_ = false;
    Unlist();
    if (lendTo_) {
      auto taker = std::move(lendTo_);
      lendTo_ = nullptr;
      taker(nullptr);
    }
    beast::error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ec);
    stream_.close();
    std::lock_guard lk(server_->connMu);
    --server_->connections;
  }

  void Unlist() {
    std::lock_guard lk(server_->connMu);
    if (!listed_) return;
    server_->waiting.erase(place_);
    listed_ = false;
  }

  beast::tcp_stream stream_;
  std::string remote_;  // the peer's address
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  std::shared_ptr<HttpServer::Impl> server_;
  std::atomic<bool> closed_{false};
  std::atomic<bool> waiting_{false};  // for a request, on the loop
  std::atomic<bool> lent_{false};     // to a borrower, which polls it
  std::function<void(std::shared_ptr<IdleConnection>)> lendTo_;  // asked for, on the loop
  std::chrono::steady_clock::time_point deadline_;  // of the wait for a request
  std::string target_;  // of the request in work, kept only while tracing
};

bool OutOfResources(const beast::error_code& ec) {
  if (ec.category() != boost::system::system_category()) return false;
  int v = ec.value();
  return v == EMFILE || v == ENFILE || v == ENOBUFS || v == ENOMEM;
}

}  // namespace

std::shared_ptr<Connection> HttpServer::Impl::TakeLongestWaitingLocked() {
  while (!waiting.empty()) {
    Connection* c = waiting.front();
    waiting.pop_front();
    c->listed_ = false;
    if (auto alive = c->weak_from_this().lock()) return alive;
  }
  return nullptr;
}

void HttpServer::Impl::Accept() {
  // New connections go to the loops in turn.
  asio::io_context& io = loops[nextLoop++ % loops.size()]->io;
  acceptor->async_accept(io,
                         [self = shared_from_this()](beast::error_code ec, tcp::socket socket) {
                           if (self->stopped) return;
                           if (ec && OutOfResources(ec)) return self->PauseAccepting(ec);
                           if (!ec) self->Admit(std::move(socket));
                           self->Accept();
                         });
}

void HttpServer::Impl::Admit(tcp::socket socket) {
  std::shared_ptr<Connection> victim;
  bool full, first = false;
  {
    std::lock_guard lk(connMu);
    full = connections >= limits.maxConnections;
    if (full) {
      first = atLimit.Happens();
      victim = TakeLongestWaitingLocked();
    }
    if (!full || victim) ++connections;
  }
  if (first)
    Log("Connection limit of " + std::to_string(limits.maxConnections) +
        " reached: connections waiting longest for a request are closed first");
  if (full && !victim) {
    // Every connection carries a request in work; this one may come back later.
    beast::error_code ignored;
    socket.close(ignored);
    return;
  }
  if (victim) victim->Evict();
  beast::error_code ignored;
  socket.set_option(tcp::no_delay(true), ignored);
  auto c = std::make_shared<Connection>(std::move(socket), shared_from_this());
  // Listed now, in the order accepted: its loop may start it after a later one's.
  c->List();
  c->Start();
}

void HttpServer::Impl::PauseAccepting(const beast::error_code& ec) {
  // Accepting again at once would fail again at once, a core busy for nothing; a connection
  // waiting for a request gives its descriptor to the ones in the queue.
  std::shared_ptr<Connection> victim;
  bool first;
  {
    std::lock_guard lk(connMu);
    first = outOfDescriptors.Happens();
    victim = TakeLongestWaitingLocked();
  }
  if (first) Log("Cannot accept connections (" + ec.message() + "): accepting pauses briefly");
  if (victim) victim->Evict();
  if (!acceptTimer) acceptTimer.emplace(acceptor->get_executor());
  acceptTimer->expires_after(limits.acceptPause);
  acceptTimer->async_wait([self = shared_from_this()](const beast::error_code& e) {
    if (!e && !self->stopped) self->Accept();
  });
}

namespace {
// Raises the soft limit of open descriptors to the hard one; returns the limit that holds.
size_t RaiseDescriptorLimit() {
  rlimit r{};
  if (::getrlimit(RLIMIT_NOFILE, &r) != 0) return 1024;
  if (r.rlim_cur < r.rlim_max) {
    rlimit raised = r;
    raised.rlim_cur = r.rlim_max;
    if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) r = raised;
  }
  return r.rlim_cur == RLIM_INFINITY ? static_cast<size_t>(1) << 20
                                     : static_cast<size_t>(r.rlim_cur);
}
}  // namespace

HttpServer::HttpServer(RequestHandler handler, HttpLimits limits, LogFn log)
    : impl_(std::make_shared<Impl>(std::move(handler), limits, std::move(log))) {}

size_t HttpServer::ConnectionLimit() const {
  return impl_->limits.maxConnections;
}

size_t HttpServer::DescriptorLimit() const {
  return impl_->descriptors;
}

HttpServer::~HttpServer() {
  Join();
  // Handlers still queued hold the server and their connections; they go with their loops.
  impl_->acceptTimer.reset();
  impl_->acceptor.reset();
  impl_->loops.clear();
}

unsigned short HttpServer::Listen(const std::string& address, unsigned short port, int threads) {
  HttpLimits& l = impl_->limits;
  impl_->descriptors = RaiseDescriptorLimit();
  if (!l.maxConnections) {
    size_t d = impl_->descriptors;
    l.maxConnections = d > l.reservedDescriptors + 16 ? d - l.reservedDescriptors : d / 4;
    l.maxConnections = std::clamp<size_t>(l.maxConnections, 16, HttpLimits::kMaxConnections);
  }
  for (int i = 0; i < std::max(1, threads); ++i) {
    impl_->loops.push_back(std::make_unique<Impl::Loop>());
    // A loop's first timer makes its reactor and descriptors: now, not at its first
    // connection, when descriptors may have run short.
    asio::steady_timer first(impl_->loops.back()->io);
  }
  tcp::endpoint ep(asio::ip::make_address(address), port);
  impl_->acceptor.emplace(impl_->loops[0]->io);
  impl_->acceptor->open(ep.protocol());
  impl_->acceptor->set_option(asio::socket_base::reuse_address(true));
  impl_->acceptor->bind(ep);
  impl_->acceptor->listen(asio::socket_base::max_listen_connections);
  unsigned short bound = impl_->acceptor->local_endpoint().port();
  impl_->Accept();
  for (auto& loop : impl_->loops) {
    loop->thread = std::thread([io = &loop->io] { io->run(); });
    pthread_setname_np(loop->thread.native_handle(), "web-io");  // as top and perf show it
  }
  return bound;
}

void HttpServer::Stop() {
  if (impl_->stopped.exchange(true)) return;
  if (impl_->acceptor) {
    asio::post(impl_->acceptor->get_executor(), [impl = impl_] {
      beast::error_code ec;
      impl->acceptor->close(ec);
      if (impl->acceptTimer) impl->acceptTimer->cancel();
    });
  }
}

void HttpServer::Join() {
  Stop();
  for (auto& loop : impl_->loops) {
    loop->work.reset();
    loop->io.stop();
  }
  for (auto& loop : impl_->loops)
    if (loop->thread.joinable()) loop->thread.join();
}

}  // namespace web
