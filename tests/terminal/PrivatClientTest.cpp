// The card-terminal client against the terminal emulator on loopback.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "TerminalEmulator.h"
#include "common/Ucommon.h"
#include "terminal/UPrivat.h"

using nlohmann::json;
using namespace std::string_literals;
namespace fs = std::filesystem;

namespace {

// The message the client reports under the title "Timeout" when a wait for the terminal runs past
// its limit; tests compare it verbatim.
const char kNoAnswer[] = "Нема відповіді від терміналу";
// The message the client reports under the operation's own title when it cannot use a reply, or
// when a purchase ends with no purchase reply (a result other than 2, a dropped connection,
// silence after a result).
const char kUnreadable[] =
    "Відповідь терміналу не вдалося прочитати. Перевірте результат операції на терміналі.";
// The details the client hands back for emu::PurchaseOk()'s default reply: each field is its name,
// a space and its value, with "| " between fields and nothing after the last.
const char kDetails[] =
    "RRN 312345678901| AID A1B2C3| TID 000123| PAN 4444********1111| IssuerName VISA| "
    "MerchantID M0042| TerminalID T7788";

// Builds raw bytes from space-separated hexadecimal pairs, e.g. "0D 0A" gives CR LF; a frame
// spelled this way can hold NUL bytes anywhere, which a C string literal cannot.
std::string Hex(const std::string& hex) {
  std::string out;
  std::istringstream in(hex);
  // Base 16 parse of each token; a token that is no hex number makes std::stoi throw, failing the
  // test.
  std::string byte;
  while (in >> byte) out += static_cast<char>(std::stoi(byte, nullptr, 16));
  return out;
}

// Joins the lines with CR LF between them and none after the last, the layout of the client's
// indented JSON requests.
std::string Lines(std::initializer_list<std::string> lines) {
  std::string out;
  for (const std::string& l : lines) {
    if (!out.empty()) out += "\r\n";
    out += l;
  }
  return out;
}

// Appends the NUL and CR LF that end every frame; the "s" suffix makes a std::string of all three
// bytes, where a plain literal would stop at the NUL and add nothing.
std::string Frame(const std::string& text) {
  return text + "\0\r\n"s;
}

// One call of the client's error callback: title, message, the show flag, and the virtual time in
// ms at the call, so a test can check when a wait gave up.
struct Err {
  std::string title, mess;
  bool show;
  int64_t at;
};
// One call of the progress callback: step index, step count, title and message.
struct Prog {
  int idx, max;
  std::string title, mess;
};

// Each test gets a temporary folder standing for the program's folder (the client writes
// servanto.log there), an emulator on a free loopback port, a virtual clock driven by that
// emulator, and a TPrivat client pointed at it with its callbacks recording into errors_ and
// progress_.
class PrivatClient : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp rewrites the XXXXXX in place, so the template has to be a writable array rather than
    // a string literal.
    char tmpl[] = "/tmp/privat-test-XXXXXX";
    dir_ = mkdtemp(tmpl);
    // The client's log goes beside the program file named here; TearDown clears the name again.
    SetExeFileNameForTesting(dir_ + "/servanto");
    // Zero means no connection limit on the emulator.
    Rebuild(0);
  }
  void TearDown() override {
    SetExeFileNameForTesting("");
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of TearDown.
    fs::remove_all(dir_, ec);
  }

  // A fresh emulator, clock and client (maxConnections > 0 refuses later connections).
  void Rebuild(int maxConnections) {
    // The old client and clock are released before the emulator they were built on is replaced.
    p_.reset();
    clock_.reset();
    emu_ = std::make_unique<emu::TerminalEmulator>(maxConnections);
    clock_ = std::make_shared<emu::VirtualClock>(*emu_);
    // Frame stamps come from the virtual clock, so stamp differences are exact virtual
    // milliseconds, whatever the real machine speed.
    emu_->SetStamp([c = clock_.get()] { return c->Now(); });
    p_ = std::make_unique<TPrivat>();
    p_->SetClock(clock_);
    // Only terminal 1's address and port are set here; terminal 2 is set up by the test that uses
    // it.
    p_->tcpip1("127.0.0.1");
    p_->ipport1(emu_->Port());
    errors_.clear();
    progress_.clear();
    // Each rebuild starts from an empty log, so Log() and Count() see only the current case.
    fs::remove(dir_ + "/servanto.log");
    // Each error is stamped with the virtual time at which the client reported it.
    p_->OnError([this](const std::string& t, const std::string& m, bool s) {
      errors_.push_back({t, m, s, clock_->Now()});
    });
    // A client that never ends its loop fails the test instead of hanging it.
    p_->OnIdle([this, passes = 0]() mutable {
      // passes is the lambda's own counter, back to 0 on each Rebuild; after 100 passes
      // WhileWork(false) stops the loop as a stop tap would. Tests that install their own OnIdle
      // replace this guard.
      if (++passes > 100) p_->WhileWork(false);
    });
    // Each progress call is recorded first, then its title goes to on_progress_, letting a test
    // act mid-operation: stop, throw, or start a second call.
    p_->OnProgress([this](int i, int mx, const std::string& t, const std::string& m) {
      progress_.push_back({i, mx, t, m});
      if (on_progress_) on_progress_(t);
    });
  }

  // A purchase on terminal 1 with merchant 1 and discount 0. v starts as "unchanged" so a test can
  // tell that a failed purchase leaves the details alone; Settle then checks that the emulator saw
  // every connection closed.
  bool Purchase(double amount = 125.5, std::string* value = nullptr) {
    std::string v = "unchanged";
    bool ok = p_->_PosPurchas(1, 1, 0, amount, v);
    if (value) *value = v;
    Settle();
    return ok;
  }

  // The whole log as bytes; empty when the file does not exist.
  std::string Log() const {
    std::ifstream in(dir_ + "/servanto.log", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // Counts matches, resuming one byte past each, so overlaps count: "aaa" holds "aa" twice.
  int Count(const std::string& text, const std::string& what) const {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }

  // The client closes its connection before it returns; the emulator reads what was sent last
  // and sees the close a moment later.
  void Settle() const { EXPECT_TRUE(EmulatorSeesAllClosed()); }
  // Polls up to 500 times, 10 ms of real time apart (about 5 s), since the close reaches the
  // emulator's side after the client has returned.
  bool EmulatorSeesAllClosed() const {
    for (int i = 0; i < 500; ++i) {
      if (emu_->AllClosed()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  // The first request received with this key, or a default-constructed Frame when there is none;
  // stamp comparisons assume the key was sent.
  emu::Frame FrameOf(const std::string& key) const {
    for (const emu::Frame& f : emu_->Frames())
      if (f.key == key) return f;
    return {};
  }

  // The temporary folder that stands for the program's folder.
  std::string dir_;
  std::unique_ptr<emu::TerminalEmulator> emu_;
  std::shared_ptr<emu::VirtualClock> clock_;
  std::unique_ptr<TPrivat> p_;
  // Both lists are cleared by every Rebuild.
  std::vector<Err> errors_;
  std::vector<Prog> progress_;
  // Empty unless a test sets it; Rebuild does not reset it, so a hook set in one case of a loop
  // stays for the later cases.
  std::function<void(const std::string&)> on_progress_;
};

using Keys = std::vector<std::string>;

// A purchase whose approval comes only as the reply to the second status poll; ping and identify
// each get a connection of their own, and the purchase and both polls share the third.
TEST_F(PrivatClient, SuccessfulPurchaseExchangesExactFramesOnThreeConnections) {
  // Turns scripted for the same key queue up: the first poll is answered with status 9, the second
  // with the approval.
  emu_->Script("getLastStatMsgCode", emu::Say(emu::StatusCode(9)));
  emu_->Script("getLastStatMsgCode", emu::Say(emu::PurchaseOk()));
  std::string value;
  ASSERT_TRUE(Purchase(125.5, &value));
  EXPECT_EQ(value, kDetails);
  EXPECT_TRUE(errors_.empty());

  // The purchase request itself has no scripted turn, so the terminal stays silent until the
  // polls.
  const std::vector<emu::Frame> frames = emu_->Frames();
  ASSERT_EQ(frames.size(), 5u);
  EXPECT_EQ(emu_->Keys(), (Keys{"PingDevice", "identify", "Purchase", "getLastStatMsgCode",
                                "getLastStatMsgCode"}));
  EXPECT_EQ(frames[0].conn, 1);
  EXPECT_EQ(frames[1].conn, 2);
  EXPECT_EQ(frames[2].conn, 3);
  EXPECT_EQ(frames[4].conn, 3);

  // The ping request checked byte for byte against its hex spelling, 46 bytes in all.
  const std::string ping = Hex(
      "00 7B 0D 0A 20 20 22 6D 65 74 68 6F 64 22 3A 22 50 69 6E 67 44 65 76 69 63 65 22 2C 0D 0A "
      "20 20 22 73 74 65 70 22 3A 30 0D 0A 7D 00 0D 0A");
  EXPECT_EQ(ping.size(), 46u);
  EXPECT_EQ(frames[0].raw, ping);
  // identify goes as a ServiceMessage whose params carry msgType identify.
  EXPECT_EQ(frames[1].raw,
            Frame(Lines({"{", R"(  "method":"ServiceMessage",)", R"(  "step":0,)",
                         R"(  "params":{)", R"(    "msgType":"identify")", "  }", "}"})));
  // Amount, discount and merchant travel as JSON strings, and facepay as the text false.
  EXPECT_EQ(frames[2].raw,
            Frame(Lines({"{", R"(  "method":"Purchase",)", R"(  "step":0,)", R"(  "params":{)",
                         R"(    "amount":"125.5",)", R"(    "discount":"0",)",
                         R"(    "merchantId":"1",)", R"(    "facepay":"false")", "  }", "}"})));
  // Polls are compared with the client's own BuildServiceMessage text, framed.
  const std::string poll = Frame(TPrivat::BuildServiceMessage("getLastStatMsgCode"));
  EXPECT_EQ(frames[3].raw, poll);
  EXPECT_EQ(frames[4].raw, poll);

  // A silent pass of the loop lasts two 3-second data waits before the client polls.
  EXPECT_EQ(frames[3].stamp - frames[2].stamp, 6000);
  EXPECT_EQ(frames[4].stamp - frames[3].stamp, 6000);

  // Three progress calls: ping (of 3 steps), identify (of 5), then the status 9 report (of 9),
  // each at index 1.
  ASSERT_EQ(progress_.size(), 3u);
  EXPECT_EQ(progress_[0].max, 3);
  EXPECT_EQ(progress_[0].title, "Авторизація...");
  EXPECT_EQ(progress_[0].mess, "перевірка зв'язку");
  EXPECT_EQ(progress_[1].max, 5);
  EXPECT_EQ(progress_[1].title, "Авторизація...");
  EXPECT_EQ(progress_[1].mess, "ідентифікація");
  EXPECT_EQ(progress_[2].max, 9);
  EXPECT_EQ(progress_[2].title, "Очікую картку");
  EXPECT_EQ(progress_[2].mess, "");
  for (const Prog& pr : progress_) EXPECT_EQ(pr.idx, 1);

  EXPECT_TRUE(EmulatorSeesAllClosed());
}

// One approved purchase, then its log read back: each entry kept to one line, and the five entries
// in the order of the exchange.
TEST_F(PrivatClient, LogHoldsRequestsRepliesAndThePaymentLine) {
  emu_->Script("Purchase", emu::Say(emu::PurchaseOk()));
  ASSERT_TRUE(Purchase());
  const std::string log = Log();
  // Every line starts with the short date and a tab: requests and replies keep to one line.
  std::istringstream lines(log);
  // getline leaves the CR of each CR LF line end, so the pattern ends in \r; it allows no tab
  // after the first, so tabs and line breaks inside logged texts must be escaped.
  for (std::string line; std::getline(lines, line);)
    EXPECT_TRUE(std::regex_search(line, std::regex("^\\d\\d/\\d\\d/\\d{4}\t[^\t]*\r$"))) << line;

  // The ping as the log holds it, NULs included, passed through EscapeLogText; its CR LF breaks
  // are what must not split the log line.
  const std::string ping =
      "\0"s + Lines({"{", R"(  "method":"PingDevice",)", R"(  "step":0)", "}"}) + "\0"s;
  const size_t at_ping = log.find("\t" + EscapeLogText(ping) + "\r\n");
  const size_t at_identify = log.find(R"("msgType":"identify")");
  // The request's CR LF shows in the log as the escaped sequence \r\n.
  const size_t at_purchase = log.find("\t{\\r\\n  \"method\":\"Purchase\"");
  // Each reply is logged as "Get Answer 0 " and its framed bytes, escaped.
  const size_t at_answer =
      log.find("\tGet Answer 0 " + EscapeLogText(emu::Framed(emu::PurchaseOk())) + "\r\n");
  const size_t at_payment = log.find("\tPayment utf8uncode "s + kDetails + "\r\n");
  ASSERT_NE(at_ping, std::string::npos);
  ASSERT_NE(at_identify, std::string::npos);
  ASSERT_NE(at_purchase, std::string::npos);
  ASSERT_NE(at_answer, std::string::npos);
  ASSERT_NE(at_payment, std::string::npos);
  // The log entries follow the order of the exchange.
  EXPECT_LT(at_ping, at_identify);
  EXPECT_LT(at_identify, at_purchase);
  EXPECT_LT(at_purchase, at_answer);
  EXPECT_LT(at_answer, at_payment);
}

// Amounts and discount go as the shortest decimal text of the double and the merchant as an
// integer text, e.g. 1234.56 as "1234.56" and 100 as "100".
TEST_F(PrivatClient, AmountsAreSentAsShortestNumberTexts) {
  struct Case {
    double amount, discount;
    int merchant;
    const char *amount_text, *discount_text, *merchant_text;
  } cases[] = {
      {100, 0, 1, "100", "0", "1"},
      {0.5, 0, 1, "0.5", "0", "1"},
      {125.5, 0, 7, "125.5", "0", "7"},
      {1234.56, 2.5, 123456, "1234.56", "2.5", "123456"},
  };
  for (const Case& c : cases) {
    // A fresh emulator per case, so FrameOf finds this case's purchase request.
    Rebuild(0);
    emu_->Script("Purchase", emu::Say(emu::PurchaseOk()));
    std::string v;
    ASSERT_TRUE(p_->_PosPurchas(1, c.merchant, c.discount, c.amount, v)) << c.amount_text;
    const std::string raw = FrameOf("Purchase").raw;
    // The trailing comma pins the whole value, so "100" would not pass as the start of "1000".
    EXPECT_NE(raw.find("\"amount\":\""s + c.amount_text + "\","), std::string::npos) << raw;
    EXPECT_NE(raw.find("\"discount\":\""s + c.discount_text + "\","), std::string::npos) << raw;
    EXPECT_NE(raw.find("\"merchantId\":\""s + c.merchant_text + "\","), std::string::npos) << raw;
  }
}

// A ping reply whose method matches PingDevice ignoring case, with error true or the text "TRUE",
// ends the operation before identify with "Hello Pos"; a ping reply of another method is not
// checked. An identify reply with an error gives "Hello identify" but the purchase goes on,
// keeping the old vendor and model.
TEST_F(PrivatClient, HandshakeRepliesDecideWhetherTheOperationGoesOn) {
  struct Case {
    const char* what;
    json ping, identify;
    bool goes_on;
    std::vector<std::pair<std::string, std::string>> errors;
    std::string vendor, model;  // after the operation (preset to "OldV", "OldM")
  } cases[] = {
      {"ping error true",
       emu::PingReply(true, "Термінал не готовий"),
       emu::IdentifyReply("PAX", "A930"),
       false,
       {{"Hello Pos", "Термінал не готовий"}},
       "OldV",
       "OldM"},
      {"ping error as the text TRUE",
       {{"method", "PingDevice"}, {"error", "TRUE"}, {"errorDescription", "busy"}},
       emu::IdentifyReply("PAX", "A930"),
       false,
       {{"Hello Pos", "busy"}},
       "OldV",
       "OldM"},
      {"ping method in lower case",
       {{"method", "pingdevice"}, {"error", true}, {"errorDescription", "x"}},
       emu::IdentifyReply("PAX", "A930"),
       false,
       {{"Hello Pos", "x"}},
       "OldV",
       "OldM"},
      {"ping error false",
       emu::PingReply(false, ""),
       emu::IdentifyReply("PAX", "A930"),
       true,
       {},
       "PAX",
       "A930"},
      {"ping reply of another method is not tested",
       {{"method", "Purchase"}, {"error", true}, {"errorDescription", "x"}},
       emu::IdentifyReply("PAX", "A930"),
       true,
       {},
       "PAX",
       "A930"},
      {"identify error under ServiceMessage is not tested",
       emu::PingReply(),
       [] {
         // Builds a variant of a helper's reply in place for a single case.
         json j = emu::IdentifyReply("PAX", "A930");
         j["error"] = true;
         j["errorDescription"] = "ignored";
         return j;
       }(),
       true,
       {},
       "PAX",
       "A930"},
      {"identify error",
       emu::PingReply(),
       {{"method", "identify"},
        {"error", true},
        {"errorDescription", "Невідомий термінал"},
        {"params", {{"vendor", "X"}, {"model", "Y"}}}},
       true,
       {{"Hello identify", "Невідомий термінал"}},
       "OldV",
       "OldM"},
  };
  for (const Case& c : cases) {
    Rebuild(0);
    // Preset so the case shows whether the identify reply overwrote them.
    p_->PosVendor = "OldV";
    p_->PosModel = "OldM";
    emu_->Script("PingDevice", emu::Say(c.ping));
    emu_->Script("identify", emu::Say(c.identify));
    emu_->Script("Purchase", emu::Say(emu::PurchaseOk()));
    EXPECT_EQ(Purchase(), c.goes_on) << c.what;
    std::vector<std::pair<std::string, std::string>> got;
    for (const Err& e : errors_) {
      got.emplace_back(e.title, e.mess);
      // Every handshake error is reported with show set.
      EXPECT_TRUE(e.show);
    }
    EXPECT_EQ(got, c.errors) << c.what;
    // After a failed ping nothing more is sent.
    const Keys expected =
        c.goes_on ? Keys{"PingDevice", "identify", "Purchase"} : Keys{"PingDevice"};
    EXPECT_EQ(emu_->Keys(), expected) << c.what;
    EXPECT_EQ(p_->PosVendor, c.vendor) << c.what;
    EXPECT_EQ(p_->PosModel, c.model) << c.what;
  }
}

// Vendor and model are joined and compared to PAXA930 ignoring case, so "PAXA" with "930" also
// skips the pause; no trimming is done, so a trailing space brings the pause back, as does any
// other terminal.
TEST_F(PrivatClient, OnlyThePaxA930GoesWithoutThePauseAfterIdentification) {
  struct Case {
    json identify;
    bool pause;
  } cases[] = {
      {emu::IdentifyReply("PAX", "A930"), false},
      {emu::IdentifyReply("pax", "a930"), false},
      {emu::IdentifyReply("PAXA", "930"), false},
      {emu::IdentifyReply("PAX", "A920"), true},
      {emu::IdentifyReply("PAX", "A930 "), true},
      {emu::IdentifyReply("", ""), true},
      // Member names are exact: "Vendor" and "Model" are not the ones read.
      {[] {
         json j = emu::IdentifyReply("Ingenico", "Move5000");
         j["params"]["Vendor"] = "PAX";
         j["params"]["Model"] = "A930";
         return j;
       }(),
       true},
  };
  for (const Case& c : cases) {
    Rebuild(0);
    emu_->Script("identify", emu::Say(c.identify));
    emu_->Script("Purchase", emu::Say(emu::PurchaseOk()));
    ASSERT_TRUE(Purchase()) << c.identify.dump();
    // Pauses() lists the virtual pauses taken: a single 3000 ms one when the pause applies.
    EXPECT_EQ(clock_->Pauses(), c.pause ? std::vector<int>{3000} : std::vector<int>{})
        << c.identify.dump();
    // The pause comes before the command is sent.
    EXPECT_EQ(FrameOf("Purchase").stamp - FrameOf("identify").stamp, c.pause ? 3000 : 0);
  }
}

TEST_F(PrivatClient, UnansweredPingEndsWithTimeout) {
  emu_->Script("PingDevice", {});
  EXPECT_FALSE(Purchase());
  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_EQ(errors_[0].title, "Timeout");
  EXPECT_EQ(errors_[0].mess, kNoAnswer);
  // Limit 10 is tested at the start of each 3-second pass: the wait gives up at 12 s.
  EXPECT_EQ(errors_[0].at, 12000);
  // Nothing is sent after a ping that goes unanswered.
  EXPECT_EQ(emu_->Keys(), Keys{"PingDevice"});
}

TEST_F(PrivatClient, RefusedConnectionIsReported) {
  // A bound socket that does not listen refuses connections.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  // Port 0 lets the system pick a free port on bind; getsockname reads back which.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  // Terminal 1 is pointed at the bound but not listening socket.
  p_->ipport1(ntohs(addr.sin_port));
  EXPECT_FALSE(Purchase());
  // The X report hits the same refusal, which makes the second error.
  EXPECT_FALSE(p_->_PosXReport(1, 1));
  // Closed only after both calls, so the port stays taken and nothing else can start listening
  // there meanwhile.
  close(fd);
  ASSERT_EQ(errors_.size(), 2u);
  for (const Err& e : errors_) {
    EXPECT_EQ(e.title, "Connection");
    EXPECT_NE(e.mess.find("refused"), std::string::npos) << e.mess;
  }
}

// Only terminals 1 and 2 have an address: number 3 reports "Connection" and opens no connection at
// all.
TEST_F(PrivatClient, TerminalNumberOutsideOneAndTwoFailsToConnect) {
  std::string v;
  EXPECT_FALSE(p_->_PosPurchas(3, 1, 0, 10, v));
  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_EQ(errors_[0].title, "Connection");
  EXPECT_EQ(emu_->Connections(), 0);
}

TEST_F(PrivatClient, SecondTerminalUsesItsOwnAddress) {
  emu::TerminalEmulator second;
  p_->tcpip2("localhost");
  p_->ipport2(second.Port());
  second.Script("Purchase", emu::Say(emu::PurchaseOk()));
  // The clock watches the first emulator; the second answers at once, so real waits are short.
  p_->SetClock(nullptr);
  std::string v;
  EXPECT_TRUE(p_->_PosPurchas(2, 1, 0, 10, v));
  // The first emulator sees no connection; every request went to the second.
  EXPECT_EQ(emu_->Connections(), 0);
  EXPECT_EQ(second.Keys(), (Keys{"PingDevice", "identify", "Purchase"}));
}

// With room for two connections, ping and identify get through and the purchase's connection is
// refused, which gives both a "Connection" error and a "Send message" error.
TEST_F(PrivatClient, FailedReconnectIsReportedAndTheCommandCannotBeSent) {
  Rebuild(2);
  emu_->Script("Purchase", emu::Say(emu::PurchaseOk()));
  EXPECT_FALSE(Purchase());
  ASSERT_EQ(errors_.size(), 2u);
  EXPECT_EQ(errors_[0].title, "Connection");
  EXPECT_EQ(errors_[1].title, "Send message");
  EXPECT_FALSE(errors_[1].mess.empty());
  EXPECT_EQ(emu_->Keys(), (Keys{"PingDevice", "identify"}));
}

// A description ends the purchase even with error false; an error flag with no description ends it
// with an empty message; the method name matches ignoring case, and a service message carrying an
// error ends it the same way.
TEST_F(PrivatClient, ErrorRepliesEndThePurchaseWithTheirDescription) {
  struct Case {
    const char* what;
    json reply;
    std::string mess;
  } cases[] = {
      {"description without the flag", emu::PurchaseError(false, "Недостатньо коштів"),
       "Недостатньо коштів"},
      {"flag without description", emu::PurchaseError(true, ""), ""},
      {"method in lower case",
       [] {
         json j = emu::PurchaseError(true, "Відмова");
         j["method"] = "purchase";
         return j;
       }(),
       "Відмова"},
      {"service message with an error",
       emu::Service({{"msgType", "getLastStatMsgCode"}, {"LastStatMsgCode", 3}}, true, "Збій"),
       "Збій"},
  };
  for (const Case& c : cases) {
    Rebuild(0);
    emu_->Script("Purchase", emu::Say(c.reply));
    std::string value;
    EXPECT_FALSE(Purchase(125.5, &value)) << c.what;
    // The details stay untouched on every error reply.
    EXPECT_EQ(value, "unchanged") << c.what;
    ASSERT_EQ(errors_.size(), 1u) << c.what;
    // The title carries a trailing space and is compared as it stands.
    EXPECT_EQ(errors_[0].title, "Purchase ") << c.what;
    EXPECT_EQ(errors_[0].mess, c.mess) << c.what;
    // Nothing is sent after an error reply.
    EXPECT_EQ(emu_->Keys().back(), "Purchase") << c.what;
  }
}

// Each service message sets the title of the third progress step: status codes from a number or a
// numeric text, msgType matched ignoring case, a description message shown as its own text, a busy
// terminal shown over 7 steps, and an unknown code shown with an empty title.
TEST_F(PrivatClient, ServiceMessagesShowTheTerminalStatus) {
  struct Case {
    json message;
    int max;
    std::string title;
  } cases[] = {
      {emu::StatusCode(9), 9, "Очікую картку"},
      {emu::StatusCode(15), 9, ""},
      {emu::StatusCode("3"), 9, "Авторизація...."},
      {emu::Service({{"msgType", "GETLASTSTATMSGCODE"}, {"LastStatMsgCode", 8}}), 9,
       "EMV multi aid\u2019s"},
      {emu::Service({{"msgType", "getLastStatMsgDescription"},
                     {"LastStatMsgDescription", "Вставте картку"}}),
       9, "Вставте картку"},
      {emu::Service({{"msgType", "deviceBusy"}}), 7, "Термінал зайнятий чимось..."},
  };
  for (const Case& c : cases) {
    Rebuild(0);
    emu_->Script("Purchase", emu::Say(c.message));
    emu_->Script("getLastStatMsgCode", emu::Say(emu::PurchaseOk()));
    EXPECT_TRUE(Purchase()) << c.message.dump();
    // Ping, identify, then the step this message brought.
    ASSERT_EQ(progress_.size(), 3u) << c.message.dump();
    EXPECT_EQ(progress_[2].idx, 1);
    EXPECT_EQ(progress_[2].max, c.max) << c.message.dump();
    EXPECT_EQ(progress_[2].title, c.title) << c.message.dump();
    EXPECT_EQ(progress_[2].mess, "");
  }
}

// Only a LastResult of 2, as a number or a text, keeps the purchase going to the poll; any other
// value ends it with kUnreadable and no further request.
TEST_F(PrivatClient, LastResultOtherThanTwoEndsThePurchaseWithoutAnotherPoll) {
  struct Case {
    json result;
    bool goes_on;
  } cases[] = {{2, true}, {"2", true}, {0, false}, {"0", false}, {5, false}};
  for (const Case& c : cases) {
    Rebuild(0);
    emu_->Script("Purchase",
                 emu::Say(emu::Service({{"msgType", "getLastResult"}, {"LastResult", c.result}})));
    emu_->Script("getLastStatMsgCode", emu::Say(emu::PurchaseOk()));
    EXPECT_EQ(Purchase(), c.goes_on) << c.result.dump();
    // The terminal sends no purchase reply after its result: the waiter is told to look.
    std::vector<std::pair<std::string, std::string>> got;
    for (const Err& e : errors_) got.emplace_back(e.title, e.mess);
    const std::vector<std::pair<std::string, std::string>> expected =
        c.goes_on ? std::vector<std::pair<std::string, std::string>>{}
                  : std::vector<std::pair<std::string, std::string>>{{"Purchase ", kUnreadable}};
    EXPECT_EQ(got, expected) << c.result.dump();
    EXPECT_EQ(emu_->Keys().back(), c.goes_on ? "getLastStatMsgCode" : "Purchase")
        << c.result.dump();
  }
}

// A terminal that approved just before a stop arrived, or that reports its operation finished,
// still sends its purchase reply: the client reads on for it and never drops a charged card.
TEST_F(PrivatClient, PurchaseReplyIsReadAfterAStopOrAFinishedResult) {
  // What ends the card wait: a stop tapped during the status, or a LastResult of 2 or of 0.
  enum Trigger { kStop, kResult2, kResult0 };
  struct Case {
    const char* what;
    Trigger trigger;
    emu::Turn next;  // what the terminal sends after the stop request or the result
    bool paid;
    std::vector<std::pair<std::string, std::string>> errors;
    int64_t reads_on;  // virtual ms from the trigger to the end; 0: not checked
  } cases[] = {
      {"stop, cancelled-purchase reply",
       kStop,
       emu::Say(emu::PurchaseError(true, "Операцію скасовано")),
       false,
       {},
       0},
      {"stop, a service message and then an approval",
       kStop,
       {{emu::Framed(emu::StatusCode(3))}, {emu::Framed(emu::PurchaseOk()), 40}},
       true,
       {},
       0},
      {"stop, silence", kStop, {}, false, {}, 12000},
      {"stop, connection closed", kStop, {{"", 0, true}}, false, {}, 0},
      {"result 2", kResult2, {}, true, {}, 0},
      {"result 0, approval", kResult0, {{emu::Framed(emu::PurchaseOk()), 40}}, true, {}, 0},
      {"result 0, error reply",
       kResult0,
       {{emu::Framed(emu::PurchaseError(true, "Відмова банку")), 40}},
       false,
       {{"Purchase ", "Відмова банку"}},
       0},
      {"result 0, silence", kResult0, {}, false, {{"Purchase ", kUnreadable}}, 12000},
  };
  for (const Case& c : cases) {
    Rebuild(0);
    // Status 9's title fires the stop; the client sends interrupt, and c.next is the terminal's
    // answer to that interrupt.
    if (c.trigger == kStop) {
      emu_->Script("Purchase", emu::Say(emu::StatusCode(9)));
      emu_->Script("interrupt", c.next);
      on_progress_ = [this](const std::string& title) {
        if (title == "Очікую картку") p_->WhileWork(false);
      };
    } else {
      // The result message and then c.next come within one turn of the purchase, in that order.
      emu::Turn turn = emu::Say(emu::Service(
          {{"msgType", "getLastResult"}, {"LastResult", c.trigger == kResult2 ? 2 : 0}}));
      turn.insert(turn.end(), c.next.begin(), c.next.end());
      emu_->Script("Purchase", turn);
      emu_->Script("getLastStatMsgCode", emu::Say(emu::PurchaseOk()));
    }
    std::string value;
    EXPECT_EQ(Purchase(125.5, &value), c.paid) << c.what;
    EXPECT_EQ(value, c.paid ? kDetails : "unchanged") << c.what;
    std::vector<std::pair<std::string, std::string>> got;
    for (const Err& e : errors_) got.emplace_back(e.title, e.mess);
    EXPECT_EQ(got, c.errors) << c.what;
    // Nothing more is asked of the terminal, and what it sends meanwhile is not shown.
    const char* last = c.trigger == kStop      ? "interrupt"
                       : c.trigger == kResult2 ? "getLastStatMsgCode"
                                               : "Purchase";
    EXPECT_EQ(emu_->Keys().back(), last) << c.what;
    // A stop case shows the status as a third step; a result message adds no step.
    EXPECT_EQ(progress_.size(), c.trigger == kStop ? 3u : 2u) << c.what;
    // With silence, the client reads on for 12000 virtual ms after its last request before giving
    // up.
    if (c.reads_on > 0) {
      EXPECT_EQ(clock_->Now() - FrameOf(last).stamp, c.reads_on) << c.what;
    }
  }
}

// Every reply ends with its NUL: a message the terminal began and dropped is one unreadable
// reply and holds up neither the replies behind it nor a stop.
TEST_F(PrivatClient, MessageBegunAfterAReplyNeverHoldsUpWhatFollows) {
  // Three pieces: a framed status, a framed approval, and the opening of a service message that
  // never gets its end.
  const std::string status = emu::Framed(emu::StatusCode(9));
  const std::string approval = emu::Framed(emu::PurchaseOk());
  const std::string begun = R"({"method":"ServiceMessage","params":{"msgTy)";
  struct Case {
    const char* what;
    emu::Turn turn;
    bool stop;  // pressed while the status is shown
    bool paid;
  } cases[] = {
      {"an approval after the dropped message", {{status + begun}, {"\0\r\n"s + approval, 40}},
       false, true},
      {"a stop after the status", {{status + begun}}, true, false},
      {"the message completed by the next piece",
       {{status + approval.substr(0, 30)}, {approval.substr(30), 40}},
       false,
       true},
  };
  for (const Case& c : cases) {
    Rebuild(0);
    emu_->Script("Purchase", c.turn);
    on_progress_ = [&](const std::string& title) {
      if (c.stop && title == "Очікую картку") p_->WhileWork(false);
    };
    std::string value;
    EXPECT_EQ(Purchase(125.5, &value), c.paid) << c.what;
    EXPECT_EQ(value, c.paid ? kDetails : "unchanged") << c.what;
    EXPECT_TRUE(errors_.empty()) << c.what;
    if (c.stop) {
      // The stop goes at the status's own moment, not after the begun message.
      EXPECT_EQ(emu_->Keys().back(), "interrupt") << c.what;
      // The interrupt goes out at the same virtual ms as the purchase request: the status is
      // handled at once, with no wait on the begun message behind it.
      EXPECT_EQ(FrameOf("interrupt").stamp, FrameOf("Purchase").stamp) << c.what;
    } else {
      EXPECT_EQ(emu_->Keys().back(), "Purchase") << c.what;
      // A single payment line: the approval is handled once.
      EXPECT_EQ(Count(Log(), "Payment utf8uncode "), 1) << c.what;
    }
  }
}

// A service message of an unknown msgType is answered with a poll at the same virtual ms.
TEST_F(PrivatClient, UnlistedMessageTypeIsAnsweredWithAPollAtOnce) {
  emu_->Script("Purchase", emu::Say(emu::Service({{"msgType", "somethingNew"}})));
  emu_->Script("getLastStatMsgCode", emu::Say(emu::PurchaseOk()));
  EXPECT_TRUE(Purchase());
  EXPECT_EQ(emu_->Keys(), (Keys{"PingDevice", "identify", "Purchase", "getLastStatMsgCode"}));
  EXPECT_EQ(FrameOf("getLastStatMsgCode").stamp, FrameOf("Purchase").stamp);
}

TEST_F(PrivatClient, ReplyInThreePiecesIsHandledAsOne) {
  const std::string reply = emu::Framed(emu::PurchaseOk());
  // Cut points at a third and two thirds of the length, e.g. 90 bytes gives pieces 0 to 30, 30 to
  // 60 and 60 to 90, each after the first sent 40 ms later.
  const size_t a = reply.size() / 3, b = 2 * reply.size() / 3;
  emu_->Script("Purchase",
               {{reply.substr(0, a)}, {reply.substr(a, b - a), 40}, {reply.substr(b), 40}});
  std::string value;
  EXPECT_TRUE(Purchase(125.5, &value));
  EXPECT_EQ(value, kDetails);
  // The three pieces are logged as one answer.
  EXPECT_EQ(Count(Log(), "Get Answer 0 "), 1);
  EXPECT_EQ(emu_->Keys().back(), "Purchase");
}

TEST_F(PrivatClient, UnparsableTextWithPurchaseWaitsForTheRest) {
  const std::string reply = emu::Framed(emu::PurchaseOk());
  // The quoted method name is 10 bytes, so the cut falls 2 bytes past its closing quote: the head
  // names Purchase but does not parse.
  const size_t cut = reply.find("\"Purchase\"") + 12;
  const std::string head = reply.substr(0, cut), tail = reply.substr(cut);
  emu_->Script("Purchase", {{head}});
  // The first pass ends at 6 s with the head alone; the rest comes during the longer wait.
  clock_->At(14000, [&] { emu_->SendNow(tail); });
  std::string value;
  EXPECT_TRUE(Purchase(125.5, &value));
  EXPECT_EQ(value, kDetails);
  const std::string log = Log();
  // The head alone is logged as text that could not be parsed.
  EXPECT_NE(log.find("\tCan not parse 0 " + EscapeLogText(head) + "\r\n"), std::string::npos);
  EXPECT_EQ(emu_->Keys().back(), "Purchase");  // no poll while the rest was awaited
}

// Text that neither parses nor names Purchase is dropped after the first silent pass (6 s), and
// the poll follows the next pass, at 12 s.
TEST_F(PrivatClient, UnparsableTextWithoutPurchaseIsDiscarded) {
  emu_->Script("Purchase", {{"garbage {"}});
  emu_->Script("getLastStatMsgCode", emu::Say(emu::PurchaseOk()));
  EXPECT_TRUE(Purchase());
  EXPECT_NE(Log().find("\tCan not parse 0 garbage {\r\n"), std::string::npos);
  EXPECT_EQ(emu_->Keys().back(), "getLastStatMsgCode");
  // Discarded at the end of the first silent pass, polled after the next one.
  EXPECT_EQ(FrameOf("getLastStatMsgCode").stamp - FrameOf("Purchase").stamp, 12000);
}

// A stop during a status report sends interrupt and ends the purchase false with no error
// reported.
TEST_F(PrivatClient, StopDuringAStatusReportSendsTheStopRequest) {
  emu_->Script("Purchase", emu::Say(emu::StatusCode(9)));
  on_progress_ = [this](const std::string& title) {
    if (title == "Очікую картку") p_->WhileWork(false);
  };
  EXPECT_FALSE(Purchase());
  EXPECT_TRUE(errors_.empty());
  EXPECT_EQ(emu_->Keys(), (Keys{"PingDevice", "identify", "Purchase", "interrupt"}));
  EXPECT_EQ(FrameOf("interrupt").raw, Frame(TPrivat::BuildServiceMessage("interrupt")));
  EXPECT_TRUE(EmulatorSeesAllClosed());
}

TEST_F(PrivatClient, SilentTerminalIsStoppableThroughTheIdleCallback) {
  emu_->Script("Purchase", {});
  int passes = 0;
  // Replaces the fixture's 100-pass guard for this test.
  p_->OnIdle([&] {
    // The third pass brings the stop, as a tap queued meanwhile would.
    if (++passes == 3) p_->WhileWork(false);
  });
  EXPECT_FALSE(Purchase());
  // Three passes bring the stop; the read after it goes on answering the page (four 3-second
  // waits).
  EXPECT_EQ(passes, 7);
  EXPECT_TRUE(errors_.empty());
  EXPECT_EQ(emu_->Keys(), (Keys{"PingDevice", "identify", "Purchase", "getLastStatMsgCode",
                                "getLastStatMsgCode", "interrupt"}));
  // Three silent passes of 6000 ms, with the two polls at 6000 and 12000 between them.
  EXPECT_EQ(FrameOf("interrupt").stamp - FrameOf("Purchase").stamp, 18000);
  EXPECT_TRUE(clock_->Pauses().empty());
}

TEST_F(PrivatClient, IdleIsCalledOnEveryPassOfThePurchase) {
  emu_->Script("Purchase", emu::Say(emu::StatusCode(1)));
  // A reply of an unrelated method is passed over with no error, and the loop goes on.
  emu_->Script("getLastStatMsgCode", emu::Say(json{{"method", "Other"}, {"x", 1}}));
  emu_->Script("getLastStatMsgCode", emu::Say(emu::PurchaseOk()));
  int passes = 0;
  p_->OnIdle([&] { ++passes; });
  EXPECT_TRUE(Purchase());
  // Status, silence, the other message, silence; the purchase reply ends the loop.
  EXPECT_EQ(passes, 4);
}

TEST_F(PrivatClient, MessagesArrivingTogetherAreEachHandled) {
  // A service message and the purchase reply in one reading: the reply must not be lost, also
  // not to the poll that an unlisted message type sends at once.
  struct Case {
    json first;
    std::string between;
  } cases[] = {
      {emu::StatusCode(5), "\r\n  "},
      {emu::Service({{"msgType", "somethingNew"}}), ""},
  };
  for (const Case& c : cases) {
    Rebuild(0);
    // Both messages arrive in one piece, with or without whitespace between the frames.
    emu_->Script("Purchase", {{emu::Framed(c.first) + c.between + emu::Framed(emu::PurchaseOk())}});
    std::string value;
    EXPECT_TRUE(Purchase(125.5, &value)) << c.first.dump();
    EXPECT_EQ(value, kDetails) << c.first.dump();
    // Each message is logged as an answer of its own.
    EXPECT_EQ(Count(Log(), "Get Answer 0 "), 2) << c.first.dump();
  }
  EXPECT_EQ(progress_.size(), 2u);  // the unlisted type shows nothing
}

// The approval arrives in the same piece as status 5; the stop tapped on that status's title does
// not discard it.
TEST_F(PrivatClient, StopDoesNotThrowAwayAPurchaseReplyAlreadyReceived) {
  emu_->Script("Purchase", {{emu::Framed(emu::StatusCode(5)) + emu::Framed(emu::PurchaseOk())}});
  on_progress_ = [this](const std::string& title) {
    if (title == "Друк чеку") p_->WhileWork(false);
  };
  std::string value;
  EXPECT_TRUE(Purchase(125.5, &value));
  EXPECT_EQ(value, kDetails);
  EXPECT_EQ(emu_->Keys().back(), "Purchase");  // no stop request after the approval
}

TEST_F(PrivatClient, PaymentDetailsKeepTheTerminalTexts) {
  struct Case {
    const char* what;
    std::string reply;  // framed reply bytes
    std::string issuer;
  } cases[] = {
      {"Cyrillic issuer in UTF-8", emu::Framed(emu::PurchaseOk("ПриватБанк")), "ПриватБанк"},
      {"escaped letters",
       [] {
         std::string r = emu::Framed(emu::PurchaseOk("@@"));
         // The placeholder is swapped in the framed bytes, so the frame carries exactly this text
         // as the terminal would send it.
         r.replace(r.find("@@"), 2, "\\u041f\\u0411");
         return r;
       }(),
       "ПБ"},
      {"invalid bytes",
       [] {
         std::string r = emu::Framed(emu::PurchaseOk("@@"));
         r.replace(r.find("@@"), 2, "Visa\xFF");
         return r;
       }(),
       "Visa\uFFFD"},
  };
  for (const Case& c : cases) {
    Rebuild(0);
    emu_->Script("Purchase", {{c.reply}});
    std::string value;
    ASSERT_TRUE(Purchase(125.5, &value)) << c.what;
    EXPECT_NE(value.find("| IssuerName " + c.issuer + "| MerchantID"), std::string::npos)
        << c.what << ": " << value;
    // The log's payment line matches the returned details.
    EXPECT_NE(Log().find("Payment utf8uncode " + value), std::string::npos) << c.what;
  }
}

// An approval with missing or odd details still counts as a payment: each missing or non-text
// field shows as its name and a space, a numeric rrn as its digits, and the reply is logged as
// incomplete.
TEST_F(PrivatClient, ApprovedPurchaseWithMissingDetailsIsStillAPayment) {
  struct Case {
    const char* what;
    json reply;
    std::string value;
  } cases[] = {
      {"no params",
       [] {
         json j = emu::PurchaseOk();
         j.erase("params");
         return j;
       }(),
       "RRN | AID | TID | PAN | IssuerName | MerchantID | TerminalID "},
      {"issuer of the wrong kind and a numeric rrn",
       [] {
         json j = emu::PurchaseOk();
         j["params"]["issuerName"] = json::object();
         j["params"]["rrn"] = 312345678901;
         return j;
       }(),
       "RRN 312345678901| AID A1B2C3| TID 000123| PAN 4444********1111| IssuerName | "
       "MerchantID M0042| TerminalID T7788"},
  };
  for (const Case& c : cases) {
    Rebuild(0);
    emu_->Script("Purchase", emu::Say(c.reply));
    std::string value;
    EXPECT_TRUE(Purchase(125.5, &value)) << c.what;
    EXPECT_EQ(value, c.value) << c.what;
    EXPECT_TRUE(errors_.empty()) << c.what;
    EXPECT_NE(Log().find("\tPayment details incomplete " + EscapeLogText(emu::Framed(c.reply))),
              std::string::npos)
        << c.what;
  }
}

// Purchase replies with errorDescription missing or error as a text end without a stop; a reply
// the client cannot even place (no method, bad status code or result, no msgType, wrong params,
// not an object) also sends interrupt, since the terminal may still be busy.
TEST_F(PrivatClient, UnusableRepliesEndWithoutSuccess) {
  struct Case {
    const char* what;
    json reply;
    bool stop_sent;  // the terminal may still be working and is asked to stop
  } cases[] = {
      {"purchase reply without errorDescription",
       [] {
         json j = emu::PurchaseOk();
         j.erase("errorDescription");
         return j;
       }(),
       false},
      {"purchase reply with error as text",
       [] {
         json j = emu::PurchaseOk();
         j["error"] = "false";
         return j;
       }(),
       false},
      {"reply without method", json{{"Method", "Purchase"}, {"error", false}}, true},
      {"null method", json{{"method", nullptr}}, true},
      {"status code that is no integer", emu::StatusCode("abc"), true},
      {"status code out of range", emu::StatusCode(1e10), true},
      {"null last result", emu::Service({{"msgType", "getLastResult"}, {"LastResult", nullptr}}),
       true},
      {"service message without msgType", emu::Service(json::object()), true},
      {"service message with params of the wrong kind", emu::Service(json::array()), true},
      {"a bare array", json::array({1, 2}), true},
  };
  for (const Case& c : cases) {
    Rebuild(0);
    emu_->Script("Purchase", emu::Say(c.reply));
    std::string value;
    EXPECT_FALSE(Purchase(125.5, &value)) << c.what;
    EXPECT_EQ(value, "unchanged") << c.what;
    ASSERT_EQ(errors_.size(), 1u) << c.what;
    EXPECT_EQ(errors_[0].title, "Purchase ") << c.what;
    EXPECT_EQ(errors_[0].mess, kUnreadable) << c.what;
    EXPECT_EQ(emu_->Keys().back(), c.stop_sent ? "interrupt" : "Purchase") << c.what;
  }
}

// An identify reply with no params ends a Z report with kUnreadable under "Z-Report"; nothing
// follows identify.
TEST_F(PrivatClient, UnusableHandshakeReplyEndsTheOperation) {
  emu_->Script("identify", emu::Say(json{{"method", "ServiceMessage"}, {"error", false}}));
  EXPECT_FALSE(p_->_PosZReport(1, 1));
  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_EQ(errors_[0].title, "Z-Report");
  EXPECT_EQ(errors_[0].mess, kUnreadable);
  EXPECT_EQ(emu_->Keys(), (Keys{"PingDevice", "identify"}));
}

// A close before, inside or after a message ends the purchase with kUnreadable.
TEST_F(PrivatClient, TerminalDroppingTheConnectionEndsThePurchase) {
  const std::string reply = emu::Framed(emu::PurchaseOk());
  const std::string head = reply.substr(0, reply.find("\"Purchase\"") + 12);
  struct Case {
    const char* what;
    emu::Turn turn;
  } cases[] = {
      {"silent close", {{"", 0, true}}},
      {"close inside the purchase reply", {{head, 0, true}}},
      {"close after a status", {{emu::Framed(emu::StatusCode(9)), 0, true}}},
  };
  for (const Case& c : cases) {
    Rebuild(0);
    emu_->Script("Purchase", c.turn);
    EXPECT_FALSE(Purchase()) << c.what;
    ASSERT_EQ(errors_.size(), 1u) << c.what;
    EXPECT_EQ(errors_[0].title, "Purchase ");
    EXPECT_EQ(errors_[0].mess, kUnreadable);
  }
}

// Each report waits for its own limit before "Timeout"; both give-up times are whole multiples of
// the 3-second pass, 1001 passes for the X report and 34 for the Z report.
TEST_F(PrivatClient, ReportsWaitTheirOwnLimits) {
  struct Case {
    bool x;
    const char* key;
    int64_t gives_up_after;  // whole-second test at the start of each 3-second pass
  } cases[] = {{true, "Audit", 3003000}, {false, "Verify", 102000}};
  for (const Case& c : cases) {
    Rebuild(0);
    emu_->Script(c.key, {});
    EXPECT_FALSE(c.x ? p_->_PosXReport(1, 5) : p_->_PosZReport(1, 5)) << c.key;
    ASSERT_EQ(errors_.size(), 1u) << c.key;
    EXPECT_EQ(errors_[0].title, "Timeout");
    EXPECT_EQ(errors_[0].mess, kNoAnswer);
    EXPECT_EQ(errors_[0].at - FrameOf(c.key).stamp, c.gives_up_after) << c.key;
    // A report request carries only the merchant, as a string.
    EXPECT_EQ(FrameOf(c.key).raw,
              Frame(Lines({"{", "  \"method\":\""s + c.key + "\",", R"(  "step":0,)",
                           R"(  "params":{)", R"(    "merchantId":"5")", "  }", "}"})));
  }
}

// The method matches ignoring case, an X report logs the receipt whatever method the reply names,
// a reply of another method fails without an error, and a description alone makes a Z report fail.
TEST_F(PrivatClient, ReportRepliesGiveTheResult) {
  auto reply = [](const char* method, bool error, const char* descr) {
    return json{{"method", method},
                {"step", 0},
                {"params", {{"receipt", "X-ЗВІТ\nРазом 100.00"}}},
                {"error", error},
                {"errorDescription", descr}};
  };
  struct Case {
    bool x;
    const char* key;
    json reply;
    bool result;
    std::vector<std::pair<std::string, std::string>> errors;
    bool receipt_logged;
  } cases[] = {
      {true, "Audit", reply("Audit", false, ""), true, {}, true},
      {true, "Audit", reply("audit", false, ""), true, {}, true},
      {true,
       "Audit",
       reply("Audit", true, "Зміну не відкрито"),
       false,
       {{"X-Report", "Зміну не відкрито"}},
       true},
      {true, "Audit", reply("Verify", false, ""), false, {}, true},
      {false, "Verify", reply("Verify", false, ""), true, {}, false},
      {false, "Verify", reply("Verify", false, "Помилка"), false, {{"Z-Report", "Помилка"}}, false},
  };
  for (const Case& c : cases) {
    Rebuild(0);
    emu_->Script(c.key, emu::Say(c.reply));
    EXPECT_EQ(c.x ? p_->_PosXReport(1, 1) : p_->_PosZReport(1, 1), c.result) << c.reply.dump();
    std::vector<std::pair<std::string, std::string>> got;
    for (const Err& e : errors_) got.emplace_back(e.title, e.mess);
    EXPECT_EQ(got, c.errors) << c.reply.dump();
    // The receipt's newline shows in the log as the escaped \n.
    EXPECT_EQ(Log().find("\tReport utf8uncode X-ЗВІТ\\nРазом 100.00\r\n") != std::string::npos,
              c.receipt_logged)
        << c.reply.dump();
  }
}

// A purchase started from inside the progress callback of one already running is refused at once;
// the outer purchase still completes.
TEST_F(PrivatClient, SecondOperationDuringAPaymentIsRefused) {
  emu_->Script("Purchase", emu::Say(emu::StatusCode(9)));
  emu_->Script("getLastStatMsgCode", emu::Say(emu::PurchaseOk()));
  bool nested = true;
  on_progress_ = [&](const std::string& title) {
    if (title == "Очікую картку") {
      std::string v;
      nested = p_->_PosPurchas(1, 1, 0, 5, v);
    }
  };
  std::string value;
  EXPECT_TRUE(Purchase(125.5, &value));
  EXPECT_EQ(value, kDetails);
  EXPECT_FALSE(nested);
  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_EQ(errors_[0].title, "Purchase ");
  EXPECT_EQ(errors_[0].mess, "Попередня операція з терміналом ще не завершена");
  // The refused purchase opened no connection of its own: three, as for one purchase.
  EXPECT_EQ(emu_->Connections(), 3);
}

// The log's folder does not exist, so writing the log fails; the payment still succeeds with no
// error reported.
TEST_F(PrivatClient, LogFailureDoesNotEndThePayment) {
  SetExeFileNameForTesting(dir_ + "/no-such-folder/servanto");
  emu_->Script("Purchase", emu::Say(emu::PurchaseOk()));
  std::string value;
  EXPECT_TRUE(Purchase(125.5, &value));
  EXPECT_EQ(value, kDetails);
  EXPECT_TRUE(errors_.empty());
}

// An exception from a callback leaves _PosPurchas as it is, yet the connection is closed and the
// client takes the next purchase.
TEST_F(PrivatClient, CallbackErrorClosesTheConnectionAndFreesTheClient) {
  emu_->Script("Purchase", emu::Say(emu::StatusCode(9)));
  on_progress_ = [](const std::string& title) {
    if (title == "Очікую картку") throw std::runtime_error("session ended");
  };
  EXPECT_THROW(Purchase(), std::runtime_error);
  EXPECT_TRUE(EmulatorSeesAllClosed());

  // Cleared so the second purchase runs without the throwing hook.
  on_progress_ = nullptr;
  // A new turn for the next Purchase request on the same emulator.
  emu_->Script("Purchase", emu::Say(emu::PurchaseOk()));
  EXPECT_TRUE(Purchase());
}

}  // namespace
