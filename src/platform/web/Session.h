#pragma once
// One browser session: its worker thread, its event queue (filled by the I/O threads), the
// numbered operations waiting for the browser's long-poll, its forms and message boxes.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <thread>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/rtl/DateTime.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/SteadyClock.h"
#include "platform/web/ClientInfo.h"
#include "platform/web/Component.h"
#include "platform/web/HttpServer.h"

namespace web {

class WebApplication;
class Responder;
class IdleConnection;
struct HttpRequest;
struct HttpResponse;

// Base of the per-session data module; the session owns it on its worker thread. It is the
// session's module from the start of its construction, so code run by its constructor can
// reach it through the accessor.
class SessionModule {
 public:
  SessionModule();
  virtual ~SessionModule() = default;

  // Around each event the user sent (not those run inside a handler's Synchronize): before
  // its values and handlers, and after them. The module may prepare what the handlers use
  // (a connection to make again) and say what went wrong unseen.
  virtual void BeforeEvent() {}
  virtual void AfterEvent() {}
  // The text an error box shows for an error a handler raised.
  virtual std::string ErrorText(const std::exception& e) { return e.what(); }
};

// Thrown out of every wait for the user when the session ends. It is not a std::exception, so
// handlers that catch errors do not stop it; once the session ends every later wait throws it
// again and no further event runs.
struct SessionEnded {};

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum TMsgDlgBtn : unsigned { mbYes = 1, mbNo = 2, mbOK = 4, mbCancel = 8 };
using TMsgDlgButtons = unsigned;

// PageClosed: the page told the server it is discarded (a reload, the tab closed, another
// address); nobody will read the end. Evicted: ended to make room for a new page (it was not
// established). SignedInElsewhere: its user signed in on more pages than the limit allows, and
// it was the one idle longest.
enum class EndReason {
  None,
  Timeout,
  Terminate,
  Restart,
  Shadow,
  ServerStop,
  PageClosed,
  Evicted,
  SignedInElsewhere
};

struct ClientEvent {
  long long seq = 0;
  // How many operations the page had applied when it made the event; unknown: all of them.
  long long ops = std::numeric_limits<long long>::max();
  std::string id, type;
  json args = json::object();
  json vals = json::object();
  size_t bytes = 0;  // the memory it holds until it has run
};

class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(WebApplication& app, std::string id, const HttpRequest& first);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // The session whose worker is the calling thread, or nullptr.
  static Session* Current();

  const std::string& Id() const { return id_; }
  WebApplication& App() const { return app_; }

  // --- the browser (fixed at creation)
  // Cookie of the first request, name matched without regard to ASCII letter case.
  std::string Cookie(const std::string& name) const;
  bool HasCookie(const std::string& name) const;
  TUniPlatforms Platforms() const { return platforms_; }
  BrowserKind Browser() const { return browser_; }
  const std::string& RemoteAddress() const { return remoteAddress_; }
  // X-Forwarded-For of the first request (its lines joined by ", "); only worth anything when
  // RemoteAddress is a proxy the settings trust.
  const std::string& ForwardedFor() const { return forwardedFor_; }
  // The client's address in its one spelling (ClientAddressOf with the application's
  // TrustedProxy): what the per-address limits count by.
  const std::string& ClientAddress() const { return clientAddress_; }
  const std::string& UserAgent() const { return userAgent_; }
  int ScreenWidth() const { return screenW_; }
  int ScreenHeight() const { return screenH_; }

  // --- set by the session module while it is created; they shape the page
  // One of "neptune", "triton", "ios", "material"; anything else gives "neptune".
  void SetTouchTheme(const std::string& theme);
  const std::string& TouchTheme() const { return theme_; }
  void SetBigControls(bool big) { big_ = big; }
  bool BigControls() const { return big_; }
  // The text the page shows until its first form; set it after the theme and size. Once it is
  // set, a page whose module takes longer than `ShellWait` to make (a slow database) gets its
  // shell showing it, and the first form by poll.
  void SetLoadingMessage(const std::string& text);
  const std::string& LoadingMessage() const { return loadingMessage_; }
  rtl::FormatSettings& FormatSettings() { return formats_; }
  // The captions of the message boxes' and prompts' buttons, by modal result (mrOk, mrCancel,
  // mrYes, mrNo), in the session's language; a button without one shows the page's own.
  void SetButtonCaptions(std::unordered_map<int, std::string> captions) {
    buttonCaptions_ = std::move(captions);
  }
  SessionModule* Module() const { return moduleRaw_; }

