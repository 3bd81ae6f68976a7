// Card payment road: the terminal screen's pay handler on a waiter's session worker, run as a
// tap runs it with its question answered Yes, against an emulated PAX A930 on loopback that
// answers at once (two statuses, then the approval), with the client's clock and the screen's
// pause replaced so that no wait is real. A plain program; run it on purpose (Release build):
//   payment_bench [payments]
//
// The bill close road (print and close of a 20-row bill beside the bill engine's statements
// and the final print alone, and its ratio on the last line) needs the bill menu's handler; its
// part of this program comes with it, after the card payment's part below.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "DemoDb.h"
#include "PaymentHarness.h"
#include "screens/terminal/UfrmPrivat.h"

namespace {

using Clock = std::chrono::steady_clock;

int g_payments = 300;

// Figures in ms, one per payment.
struct Figures {
  // The server's time for one payment: from the tap to the end report, without the wait for
  // the waiter's answer (from the question's arrival at the page to the answer's post; the
  // loopback legs stay in, so the figure errs high).
  std::vector<double> server;
  std::vector<double> afterYes;  // from the first report after the Yes to the end report
  std::vector<double> post;      // the header's post: update, commit and the header rules
};
Figures g_card;

double Ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

double Quantile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(q * static_cast<double>(v.size())))];
}

std::string Line(const char* what, const std::vector<double>& v) {
  char buf[200];
  std::snprintf(buf, sizeof buf, "%-58s median %7.3f ms  p99 %7.3f ms", what, Quantile(v, 0.5),
                Quantile(v, 0.99));
  return buf;
}

// ---- card payment road

TEST(PaymentBench, CardPaymentRoad) {
  const std::string db = fixtures::CreateDemoDatabase();
  paymenttest::Terminals terminals;
  paymenttest::WriteTerminalSettings(db, terminals);
  paymenttest::PaymentSession s(terminals);
  s.ShowScreen(101, NoSeat, 170, 60);

  // Worker-side marks of the payment under way.
  std::mutex mu;
  Clock::time_point tap, yes, postStart, postEnd, end;
  bool postSeen = false;
  bool afterQuestion = false;
  s.OnPause = [&](int) {
    std::lock_guard lk(mu);
    if (!afterQuestion) yes = Clock::now();
    afterQuestion = true;
  };
  s.Run([&](TUniMainModule& m) {
    web::TUnimBitBtn* pay = frmPrivat().UnimBitBtn1;
    pay->OnClick = [&, handler = pay->OnClick](web::TObject* sender) {
      {
        std::lock_guard lk(mu);
        tap = Clock::now();
        afterQuestion = false;
      }
      handler(sender);
      std::lock_guard lk(mu);
      end = Clock::now();
    };
    m.Doctitle.BeforePost = [&](db::DataSet&) {
      std::lock_guard lk(mu);
      postStart = Clock::now();
    };
    m.Doctitle.AfterPost = [&](db::DataSet&) {
      std::lock_guard lk(mu);
      postEnd = Clock::now();
      postSeen = true;
    };
  });

  for (int i = 0; i < g_payments; ++i) {
    terminals.one.Script("Purchase", {{emu::Framed(emu::StatusCode(9)) +
                                       emu::Framed(emu::StatusCode(3)) +
                                       emu::Framed(emu::PurchaseOk())}});
    {
      std::lock_guard lk(mu);
      postSeen = false;
    }
    s.Click("frmPrivat", "UnimBitBtn1");
    const Clock::time_point asked = Clock::now();
    ASSERT_EQ(s.TakeBoxes().size(), 1u) << "the question of payment " << i;
    const Clock::time_point answered = Clock::now();
    s.Answer(paymenttest::mrYes);
    ASSERT_TRUE(s.TakeBoxes().empty()) << "payment " << i;
    {
      std::lock_guard lk(mu);
      ASSERT_TRUE(postSeen) << "payment " << i << " was not stored";
      g_card.server.push_back(Ms((asked - tap) + (end - answered)));
      g_card.afterYes.push_back(Ms(end - yes));
      g_card.post.push_back(Ms(postEnd - postStart));
    }
    // The next payment finds the header as the bill menu leaves it: in edit, share unpaid.
    s.Run([](TUniMainModule& m) {
      m.Doctitle.Edit();
      m.Doctitle.FieldByName("BANKAMOUNT1").SetAsInteger(0);
      m.Doctitle.FieldByName("BANKTEXT1").Clear();
    });
  }
  s.Run([](TUniMainModule& m) {
    m.Doctitle.BeforePost = nullptr;
    m.Doctitle.AfterPost = nullptr;
  });
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (argc > 1) g_payments = std::max(1, std::atoi(argv[1]));
  const int rc = RUN_ALL_TESTS();
  std::printf("\nCard payment road, %zu payments (emulated PAX A930 answering at once):\n",
              g_card.server.size());
  std::printf("%s\n", Line("  tap to stored header and end report (server time)", g_card.server)
                          .c_str());
  std::printf("%s\n", Line("  of which from the first report after the Yes", g_card.afterYes)
                          .c_str());
  std::printf("%s\n", Line("  of which the header's post", g_card.post).c_str());
  // ---- bill close road: comes with the bill menu.
  std::printf("card payment median %.2f ms\n", Quantile(g_card.server, 0.5));
  return rc;
}
