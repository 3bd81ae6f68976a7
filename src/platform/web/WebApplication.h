#pragma once
// The web application: registered classes, server settings and texts, the HTTP routes, the
// sessions and their housekeeping.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/web/ClientFiles.h"
#include "platform/web/HttpServer.h"
#include "platform/web/Session.h"

namespace web {

struct TServerMessages {
  std::string UnavailableErrMsg = "Server not available";
  std::string TerminateMessage = "Session terminated";
  std::string InvalidSessionMessage = "Session expired";
  std::string LoadingMessage = "Loading...";
};

struct TConnectionFailureRecovery {
  std::string ErrorMessage = "Connection Error";
  std::string RetryMessage = "Retrying...";
};

// Classes registered by the units at start-up, before the application exists.
struct ClassRegistry {
  std::function<std::unique_ptr<SessionModule>(Session&)> sessionModule;
  std::function<TUnimForm&(Session&)> loginForm, mainForm;
};
ClassRegistry& RegisteredClasses();
// `F` is created on each session's worker with the session; it is destroyed last.
template <class M>
void RegisterSessionModuleClass() {
  RegisteredClasses().sessionModule = [](Session& s) -> std::unique_ptr<SessionModule> {
    return std::make_unique<M>(s);
  };
}
template <class F>
void RegisterLoginFormClass() {
  RegisteredClasses().loginForm = [](Session& s) -> TUnimForm& { return s.FormOf<F>(); };
}
template <class F>
void RegisterMainFormClass() {
  RegisteredClasses().mainForm = [](Session& s) -> TUnimForm& { return s.FormOf<F>(); };
}

class WebApplication {
 public:
  using ModuleFactory = std::function<std::unique_ptr<SessionModule>(Session&)>;
  using FormGetter = std::function<TUnimForm&(Session&)>;

  WebApplication();
  ~WebApplication();
  WebApplication(const WebApplication&) = delete;
  WebApplication& operator=(const WebApplication&) = delete;

  // Takes over the classes registered at start-up.
  void AdoptRegisteredClasses();

  // --- registration, before Start
  // Created on each session's worker before anything is shown; destroyed last.
  void RegisterSessionModule(ModuleFactory factory) { moduleFactory_ = std::move(factory); }
  // Shown modally first; result 1 shows the main form, result 2 ends the session.
  template <class F>
  void RegisterLoginForm() {
    loginForm_ = [](Session& s) -> TUnimForm& { return s.FormOf<F>(); };
  }
  template <class F>
  void RegisterMainForm() {
    mainForm_ = [](Session& s) -> TUnimForm& { return s.FormOf<F>(); };
  }

  // --- settings, before Start
  std::string Title;
  std::string ExtLocale;
  std::string FrameworkFilesRoot;  // client files, with a trailing "/"
  std::string ViewportContent = "width=device-width, initial-scale=1";
  std::string CustomCSS;
  TServerMessages ServerMessages;
  TConnectionFailureRecovery ConnectionFailureRecovery;
  int AjaxTimeout = 60000;  // the browser's request time-out, ms
  unsigned short Port = 8077;
  int SessionTimeout = 600000;          // ms without an event
  bool RestartSessionOnTimeout = true;  // the browser starts a new session after the message
  std::chrono::milliseconds ShadowTimeout{30000};  // a page that never calls back
  std::chrono::milliseconds PollHold{25000};
  // A page waits this long (and up to a housekeeping pass more) for its first form once the
  // session module has set its loading text; then it gets its shell and the form by poll.
  std::chrono::milliseconds ShellWait{100};
  std::chrono::milliseconds EndedGrace{30000};  // an ended session still answers its polls
  // Limits that keep one page, or a script posing as many, from taking the server away from
  // the others (docs/DESIGN.md, "Web layer").
  // At it a new page makes room by ending a session not established: a page that never called
  // back, then one that never had a key or tap (the oldest first), then the one whose last key
  // or tap is oldest; when every session is established the page gets 503.
  size_t MaxSessions = 500;
  // Sessions not established from one client address; past it one of the address's such
  // sessions ends, in the same order. 0: no limit.
  size_t MaxUnestablishedPerAddress = 0;
  // Established sessions of one user (as the module names them); past it the user's session
  // idle longest ends. 0: no limit.
  size_t MaxEstablishedPerUser = 0;
  // Events a session holds that have not run yet (queued, or typed behind a modal form), in
  // bytes; past it (or past 1000 of them) the page's events are refused with 429 until they
  // have run.
  size_t MaxQueuedEventBytes = 256 * 1024;
  // Events a page may send a second, kept up, and how many at once: past them its answers wait
  // until it is back within them (its events still run at once), so a script sending as fast
  // as it is answered costs the server a bounded share. 0: no bound.
  double MaxEventRate = 0;
  double EventBurst = 400;
  size_t MaxPendingOps = 10000;               // operations the page has not acknowledged...
  size_t MaxPendingBytes = 16 * 1024 * 1024;  // ...and their size: past either the session ends
  size_t MaxMessageBoxes = 20;                // open at once; past it the session ends
  size_t PollAnswerBytes = 1024 * 1024;       // operations in one poll answer; the rest follow
  // Where the layer reports what the owner should know (a limit reached); the host's log.
  LogFn Log;
  // A reverse proxy whose X-Forwarded-For names the client (ClientAddressOf); empty: none.
  std::string TrustedProxy;
  std::string BindAddress = "0.0.0.0";
  int IoThreads = std::max(2, static_cast<int>(std::thread::hardware_concurrency()) / 2);
  HttpLimits Limits;