  // --- worker-side services for screen code
  template <class F>
  F& FormOf();
  // Writes a cookie (path "/" unless given); it reaches the browser before a restart.
  void SetCookie(const std::string& name, const std::string& value, const rtl::DateTime& expires,
                 const std::string& path = "/");
  // Message boxes: without a callback they wait for the answer; with one they return at once
  // and the callback runs as an event when the user answers. Boxes stack.
  int MessageDlg(const std::string& text, TMsgDlgType kind, TMsgDlgButtons buttons);
  void MessageDlg(const std::string& text, TMsgDlgType kind, TMsgDlgButtons buttons,
                  std::function<void(int)> callback);
  void ShowMessage(const std::string& text);
  void ShowMessage(const std::string& text, std::function<void(int)> callback);
  // Waits for the answer; `value` holds the default and receives the text typed, at most
  // `maxLength` characters when that is above 0.
  int Prompt(const std::string& text, std::string& value, bool multiline,
             TMsgDlgType kind = mtConfirmation, TMsgDlgButtons buttons = mbOK | mbCancel,
             int maxLength = 0);
  // Closes the forms shown in front of `f`, the frontmost first (each as its own close does;
  // a modal one ends its wait with mrCancel).
  void CloseFormsAbove(TUnimForm& f);
  // Sends every pending change now, then runs the events queued meanwhile, nested.
  void Synchronize();
  // The browser reloads and a new session starts; this one ends.
  void Restart();
  // Ends the session; the browser shows the message (the server's "session ended" text when
  // empty).
  void Terminate(const std::string& message = "");
  // Calls a page function; a component in `args` is passed as {"ref": id}.
  void CallClient(const std::string& function, json args = json::array());
  static json Ref(const Component* c) { return json{{"ref", c->Id()}}; }
  // True once the session is ending: waits throw SessionEnded, Synchronize runs no event.
  bool Ending() const;
  // The session is worth keeping (the module calls it once its user is known, at sign-in): it
  // is never ended to make room for a new page. Until then the session is cheap to end: at the
  // session limit, and past the limit of such sessions per client address, the one whose page
  // has gone longest without a key or tap ends first. `user` names who signed in (the layer
  // only compares it): past the limit of one user's sessions, the one idle longest ends.
  void MarkEstablished(const std::string& user = {});
  bool Established() const;
  // While one lives the worker waits for something other than the user (a sign-in's turn): the
  // session's time-out runs as it does while it waits for the user, counted from the page's
  // last event, and an end (time-out, end beacon, eviction) shows in Ending(), which the wait
  // is to watch.
  class OutsideWait {
   public:
    explicit OutsideWait(Session& s);
    ~OutsideWait();
    OutsideWait(const OutsideWait&) = delete;
    OutsideWait& operator=(const OutsideWait&) = delete;

   private:
    Session& s_;
  };

  // --- used by the application on I/O threads
  // Queues events (a body {"ev":[...]}) that came on `from`; returns the HTTP answer. `late`
  // gets how long the answer is to wait: a page past the rate of events it may keep up is
  // answered once it is back within it (0: at once).
  HttpResponse AcceptEvents(const std::string& body, std::weak_ptr<IdleConnection> from = {},
                            std::chrono::milliseconds* late = nullptr);
  // AcceptEvents, answered through `r` at once or when its wait is over.
  void Events(const std::string& body, std::shared_ptr<Responder> r);
  void Poll(long long ack, std::shared_ptr<Responder> responder);
  // Answers the page request once the session module exists.
  void SetPageResponder(std::shared_ptr<Responder> r);
  // `why` says in the end's log line what made the layer end it.
  void RequestEnd(EndReason reason, const std::string& why = {});
  // Ends the session when it timed out or its page never called back; answers a poll held
  // for PollHold.
  void Housekeep(std::chrono::steady_clock::time_point now);
  // The worker is done and the page has its last operations (or stopped asking for them).
  bool Finished() const;
  // What the session limits weigh: a worker still running (also while it ends), a page that
  // never called back, since when, the page's last key or tap (none: the epoch) and the user.
  struct Standing {
    bool running = false, calledBack = false, ending = false, established = false;
    std::chrono::steady_clock::time_point created, lastUserEvent;
    std::string user;
  };
  Standing GetStanding() const;
  void Join();
  void Start();

