#pragma once
// Client of the PrivatBank card terminals: JSON requests over TCP, one connection per step,
// progress and errors through callbacks. Knows nothing of the UI.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace net {
class TcpClient;
}

using TError =
    std::function<void(const std::string& ErrTitle, const std::string& ErrMess, bool ErrShow)>;
using TProgress =
    std::function<void(int Idx, int Max, const std::string& Title, const std::string& Mess)>;
// Called on every pass of the purchase loop, so that a stop can reach a payment whose
// terminal sends nothing that would be reported.
using TIdle = std::function<void()>;

// Where the client's waits take their time from. The default is the real clock; tests put
// in one that runs faster than the wall.
class TPrivatClock {
 public:
  virtual ~TPrivatClock() = default;
  // A monotonic reading in milliseconds.
  virtual int64_t NowMs();
  virtual void Pause(int ms);
  // Waits up to ms for bytes on the client; true when some are there to read.
  virtual bool WaitData(net::TcpClient& client, int ms);
};

// Fills Text with Ch on the left (right) up to Length characters; a Length not above the
// text's length gives the text unchanged.
std::string PadLeftChar(char Ch, const std::string& Text, size_t Length);
std::string PadRightChar(char Ch, const std::string& Text, size_t Length);

// True when more than Limit whole seconds lie between StartMs and NowMs.
bool TimeoutExpired(int64_t Limit, int64_t NowMs, int64_t StartMs);

// A JSON string literal with the escapes the terminal's requests use.
std::string JsonQuote(std::string_view s);

// Reads the first JSON value of gathered reply bytes: bytes below 33 before it are skipped,
// invalid UTF-8 becomes U+FFFD, whatever follows the value is not looked at. False while the
// value is incomplete or malformed. End receives the offset just past the value.
bool ParseAnswer(std::string_view raw, nlohmann::json& value, size_t* End = nullptr);

class TPrivat {
 public:
  TPrivat();
  ~TPrivat();
  TPrivat(const TPrivat&) = delete;
  TPrivat& operator=(const TPrivat&) = delete;

  // Card payment of aamount on terminal anum (1 or 2). True only when the terminal's purchase
  // reply came without an error; aValue then holds the payment details text.
  bool _PosPurchas(int anum, int amarchant, double adiscount, double aamount, std::string& aValue);
  // X report (Audit) and Z report (Verify); True when the terminal's reply has no error.
  bool _PosXReport(int anum, int amarchatnt);
  bool _PosZReport(int anum, int amarchatnt);

  // One dated line in the program's log; a failure to write it is silent.
  void Savelog(const std::string& AMess);

  // Properties.
  const TError& OnError() const { return FError; }
  void OnError(TError v) { FError = std::move(v); }
  const TProgress& OnProgress() const { return FProgress; }
  void OnProgress(TProgress v) { FProgress = std::move(v); }
  const TIdle& OnIdle() const { return FIdle; }
  void OnIdle(TIdle v) { FIdle = std::move(v); }
  const std::string& tcpip1() const { return Ftcpip1; }
  void tcpip1(std::string v) { Ftcpip1 = std::move(v); }
  int ipport1() const { return Fipport1; }
  void ipport1(int v) { Fipport1 = v; }
  int merchant1() const { return Fmerchant1; }
  void merchant1(int v) { Fmerchant1 = v; }
  const std::string& tcpip2() const { return Ftcpip2; }
  void tcpip2(std::string v) { Ftcpip2 = std::move(v); }
  int ipport2() const { return Fipport2; }
  void ipport2(int v) { Fipport2 = v; }
  int merchant2() const { return Fmerchant2; }
  void merchant2(int v) { Fmerchant2 = v; }
  bool WhileWork() const { return FWhileWork; }
  void WhileWork(bool v) { FWhileWork = v; }

  void SetClock(std::shared_ptr<TPrivatClock> clock);

  // Reply gathering and message rules, used by the operations.
  void ClearAnswer();
  // Keeps a piece as received; one made only of bytes below 33 is dropped while no reply has
  // begun.
  void AddAnswer(const std::string& Piece);
  // The reply text as UTF-8 (invalid sequences as U+FFFD).
  std::string GetAnswer() const;
  bool AnswerComplete() const;
  static bool IsError(bool ErrFlag, const std::string& Descr);
  static std::string StatusText(int Code);
  static std::string StatusText(const std::string& Code);
  static std::string BuildServiceMessage(const std::string& Name);

  // Raw bytes of the reply being gathered: the first non-blank piece, then the later ones.
  std::string _PosAnswer1;
  std::string _PosAnswer2;
  std::string PosModel;
  std::string PosVendor;

 private:
  using TClient = net::TcpClient;
  using TParam = std::variant<int, std::string>;
  class TOperation;
  class THeldClient;

  std::optional<TParam> GetParam(int N, const std::string& Name) const;
  std::unique_ptr<TClient> CreateClient(int N, bool Configure);
  bool Connect(TClient& Client);
  void Disconnect(TClient& Client);
  void Reconnect(TClient& Client);
  void FreeClient(std::unique_ptr<TClient>& Client);
  bool SendMessage(TClient& Client, const std::string& Text);
  bool WaitAnswer(TClient& Client, int Limit, bool ShowError);
  bool Handshake(TClient& Client);
  void ClientConnected() {}
  void ClientDisconnected() { ClearAnswer(); }
  void DoError(const std::string& ErrTitle, const std::string& ErrMess, bool ErrShow);
  void DoProgress(int Idx, int Max, const std::string& Title, const std::string& Mess);
  void DoIdle();

  std::string RawAnswer() const { return _PosAnswer1 + _PosAnswer2; }
  // What the reply text holds at its start: nothing, the beginning of a reply, a whole reply,
  // or text up to a NUL that cannot be read.
  enum class THeld { Nothing, Partial, Reply, Unreadable };
  THeld NextReply(nlohmann::json& Value, size_t& End) const;
  bool ReplyHeld() const;
  void WaitReply(TClient& Client, int Limit);
  void TakeAnswer(size_t End);
  void DropUnreadable(size_t End);
  bool SendKeepingAnswer(TClient& Client, const std::string& Text);
  std::string PaymentDetails(const nlohmann::json& Reply, const std::string& Text);
  bool Stop(TClient& Client, std::string& aValue);
  bool ReadOn(TClient& Client, std::string& aValue, bool Stopped);
  bool PurchaseLoop(TClient& Client, std::string& aValue);
  bool RunReport(int anum, int amarchant, const char* Method, int Limit, const char* Title,
                 bool LogReceipt);

  int Fipport1 = 0;
  std::string Ftcpip1;
  int Fmerchant1 = 0;
  int Fipport2 = 0;
  std::string Ftcpip2;
  int Fmerchant2 = 0;
  // The stop button may be wired from another thread than the payment's.
  std::atomic<bool> FWhileWork{false};
  TError FError;
  TProgress FProgress;
  TIdle FIdle;

  std::shared_ptr<TPrivatClock> FClock;
  bool FBusy = false;
};
