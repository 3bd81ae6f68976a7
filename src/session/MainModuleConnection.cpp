// The session's lost connection: the probe before each event, the connection made again, the
// one message while the database cannot be reached, and the card payments held until it is back.
#include <algorithm>
#include <chrono>
#include <mutex>
#include <unordered_map>

#include "common/UCommonDB.h"
#include "common/ULang.h"
#include "common/Ucommon.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "session/MainModule.h"

namespace {

std::string BankColumn(const char* name, int terminal) {
  return std::string(name) + std::to_string(terminal);
}

// A connection that answered this recently is not probed again within a burst of events.
constexpr std::chrono::seconds kAnsweredLately{1};
// Events closer than this to the one before make a burst (a script, or fast typing); a tap
// after a pause is probed. A page sending events one by one costs at most five probes a second.
constexpr std::chrono::milliseconds kBurstGap{200};
// While a database cannot be reached, attach attempts are this far apart for the whole program.
constexpr std::chrono::seconds kAttachSpacing{1};

// An attempt to attach to a database the network or the server refuses costs this program and
// the machine as much as a sign-in. While the database is known to be out of reach (the last
// attempt failed), one session tries at most once a second and the others are told at once;
// otherwise sessions attach as they need, all at once if they come so.
class AttachPacing {
 public:
  static AttachPacing& Instance() {
    static AttachPacing p;
    return p;
  }
  // True: the caller tries now and reports with Done. False: `lastError` is the failure of the
  // last attempt.
  bool Begin(const std::string& database, std::string& lastError) {
    std::lock_guard lk(mu_);
    auto it = states_.find(database);
    if (it == states_.end()) return true;
    State& st = it->second;
    if (st.trying || rtl::SteadyNow() - st.failedAt < kAttachSpacing) {
      lastError = st.error;
      return false;
    }
    st.trying = true;
    return true;
  }
  void Done(const std::string& database, bool attached, const std::string& error = {}) {
    std::lock_guard lk(mu_);
    if (attached)
      states_.erase(database);
    else
      states_[database] = {false, rtl::SteadyNow(), error};
  }

 private:
  struct State {
    bool trying = false;  // the one attempt of the second is under way
    rtl::SteadyTime failedAt{};
    std::string error;
  };
  std::mutex mu_;
  std::unordered_map<std::string, State> states_;  // databases whose last attempt failed
};

}  // namespace

bool TUniMainModule::IsConnected() {
  if (webdatabase.Connected()) return true;
  AttachPacing& pacing = AttachPacing::Instance();
  std::string error;
  if (!pacing.Begin(webdatabase.DatabaseName, error)) {
    // Logged as the attempt would have been.
    WriteLog(error + "\t" + webdatabase.DatabaseName);
    return false;
  }
  const bool open = ConnectDatabase(webdatabase, &error);
  pacing.Done(webdatabase.DatabaseName, open, error);
  return open;
}

bool TUniMainModule::ConnectionTrouble(const std::exception& e) const {
  const auto* d = dynamic_cast<const db::DbError*>(&e);
  return d && (d->IsConnectionLost() || webdatabase.Lost());
}

std::string TUniMainModule::ErrorText(const std::exception& e) {
  // An engine error the layer does not know for a lost connection may still come of one (the
  // server stopping half-way through a statement): the database is asked once more.
  const bool engine = dynamic_cast<const db::DbError*>(&e) != nullptr;
  if (!ConnectionTrouble(e) && !(engine && DatabaseUnreachable())) return e.what();
  WriteLog(std::string(e.what()) + "\t" + webdatabase.DatabaseName);
  return UnreachableText();
}

std::string TUniMainModule::FailureText(std::string_view key) {
  return DatabaseUnreachable() ? UnreachableText() : LangText(key);
}

bool TUniMainModule::DatabaseUnreachable() {
  if (webdatabase.Lost()) return true;
  if (!frames_.empty() && webdatabase.LostUses() != frames_.back().lostUses) return true;
  return webdatabase.Connected() && !webdatabase.Ping();
}

