#include "platform/web/HttpServer.h"

#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <optional>

#include "platform/web/Compress.h"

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

struct HttpServer::Impl : std::enable_shared_from_this<HttpServer::Impl> {
  asio::io_context& io;
  RequestHandler handler;
  HttpLimits limits;
  std::optional<tcp::acceptor> acceptor;
  std::atomic<bool> stopped{false};

  Impl(asio::io_context& i, RequestHandler h, HttpLimits l)
      : io(i), handler(std::move(h)), limits(l) {}

  void Accept();
};

namespace {

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(tcp::socket socket, std::shared_ptr<HttpServer::Impl> server)
      : stream_(std::move(socket)), server_(std::move(server)) {}

  void Start() { ReadNext(); }

  // Called through a Responder, from any thread.
  void Answer(HttpResponse r, std::string acceptEncoding, bool keepAlive, unsigned version,
              bool head) {
    asio::post(stream_.get_executor(),
               [self = shared_from_this(), r = std::move(r), ae = std::move(acceptEncoding),
                keepAlive, version, head]() mutable {
                 self->Write(std::move(r), ae, keepAlive, version, head);
               });
  }

  bool Closed() const { return closed_; }

 private:
  void ReadNext() {
    parser_.emplace();
    parser_->header_limit(static_cast<std::uint32_t>(server_->limits.headerBytes));
    parser_->body_limit(server_->limits.bodyBytes);
    stream_.expires_after(server_->limits.readTimeout);
    http::async_read(
        stream_, buffer_, *parser_,
        [self = shared_from_this()](beast::error_code ec, size_t) { self->OnRead(ec); });
  }

  void Fail(int status, const char* text) {
    HttpResponse r;
    r.status = status;
    r.body = std::string("{\"error\":\"") + text + "\"}";
    r.close = true;
    Write(std::move(r), "", false, 11, false);
  }

  void OnRead(beast::error_code ec) {
    if (ec == http::error::body_limit) return Fail(413, "request body too large");
    if (ec == http::error::header_limit) return Fail(431, "request header too large");
    if (ec) {
      // A parse error after some bytes is a bad request; a closed or idle socket just ends.
      if (ec != http::error::end_of_stream && ec != beast::error::timeout &&
          ec != asio::error::connection_reset && ec != asio::error::eof && parser_->got_some())
        return Fail(400, "bad request");
      return Close();
    }
    auto& req = parser_->get();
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
    std::string acceptEncoding(req[http::field::accept_encoding]);
    out.acceptEncoding = acceptEncoding;
    beast::error_code ignored;
    auto ep = stream_.socket().remote_endpoint(ignored);
    if (!ignored) out.remoteAddress = ep.address().to_string();
    bool keepAlive = req.keep_alive();
    unsigned version = req.version();
    bool head = req.method() == http::verb::head;
    // No read while the handler works: the time-out now belongs to the handler.
    stream_.expires_never();

    class Reply : public Responder {
     public:
      Reply(std::shared_ptr<Connection> c, std::string ae, bool ka, unsigned v, bool head)
          : conn_(std::move(c)), ae_(std::move(ae)), ka_(ka), v_(v), head_(head) {}
      void Send(HttpResponse r) override {
        if (sent_.exchange(true)) return;
        auto c = std::move(conn_);
        c->Answer(std::move(r), std::move(ae_), ka_, v_, head_);
      }
      bool Gone() const override { return sent_ || (conn_ && conn_->Closed()); }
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
      std::shared_ptr<Connection> conn_;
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

  // A HEAD request gets the answer's header as GET would have it, without the body.
  void Write(HttpResponse r, const std::string& acceptEncoding, bool keepAlive, unsigned version,
             bool head) {
    if (closed_) return;
    auto res = std::make_shared<http::response<http::string_body>>();
    res->version(version);
    res->result(static_cast<http::status>(r.status));
    res->set(http::field::server, "Servanto");
    res->set(http::field::content_type, r.contentType);
    // No answer may be read as another type than it says, nor leak its address to other sites.
    res->set("X-Content-Type-Options", "nosniff");
    res->set("Referrer-Policy", "same-origin");
    for (auto& [k, v] : r.headers) res->set(k, v);
    Encoding enc = Encoding::Identity;
    if (r.compressible && r.body.size() > server_->limits.compressAbove)
      enc = ChooseEncoding(acceptEncoding);
    if (enc != Encoding::Identity) {
      res->body() = Compress(r.body, enc);
      res->set(http::field::content_encoding, EncodingName(enc));
      res->set(http::field::vary, "Accept-Encoding");
    } else {
      res->body() = std::move(r.body);
    }
    bool ka = keepAlive && !r.close && !server_->stopped;
    res->keep_alive(ka);
    if (head) {
      size_t length = res->body().size();
      res->body().clear();
      if (length) res->content_length(length);
    } else {
      res->prepare_payload();
    }
    stream_.expires_after(server_->limits.writeTimeout);
    http::async_write(stream_, *res,
                      [self = shared_from_this(), res, ka](beast::error_code ec, size_t) {
                        if (ec || !ka) return self->Close();
                        self->ReadNext();
                      });
  }

  void Close() {
    if (closed_) return;
    closed_ = true;
    beast::error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ec);
    stream_.close();
  }

  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  std::shared_ptr<HttpServer::Impl> server_;
  std::atomic<bool> closed_{false};
};

}  // namespace

void HttpServer::Impl::Accept() {
  acceptor->async_accept(asio::make_strand(io),
                         [self = shared_from_this()](beast::error_code ec, tcp::socket socket) {
                           if (self->stopped) return;
                           if (!ec) {
                             socket.set_option(tcp::no_delay(true), ec);
                             std::make_shared<Connection>(std::move(socket), self)->Start();
                           }
                           self->Accept();
                         });
}

HttpServer::HttpServer(asio::io_context& io, RequestHandler handler, HttpLimits limits)
    : impl_(std::make_shared<Impl>(io, std::move(handler), limits)) {}

HttpServer::~HttpServer() {
  Stop();
}

unsigned short HttpServer::Listen(const std::string& address, unsigned short port) {
  tcp::endpoint ep(asio::ip::make_address(address), port);
  impl_->acceptor.emplace(asio::make_strand(impl_->io));
  impl_->acceptor->open(ep.protocol());
  impl_->acceptor->set_option(asio::socket_base::reuse_address(true));
  impl_->acceptor->bind(ep);
  impl_->acceptor->listen(asio::socket_base::max_listen_connections);
  unsigned short bound = impl_->acceptor->local_endpoint().port();
  impl_->Accept();
  return bound;
}

void HttpServer::Stop() {
  if (impl_->stopped.exchange(true)) return;
  if (impl_->acceptor) {
    asio::post(impl_->acceptor->get_executor(), [impl = impl_] {
      beast::error_code ec;
      impl->acceptor->close(ec);
    });
  }
}

}  // namespace web