 private:
  friend class Component;
  friend class TUnimForm;

  // worker
  void Run();
  void MainLoop();
  void RunUntil(const std::function<bool()>& done);
  bool WaitEvent(ClientEvent& e);
  // One wait of the idle worker, on its wake-up descriptor and the page's event connection.
  void WaitOnPage(std::unique_lock<std::mutex>& lk);
  // The loop of the event connection `asked` for lent it (or could not: nullptr).
  void Lent(std::shared_ptr<IdleConnection> c, const std::weak_ptr<IdleConnection>& asked);
  // Wakes the worker's wait after a change made under mu_.
  void Wake();
  void Dispatch(ClientEvent& e);
  void DispatchEvent(ClientEvent& e);
  // Whether dispatching `e` may run a handler or write into data: only then is the module's
  // BeforeEvent run (a page sending events that do nothing costs it no database request).
  bool Acts(const ClientEvent& e) const;
  // False when the handler failed (its error is shown).
  bool RunHandler(const std::function<void()>& f);
  // Sends the changes since the last flush; `idle`: the worker has nothing more to run now.
  void Flush(bool idle = false);
  void Push(json op);
  // Returns the number of the first operation queued.
  long long PushMany(std::vector<std::string>& ops);
  void Teardown();
  void AdoptForm(std::unique_ptr<TUnimForm> f, std::type_index t);
  void Created(TUnimForm& f);
  void ShowForm(TUnimForm& f, bool modal);
  void HideForm(TUnimForm& f);
  bool BelowTopModal(const TUnimForm& f) const;
  // Applies the values an event carries; false when a field refused one.
  bool ApplyValues(json& vals, long long ops);
  // Keeps typing for a form behind a modal one (see held_); true when `e` is kept.
  bool Hold(ClientEvent& e);
  // A control of a form behind the topmost modal one.
  bool Behind(const std::string& id) const;
  // Moves the values of `vals` whose control is behind a modal form (`behind`), or is not,
  // out into the object returned.
  json TakeValues(json& vals, bool behind) const;
  // Moves the values `e` carries for forms behind a modal one into held_.
  void KeepValuesBehind(ClientEvent& e);
  // Puts `e` at the end of held_.
  void Keep(ClientEvent e);
  // Runs the kept typing whose form is no longer behind a modal one, in order.
  void RunHeld();
  // The fewest operations an event still to run says the page had.
  long long OpsSeenByAll() const;
  int OpenBox(const std::string& text, TMsgDlgType kind, TMsgDlgButtons buttons, bool prompt,
              const std::string& value, bool multiline, std::function<void(int)> cb,
              std::string* textOut, int maxLength = 0);
  void RespondPage();
  void SendShell(std::string html);
  // The operations a poll answer carries: from the oldest, up to the answer's size limit.
  std::string OpsAnswerLocked() const;
  std::string OpsArrayLocked() const;
  std::string NewId(char prefix);

  // component bookkeeping (worker)
  void Register(Component* c);
  void Unregister(Component* c);
  void MarkDirty(Component* c);

  WebApplication& app_;
  const std::string id_;
  std::vector<std::pair<std::string, std::string>> cookies_;
  TUniPlatforms platforms_;
  BrowserKind browser_;
  std::string remoteAddress_, forwardedFor_, userAgent_, clientAddress_;
  std::string theme_ = "neptune";
  bool big_ = false;
  std::string loadingMessage_;
  std::unordered_map<int, std::string> buttonCaptions_;
  rtl::FormatSettings formats_;
  int screenW_ = 0, screenH_ = 0;

