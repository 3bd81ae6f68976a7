#pragma once
// A real HTTP client for loopback tests, a page driver that speaks the browser's protocol, and
// an in-memory data view.
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/web/DataView.h"

namespace webtest {

using json = nlohmann::json;

struct Reply {
  int status = 0;
  std::map<std::string, std::string> headers;  // lower-case names
  std::string body;
  json Json() const { return json::parse(body, nullptr, false); }
};

// `from` is the loopback address the request comes from (127.0.0.2 ...; empty: the system's
// choice), so that tests can play clients of different addresses.
inline Reply Http(unsigned short port, const std::string& method, const std::string& target,
                  const std::string& body = "",
                  const std::vector<std::pair<std::string, std::string>>& headers = {},
                  const std::string& from = "") {
  namespace beast = boost::beast;
  namespace http = beast::http;
  boost::asio::io_context io;
  boost::asio::ip::tcp::socket sock(io);
  if (!from.empty()) {
    sock.open(boost::asio::ip::tcp::v4());
    sock.bind({boost::asio::ip::make_address(from), 0});
  }
  sock.connect({boost::asio::ip::make_address("127.0.0.1"), port});
  http::request<http::string_body> req{http::string_to_verb(method), target, 11};
  req.set(http::field::host, "127.0.0.1");
  for (auto& [k, v] : headers) req.set(k, v);
  req.body() = body;
  req.prepare_payload();
  http::write(sock, req);
  beast::flat_buffer buf;
  http::response_parser<http::string_body> parser;
  parser.body_limit(64 * 1024 * 1024);
  parser.skip(method == "HEAD");  // the answer to HEAD has no body, whatever its length says
  http::read(sock, buf, parser);
  auto& res = parser.get();
  Reply r;
  r.status = static_cast<int>(res.result_int());
  for (auto& f : res) {
    std::string name(f.name_string());
    for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    r.headers[name] = std::string(f.value());
  }
  r.body = res.body();
  beast::error_code ec;
  sock.shutdown(boost::asio::ip::tcp::socket::shutdown_both, ec);
  return r;
}

// Sends raw bytes and returns whatever comes back until the server closes.
inline std::string RawHttp(unsigned short port, const std::string& bytes) {
  boost::asio::io_context io;
  boost::asio::ip::tcp::socket sock(io);
  sock.connect({boost::asio::ip::make_address("127.0.0.1"), port});
  boost::asio::write(sock, boost::asio::buffer(bytes));
  std::string out;
  char buf[4096];
  boost::system::error_code ec;
  for (;;) {
    size_t n = sock.read_some(boost::asio::buffer(buf), ec);
    if (ec) break;
    out.append(buf, n);
  }
  return out;
}

// Applies a list's row operation ("rows", "lp" or "cur") to its properties, as the page does:
// "rows" (held rows), "s" (first held row), "rc" (row count), "rv" (row-set version), "cur".
inline void ApplyListOp(json& props, const json& op) {
  const std::string kind = op["op"].get<std::string>();
  if (kind == "rows") {
    props["rows"] = op["rows"];
    props["s"] = op["s"];
  } else if (kind == "lp") {
    json& rows = props["rows"];
    const long long s = props.value("s", 0ll);
    for (auto& sp : op["ch"]) {
      const long long at = sp[0].get<long long>() - s;
      rows.erase(rows.begin() + at, rows.begin() + at + sp[1].get<long long>());
      rows.insert(rows.begin() + at, sp[2].begin(), sp[2].end());
    }
  } else if (kind != "cur") {
    return;
  }
  if (op.contains("rc")) props["rc"] = op["rc"];
  if (op.contains("v")) props["rv"] = op["v"];
  props["cur"] = op["cur"];
}

// Where a page's requests come from: a loopback address of its own, and header lines added to
// the page request (such as a proxy's X-Forwarded-For).
struct From {
  std::string address{};
  std::vector<std::pair<std::string, std::string>> headers{};
};

// One browser page: its session id, the operations it received and its event numbers.
class Page {
 public:
  Page(unsigned short port, const std::string& cookie = "", const std::string& ua = "",
       const From& from = {})
      : port_(port), from_(from.address) {
    std::vector<std::pair<std::string, std::string>> h = from.headers;
    if (!cookie.empty()) h.emplace_back("Cookie", cookie);
    if (!ua.empty()) h.emplace_back("User-Agent", ua);
    shell = Http(port, "GET", "/", "", h, from_);
    auto p = shell.body.find("\"sid\":\"");
    if (p != std::string::npos) sid = shell.body.substr(p + 7, 32);
  }

  // One long-poll with the last applied number; returns the new operations.
  std::vector<json> Poll(long long ack) {
    Reply r = Http(port_, "GET", "/s/" + sid + "/poll?ack=" + std::to_string(ack), "", {}, from_);
    last = r;
    json j = r.Json();
    std::vector<json> fresh;
    if (j.is_object() && j.contains("expired")) expired = true;
    if (!j.is_object() || !j.contains("ops")) return fresh;
    for (auto& op : j["ops"]) {
      if (op["n"].get<long long>() <= applied) continue;
      applied = op["n"].get<long long>();
      ops.push_back(op);
      fresh.push_back(op);
    }
    return fresh;
  }
  std::vector<json> Poll() { return Poll(applied); }