std::string TUniMainModule::UnreachableText() {
  if (!frames_.empty()) frames_.back().shown = true;
  return LangText("DBUNREACHABLE");
}

void TUniMainModule::BeforeEvent() {
  const uint64_t begin = webdatabase.LostUses();
  frames_.push_back({begin, begin, false});
  EnsureConnection();
  // What the probe found is not the event's failure: only the handlers' calls count.
  frames_.back().lostUses = webdatabase.LostUses();
}

void TUniMainModule::AfterEvent() {
  lastEventEnd_ = rtl::SteadyNow();
  if (frames_.empty()) return;
  const EventFrame f = frames_.back();
  frames_.pop_back();
  if (!frames_.empty()) {
    // An event run inside a modal form's wait answered for its own lost calls (its probe's
    // included): they are not the failure of the event that showed the form, which may well
    // have worked once the database was back.
    frames_.back().lostUses += webdatabase.LostUses() - f.begin;
    if (f.shown) frames_.back().shown = true;
  }
  // A handler that met the lost connection and showed nothing (it logged, or went on): the
  // user still learns why the tap did not work, once.
  if (webdatabase.LostUses() != f.lostUses && !f.shown) {
    if (!frames_.empty()) frames_.back().shown = true;
    UniSession().ShowMessage(LangText("DBUNREACHABLE"), [](int) {});
  }
}

bool TUniMainModule::EnsureConnection() {
  if (webdatabase.Connected()) {
    const rtl::SteadyTime now = rtl::SteadyNow();
    const bool burst =
        now - lastEventEnd_ < kBurstGap && now - webdatabase.LastAnswer() < kAnsweredLately;
    if (burst || webdatabase.Ping()) {
      if (!held_.empty()) StoreHeldBankResults();
      return true;
    }
  }
  // Never attached, or closed on purpose: signing in makes the connection.
  if (!webdatabase.Lost()) return false;
  // Another attempt is under way or failed a moment ago: the event's calls fail at once and
  // say the database cannot be reached.
  AttachPacing& pacing = AttachPacing::Instance();
  std::string lastError;
  if (!pacing.Begin(webdatabase.DatabaseName, lastError)) return false;
  try {
    webdatabase.Open();
  } catch (const std::exception& e) {
    pacing.Done(webdatabase.DatabaseName, false, e.what());
    // Once per outage in the log, not at every tap.
    if (!reattachFailing_) WriteLog(std::string(e.what()) + "\t" + webdatabase.DatabaseName);
    reattachFailing_ = true;
    return false;
  }
  pacing.Done(webdatabase.DatabaseName, true);
  reattachFailing_ = false;
  WriteLog("Database Open again\t" + webdatabase.DatabaseName);
  StoreHeldBankResults();
  std::exception_ptr failure;
  // Stock documents: an open header list or rows list that is not being edited is read again,
  // on the same record (a pending edit stays for its save).
  for (db::TDataSet* ds : {&Inventory, &Invoice05, &Invoice04, &Invoice01, &InventoryData,
                           &Dealership05Data, &Dealership04Data, &Dealership01Data}) {
    if (!ds->Active() || ds->State() != db::dsBrowse || !ds->FindField("IDKEY")) continue;
    try {
      ds->ReopenLocate("IDKEY");
    } catch (const std::exception&) {
      if (!failure) failure = std::current_exception();
    }
  }
  // Each handler runs even when an earlier one failed; the first failure is reported.
  for (const auto& h : std::vector(reattach_)) {
    try {
      h.second();
    } catch (const std::exception&) {
      if (!failure) failure = std::current_exception();
    }
  }
  if (failure) std::rethrow_exception(failure);
  return webdatabase.Connected();
}

void TUniMainModule::SetReattachHandler(const void* owner, std::function<void()> handler) {
  auto it = std::find_if(reattach_.begin(), reattach_.end(),
                         [owner](const auto& h) { return h.first == owner; });
  if (it != reattach_.end()) reattach_.erase(it);
  if (handler) reattach_.emplace_back(owner, std::move(handler));
}