  // --- running
  // Listens on Port (0: any free port) and serves on the I/O threads; returns the port.
  unsigned short Start();
  // Ends every session (a running handler finishes first), joins the workers, stops serving.
  void Stop();
  size_t SessionCount() const;
  // Sessions whose worker still runs (ended ones may wait a while for their page).
  size_t RunningSessions() const;
  // A line for the host's log.
  void LogLine(const std::string& line) const;
  // A session's worker has ended and freed its session's memory.
  void WorkerEnded() { workerEnded_ = true; }
  // `s` was established for `user`: past MaxEstablishedPerUser the user's session idle longest
  // ends. On the session's worker.
  void SignedIn(const Session& s, const std::string& user);
  std::shared_ptr<Session> FindSession(const std::string& id) const;

  // used by sessions
  // The page shell; `ops` (a JSON array) are the operations it shows first.
  std::string PageHtml(const Session& s, const std::string& ops) const;
  // The address of a client file under the client's version: cached by the browser for good.
  std::string ClientUrl(const std::string& rel) const;
  // The page's answer: its text and the headers that keep it out of other sites' frames and
  // let it run scripts of this server only.
  HttpResponse PageResponse(std::string html) const;
  const ModuleFactory& ModuleFactoryFn() const { return moduleFactory_; }
  const FormGetter& LoginForm() const { return loginForm_; }
  const FormGetter& MainForm() const { return mainForm_; }
  // A picture served unchanged at the returned path (content-addressed, cached for ever).
  std::string PublishResource(std::string bytes, const std::string& contentType);

 private:
  void Handle(HttpRequest&& req, std::shared_ptr<Responder> r);
  void ServeStatic(const HttpRequest& req, const std::string& rel, Responder& r);
  // `/c/{version}/{file}`: a client file as read at start.
  void ServeClientFile(const HttpRequest& req, const std::string& path, Responder& r);
  void Housekeeping();
  // Makes room for a new session, files it and starts its worker, or answers false at the
  // limit or once the server stops.
  bool AdmitSession(const std::shared_ptr<Session>& s);
  // True when `key` (an address, a user) starts an episode at its limit in `episodes`. Each key
  // has its own; past a few dozen keys at once no more are named. Under mu_.
  static bool KeyEpisode(std::unordered_map<std::string, Episode>& episodes,
                         const std::string& key);
  HttpResponse BusyPage() const;

  ModuleFactory moduleFactory_;
  FormGetter loginForm_, mainForm_;
  std::unique_ptr<HttpServer> server_;
  std::thread janitor_;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> workerEnded_{false};  // memory to give back on the next pass
  mutable std::mutex mu_;
  std::condition_variable janitorCv_;
  std::map<std::string, std::shared_ptr<Session>> sessions_;
  Episode sessionsFull_, makingRoom_;                         // under mu_
  std::unordered_map<std::string, Episode> addressEpisodes_;  // under mu_
  std::unordered_map<std::string, Episode> userEpisodes_;     // under mu_
  struct Resource {
    std::string bytes, type;
  };
  std::mutex filesMu_;  // resources_ and files_; never held while reading a disk
  std::map<std::string, Resource> resources_;
  struct CachedFile {
    long long mtime = 0;
    long long size = 0;
    std::string bytes, type, gzip, deflate;
  };
  std::map<std::string, CachedFile> files_;
  bool started_ = false;
  ClientFiles client_;
};

}  // namespace web
