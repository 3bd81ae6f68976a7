#pragma once
// The terminal payment screen on loopback: a waiter's real session (the waiter harness) whose
// card-terminal client talks to two emulated terminals on a virtual clock, with the screen's
// pause replaced, so that a payment costs no real waiting.
//
//   paymenttest::Terminals t;                  // terminal 1 and 2, one clock over both
//   WriteTerminalSettings(db, t);              // before the session starts
//   paymenttest::PaymentSession s(t);          // Олена, signed in, shift checked
//   s.ShowScreen(101, NoSeat, 170, 60);        // table 1's bill, both shares
//   s.Click("frmPrivat", "UnimBitBtn1");       // pay terminal 1: the question ...
//   s.Answer(paymenttest::mrYes);              // ... answered; the payment runs to its end
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "TerminalEmulator.h"
#include "WaiterHarness.h"

namespace paymenttest {

using waitertest::json;
constexpr int mrYes = 6, mrNo = 7, mrOk = 1;

// Merchant numbers of the two terminals in the settings.
constexpr int kMerchant1 = 11, kMerchant2 = 22;

// Two emulated terminals (PAX A930) and the client's clock over both.
struct Terminals {
  Terminals();
  emu::TerminalEmulator one, two;
  std::shared_ptr<emu::VirtualClock> clock;
  emu::TerminalEmulator& operator[](int n) { return n == 1 ? one : two; }
  // Keys of the requests terminal n received.
  std::vector<std::string> Keys(int n) { return (*this)[n].Keys(); }
};

// Settings of the sessions started next: the database, both terminals with their merchant
// numbers, food (colour 1) on terminal 1 and drinks (colour 2) on terminal 2.
void WriteTerminalSettings(const std::string& database, const Terminals& t);

class PaymentSession : public waitertest::WaiterSession {
 public:
  explicit PaymentSession(Terminals& t, const std::string& password = "5551234");

  // Opens the bill of a table and seat on the order screen and shows the terminal screen
  // above it as the bill menu does: each terminal's share, its group shown only with a share,
  // the bill header in edit as a card payment with no change.
  void ShowScreen(int table, int seat, double share1, double share2);

  // The screen's pauses so far, and a hook run in each (on the session's worker).
  std::vector<int> Pauses() const;
  std::function<void(int ms)> OnPause;

  // The memo's lines as the page shows them, the newest first.
  std::vector<std::string> Memo() const;
  bool Visible(const std::string& name) const;
  bool Enabled(const std::string& name) const;
  // True when the card-terminal client has none of the screen's hooks.
  bool Unhooked();

 private:
  Terminals& terminals_;
  mutable std::mutex mu_;
  std::vector<int> pauses_;
};

}  // namespace paymenttest
