/*
 * Sets up the terminal payment screen on loopback. Terminals puts both emulators on one virtual
 * clock, and WriteTerminalSettings must run before a session starts so that it reads their ports.
 * ShowScreen opens a bill and shows the screen, and it must come before any click on frmPrivat.
 * The screen's pause is replaced by a recorder, so a payment never sleeps.
 */
#include "PaymentHarness.h"

#include "screens/terminal/UfrmPrivat.h"
#include "screens/waiter/UmdlSale.h"

namespace paymenttest {

Terminals::Terminals() : clock(std::make_shared<emu::VirtualClock>(std::vector{&one, &two})) {
  // Each emulator takes its time stamps from the shared clock, so both terminals keep the same
  // virtual time. The raw pointer stays valid while the shared_ptr in Terminals lives.
  for (emu::TerminalEmulator* t : {&one, &two}) t->SetStamp([c = clock.get()] { return c->Now(); });
}

void WriteTerminalSettings(const std::string& database, const Terminals& t) {
  shelltest::WriteSettings({.database = database,
                            .extra = {{"IP1", "127.0.0.1"},
                                      {"IPPort1", std::to_string(t.one.Port())},
                                      {"Marchant1", std::to_string(kMerchant1)},
                                      {"IP2", "127.0.0.1"},
                                      {"IPPort2", std::to_string(t.two.Port())},
                                      {"Marchant2", std::to_string(kMerchant2)},
                                      {"POSTerminalColor1", "1"},
                                      {"POSTerminalColor2", "2"}}});
}

PaymentSession::PaymentSession(Terminals& t, const std::string& password)
    : WaiterSession(password), terminals_(t) {}

void PaymentSession::ShowScreen(int table, int seat, double share1, double share2) {
  const bool opened = Run([&](TUniMainModule& m) {
    // Puts the client on the same clock as the emulators.
    m.PrivatBank->SetClock(terminals_.clock);
    TmdlSale& sale = mdlSale();
    if (!sale.OpenBill(BillOfTableSeat, table, seat)) return false;
    sale.Show();
    sale.ShowPage(1);
    TfrmPrivat& f = frmPrivat();
    // Runs on the session's worker while Pauses() may read from the test thread, hence the lock.
    // OnPause is called after the lock is released, so the hook can call Pauses() without
    // deadlocking.
    f.Pause = [this](int ms) {
      {
        std::lock_guard lk(mu_);
        pauses_.push_back(ms);
      }
      if (OnPause) OnPause(ms);
    };
    f.CalcPay1->SetValue(share1);
    // Each group is shown only for a positive share: a share of 0 hides its group.
    f.BankP1->SetVisible(share1 > 0);
    f.CalcPay2->SetValue(share2);
    f.BankP2->SetVisible(share2 > 0);
    // The header is set to edit, card (IDPARAM 1) and no change before the screen shows.
    m.Doctitle.Edit();
    m.Doctitle.FieldByName("AMOUNTBACK").SetAsInteger(0);
    m.Doctitle.FieldByName("IDPARAM").SetAsInteger(1);
    f.Show();
    return true;
  });
  EXPECT_TRUE(opened) << "no bill on table " << table << " seat " << seat;
  EXPECT_EQ(Front(), "frmPrivat");
}

std::vector<int> PaymentSession::Pauses() const {
  std::lock_guard lk(mu_);
  return pauses_;
}

std::vector<std::string> PaymentSession::Memo() const {
  std::vector<std::string> lines;
  const json v = Prop("frmPrivat", "TitleMemo", "value");
  if (!v.is_string() || v.get<std::string>().empty()) return lines;
  const std::string text = v.get<std::string>();
  for (size_t at = 0;;) {
    const size_t nl = text.find('\n', at);
    // When no newline remains, npos as the length takes the rest of the text. "a\nb" gives "a" and
    // "b"; a trailing newline adds an empty last line.
    lines.push_back(text.substr(at, nl == std::string::npos ? nl : nl - at));
    if (nl == std::string::npos) break;
    at = nl + 1;
  }
  return lines;
}

bool PaymentSession::Visible(const std::string& name) const {
  // An absent or null "hidden" counts as visible; only an explicit true hides.
  return Find("frmPrivat", name) && Prop("frmPrivat", name, "hidden") != true;
}

bool PaymentSession::Enabled(const std::string& name) const {
  return Find("frmPrivat", name) && Prop("frmPrivat", name, "disabled") != true;
}

bool PaymentSession::Unhooked() {
  return Run([](TUniMainModule& m) {
    return !m.PrivatBank->OnError() && !m.PrivatBank->OnProgress() && !m.PrivatBank->OnIdle();
  });
}

}  // namespace paymenttest