// ---- held bank results

void TUniMainModule::HoldBankResult(int bill, int terminal, rtl::Decimal amount,
                                    const std::string& text) {
  if (BankResultHeld(bill, terminal)) return;
  held_.push_back({bill, terminal, amount, text, ""});
}

bool TUniMainModule::BankResultHeld(int bill, int terminal) const {
  return std::any_of(held_.begin(), held_.end(), [&](const HeldBankResult& r) {
    return r.Bill == bill && r.Terminal == terminal;
  });
}

bool TUniMainModule::StoreHeldBankResults() {
  for (auto it = held_.begin(); it != held_.end();) {
    // Another write of the session is under way: its commit comes first.
    if (!webdatabase.Connected() || TrWrite.Active()) return false;
    if (StoreHeldBankResult(*it))
      it = held_.erase(it);
    else
      ++it;
  }
  return held_.empty();
}

// True when the result is settled: stored now, found stored already, or found impossible
// to store (logged). False: try again later.
bool TUniMainModule::StoreHeldBankResult(HeldBankResult& r) {
  const std::string amountCol = BankColumn("BANKAMOUNT", r.Terminal);
  const std::string payment = "bill " + std::to_string(r.Bill) + ", terminal " +
                              std::to_string(r.Terminal) + ", amount " + r.Amount.ToString();
  // In the session's write transaction: its start lets go of the session's own bill claim and
  // its end takes the claim again. Only a terminal whose amount is still empty or 0 is
  // written, so a payment whose store did reach the database before the answer was lost is
  // not written twice.
  db::TpFIBQuery store(&webdatabase, &TrWrite);
  store.SetSQL("update Invoice03 set " + amountCol + " = ?amount, " +
               BankColumn("BANKTEXT", r.Terminal) +
               " = ?text, IDPARAM = 1, AMOUNTBACK = 0 where IDKEY = ?bill and coalesce(" +
               amountCol + ", 0) = 0");
  store.ParamByName("amount").SetAsDecimal(r.Amount);
  store.ParamByName("text").SetAsString(r.Text);
  store.ParamByName("bill").SetAsInteger(r.Bill);
  db::TpFIBQuery stored(&webdatabase, &TrWrite);
  stored.SetSQL("select " + amountCol + " from Invoice03 where IDKEY = ?bill");
  stored.ParamByName("bill").SetAsInteger(r.Bill);
  std::string outcome;
  try {
    store.ExecQuery();
    if (store.RowsAffected() == 1) {
      outcome = "Card payment stored later ";
    } else {
      stored.ExecQuery();
      const rtl::Variant v = stored.Eof() ? rtl::Variant() : stored.FieldByName(amountCol).Value();
      if (!v.IsNull() && v.AsDecimal() == r.Amount)
        outcome = "Card payment found stored ";
      else
        outcome = "Card payment cannot be stored (the bill holds " +
                  (v.IsNull() ? std::string("nothing") : v.AsDecimal().ToString()) + ") ";
    }
    TrWrite.Commit();
  } catch (const std::exception& e) {
    try {
      TrWrite.Rollback();
    } catch (const std::exception&) {
      // The store's error is the one to log.
    }
    if (e.what() != r.LastError) WriteLog("Card payment not stored " + payment + ": " + e.what());
    r.LastError = e.what();
    return false;
  }
  WriteLog(outcome + payment);
  // The open header shows it; a pending edit holds the same values already.
  if (Doctitle.Active() && Doctitle.State() == db::dsBrowse &&
      !Doctitle.FieldByName("IDKEY").IsNull() &&
      Doctitle.FieldByName("IDKEY").AsInteger() == r.Bill) {
    try {
      Doctitle.Refresh();
    } catch (const std::exception& e) {
      WriteLog(e.what());
    }
  }
  return true;
}