  // Polls until an operation satisfying `pred` arrives; returns it (null on time-out).
  json WaitFor(const std::function<bool(const json&)>& pred, int seconds = 10) {
    for (auto& op : ops)
      if (!seen_.count(op["n"].get<long long>()) && pred(op)) {
        seen_[op["n"].get<long long>()] = true;
        return op;
      }
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end && !expired) {
      for (auto& op : Poll())
        if (pred(op)) {
          seen_[op["n"].get<long long>()] = true;
          return op;
        }
    }
    return nullptr;
  }
  json WaitOp(const std::string& kind, int seconds = 10) {
    return WaitFor([&](const json& op) { return op["op"] == kind; }, seconds);
  }
  // Waits for a property of the control named `name` to take `value`.
  bool WaitProp(const std::string& name, const std::string& key, const json& value,
                int seconds = 10) {
    std::string id = IdOf(name);
    auto match = [&](const json& op) {
      if (op["op"] == "set" && op["id"] == id && op["p"].contains(key))
        return op["p"][key] == value;
      return false;
    };
    if (!id.empty()) {
      json found = WaitFor(match, seconds);
      if (!found.is_null()) return true;
    }
    return Prop(name, key) == value;
  }
  // Latest value of a property as the page would hold it.
  json Prop(const std::string& name, const std::string& key) const {
    std::string id = IdOf(name);
    json v;
    for (auto& op : ops) {
      if (op["op"] == "new")
        Find(op["c"], [&](const json& c) {
          if (c["id"] == id && c["p"].contains(key)) v = c["p"][key];
        });
      if (op["op"] == "set" && op["id"] == id && op["p"].contains(key)) v = op["p"][key];
    }
    return v;
  }
  // A list as the page holds it after every operation so far: its properties with the held
  // "rows", first held row "s", row count "rc", row-set version "rv" and current row "cur".
  json ListState(const std::string& name) const {
    std::string id = IdOf(name);
    json st;
    for (auto& op : ops) {
      if (op["op"] == "new")
        Find(op["c"], [&](const json& c) {
          if (c["id"] == id) st = c["p"];
        });
      else if (op.contains("id") && op["id"] == id)
        ApplyListOp(st, op);
    }
    return st;
  }
  std::string IdOf(const std::string& name) const {
    std::string id;
    for (auto& op : ops)
      if (op["op"] == "new")
        Find(op["c"], [&](const json& c) {
          if (c.contains("name") && c["name"] == name) id = c["id"].get<std::string>();
        });
    return id;
  }

  Reply SendRaw(const std::string& body) {
    return Http(port_, "POST", "/s/" + sid + "/ev", body, {{"Content-Type", "application/json"}},
                from_);
  }
  Reply Event(const std::string& id, const std::string& type, json args = json::object(),
              json vals = nullptr) {
    if (args.is_null()) args = json::object();
    json ev{{"seq", ++seq}, {"id", id}, {"type", type}, {"args", args}};
    if (!vals.is_null()) ev["vals"] = vals;
    return SendRaw(json{{"ev", json::array({ev})}}.dump());
  }
  Reply Click(const std::string& name) { return Event(IdOf(name), "click"); }

  Reply shell;
  std::string sid;
  std::vector<json> ops;
  long long applied = 0, seq = 0;
  bool expired = false;
  Reply last;

 private:
  static void Find(const json& c, const std::function<void(const json&)>& f) {
    f(c);
    if (c.contains("ch"))
      for (auto& ch : c["ch"]) Find(ch, f);
  }
  unsigned short port_;
  std::string from_;
  std::map<long long, bool> seen_;
};

// Rows of texts, a current row and a state, as a dataset would give them.
class MemoryView : public web::DataView {
 public:
  std::vector<std::string> fields;
  std::vector<std::vector<std::string>> rows;
  int current = 0;
  web::DataState state = web::DataState::Browse;
  std::vector<std::string> readOnly, html;
  std::vector<std::string> writes;  // "FIELD=value" in order
  uint64_t version = 1;
  uint64_t rowSet = 1;  // moves for another set of rows

  int Col(const std::string& f) const {
    for (size_t i = 0; i < fields.size(); ++i)
      if (fields[i] == f) return static_cast<int>(i);
    return -1;
  }
  uint64_t ViewVersion() const override { return version; }
  uint64_t ViewRowSet() const override { return rowSet; }
  web::DataState ViewState() const override { return state; }
  int ViewRowCount() const override { return static_cast<int>(rows.size()); }
  bool failRows = false;  // the data source cannot be read
  std::string ViewRowText(int row, const std::string& f) const override {
    if (failRows) throw std::runtime_error("rows unavailable");
    int c = Col(f);
    return c < 0 ? "" : rows[row][c];
  }
  int ViewCurrentRow() const override { return rows.empty() ? -1 : current; }
  void ViewMoveTo(int row) override {
    current = row;
    ++version;
  }
  bool ViewHasField(const std::string& f) const override { return Col(f) >= 0; }
  std::string ViewFieldText(const std::string& f) const override {
    return rows.empty() ? "" : ViewRowText(current, f);
  }
  std::optional<rtl::DateTime> ViewFieldDate(const std::string&) const override {
    return std::nullopt;
  }
  void ViewSetFieldText(const std::string& f, const std::string& text) override {
    if (state == web::DataState::Browse) state = web::DataState::Edit;
    rows[current][Col(f)] = text;
    writes.push_back(f + "=" + text);
    ++version;
  }
  void ViewSetFieldDate(const std::string&, std::optional<rtl::DateTime>) override {}
  bool ViewFieldIsHtml(const std::string& f) const override {
    for (auto& h : html)
      if (h == f) return true;
    return false;
  }
  bool ViewFieldReadOnly(const std::string& f) const override {
    for (auto& r : readOnly)
      if (r == f) return true;
    return false;
  }
};

}  // namespace webtest