  // shared with the I/O threads, under mu_
  mutable std::mutex mu_;
  std::condition_variable cv_;  // the worker's wait when it has no wake-up descriptor
  int wakeFd_ = -1;             // an eventfd the idle worker polls beside the page's connection
  std::atomic<bool> polling_{false};  // the worker is in that poll
  // The connection the page last sent events on; while the worker waits for the user, its loop
  // lends it to the worker, so a tap wakes the worker alone.
  std::weak_ptr<IdleConnection> eventConn_;
  std::shared_ptr<IdleConnection> lent_;
  bool lending_ = false;  // asked for, not lent yet
  std::deque<ClientEvent> events_;
  long long maxEventSeq_ = 0;
  // Events not yet run: those queued and those kept behind a modal form (held_), their count
  // and their bytes, bounded together.
  size_t waitingEvents_ = 0, waitingBytes_ = 0;
  std::chrono::steady_clock::time_point lastUserEvent_{};
  // The events the page may still send at once (refilled at MaxEventRate, up to EventBurst) and
  // the answers that wait for the page to be back within the rate (rtl::SteadyNow).
  double eventTokens_ = 0;
  rtl::SteadyTime tokensAt_{};
  struct LateAnswer {
    std::shared_ptr<Responder> responder;
    HttpResponse response;
    rtl::SteadyTime due;
  };
  std::vector<LateAnswer> lateAnswers_;
  std::string user_;
  std::string endWhy_;
  struct Op {
    long long n;
    std::string text;
  };
  std::deque<Op> ops_;
  size_t opsBytes_ = 0;   // of ops_
  bool dropOps_ = false;  // the page stopped taking them: the session ends without them
  long long nextOpSeq_ = 1;
  std::shared_ptr<Responder> poll_;
  std::chrono::steady_clock::time_point pollSince_;
  std::shared_ptr<Responder> page_;
  bool pageSent_ = false;   // the shell is decided: sent, or kept for the page's request
  bool pageReady_ = false;
  std::string pageHtml_;
  std::string earlyPage_;   // the shell without a form, once the module has set its look
  std::chrono::steady_clock::time_point lookSetAt_;
  std::chrono::steady_clock::time_point created_, lastActivity_, endedAt_;
  std::string endMessage_;
  bool sawRequest_ = false;
  bool waitingForUser_ = false;  // the worker waits for an event (idle or a dialog)
  int waitingOutside_ = 0;       // OutsideWait scopes alive
  bool established_ = false;
  EndReason endReason_ = EndReason::None;
  bool finished_ = false;
  std::atomic<long long> nextComponent_{1};
  std::atomic<long long> nextBox_{1};

  // worker only
  std::thread worker_;
  std::unique_ptr<SessionModule> module_;
  SessionModule* moduleRaw_ = nullptr;
  friend class SessionModule;
  std::vector<std::unique_ptr<TUnimForm>> forms_;
  std::unordered_map<std::type_index, TUnimForm*> formsByType_;
  std::unordered_map<std::string, Component*> components_;
  std::vector<Component*> dirty_;
  std::vector<Component*> synced_;
  std::vector<std::string> dels_;
  std::vector<std::string> dataOps_;
  std::vector<std::string> actions_;
  std::vector<TUnimForm*> zorder_;
  struct Box {
    bool answered = false;
    int result = 0;
    std::string text;
    std::function<void(int)> callback;
    unsigned allowed = 0;  // bit per modal result the box offers
    int maxLength = 0;     // characters of a prompt's answer; 0: no limit
  };
  std::unordered_map<std::string, Box> boxes_;
  std::string lastSyncFailure_;
  // Keys typed into a form behind a modal one (a scanner's next codes while the editor the
  // first one opened is in front): run once the modal form is gone, not dropped.
  std::deque<ClientEvent> held_;
  long long lastDispatched_ = 0;
  int syncing_ = 0;  // Synchronize calls running
  // The most operations a dispatched event said the page had: no later event has fewer.
  long long lastEventOps_ = 0;
  long long lastIdle_ = -1;
  int depth_ = 0;
};

// The calling worker's session; throws std::logic_error outside a session thread.
Session& UniSession();

// The calling session's module as its concrete class (the accessor `UniMainModule` of the
// session unit is this with its class).
template <class M>
M& SessionModuleOf() {
  SessionModule* m = UniSession().Module();
  if (!m) throw std::logic_error("the session has no session module");
  return dynamic_cast<M&>(*m);
}

template <class F>
F& Session::FormOf() {
  auto it = formsByType_.find(typeid(F));
  if (it != formsByType_.end()) return static_cast<F&>(*it->second);
  auto form = std::make_unique<F>();
  F& ref = *form;
  AdoptForm(std::move(form), typeid(F));
  Created(ref);
  return ref;
}

// The calling session's single instance of form class F, created (OnCreate) on first use.
template <class F>
F& FormOf() {
  return UniSession().FormOf<F>();
}

}  // namespace web
