// Card payment road: the terminal screen's pay handler on a waiter's session worker, run as a
// tap runs it with its question answered Yes, against an emulated PAX A930 on loopback that
// answers at once (two statuses, then the approval), with the client's clock and the screen's
// pause replaced so that no wait is real. A plain program; run it on purpose (Release build):
//   payment_bench [payments] [bills]
//
// Bill close road: the bill menu's print and close of a 20-row bill (its gates, the header,
// SaveInvoice and its commit, the final bill printed to the spool back end, leaving the order
// screen) run on the session's worker as a tap runs it; in the same run, on bills of the same
// kind, SaveInvoice executed and committed directly, and the final print alone. The last line
// gives the card payment's median and the ratio of the close road to the sum of the two.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include <filesystem>

#include "BillRoad.h"
#include "DemoDb.h"
#include "OrderScreen.h"
#include "PaymentHarness.h"
#include "common/Ucommon.h"
#include "platform/report/Printing.h"
#include "screens/terminal/UfrmPrivat.h"
#include "screens/waiter/UmdlSale.h"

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

// ---- bill close road

int g_bills = 100;
struct CloseFigures {
  std::vector<double> road, engine, print;
};
CloseFigures g_close;

TEST(PaymentBench, BillCloseRoad) {
  namespace fs = std::filesystem;
  const std::string db = fixtures::CreateDemoDatabase();
  shelltest::WriteSettings({.database = db, .extra = {{"Vlm_Printer2", "Final"}}});
  const fs::path spool = waitertest::SpoolPrintJobs();

  // Bills of 20 new rows, each on a table of its own (not on the hall plan).
  db::Database office;
  office.DatabaseName = db;
  office.DBParams = {"user_name=SYSDBA", "lc_ctype=UTF8"};
  office.Open();
  constexpr int kFirst = 7000, kFirstTable = 7000;
  const int bills = 3 * (g_bills + 5);
  for (int i = 0; i < bills; ++i) {
    billbench::ArrangeBill(office, kFirst + i, kFirstTable + i, NoSeat, 20);
    office.ExecSQL("update dealership03 set isgo = 0 where idinvoice03 = " +
                   std::to_string(kFirst + i));
  }

  waitertest::WaiterSession s(waitertest::kAndrii);
  s.OpenTables();
  auto timed = [&](auto step) {
    double ms = 0;
    s.Run([&](TUniMainModule& m) {
      const Clock::time_point t0 = Clock::now();
      step(m);
      ms = Ms(Clock::now() - t0);
    });
    return ms;
  };
  // Round by round, so that the three see the same database and load.
  for (int i = 0, bill = 0; i < g_bills + 5; ++i) {
    ASSERT_TRUE(waitertest::OpenOrder(s, kFirstTable + bill++));
    const double road = timed([](TUniMainModule&) {
      mdlSale().BillmenuClick(mdlSale().BillmenuItem(4));
    });
    ASSERT_EQ(s.Front(), "mdlTables") << "bill " << kFirst + bill - 1 << " was not closed";

    ASSERT_TRUE(waitertest::OpenOrder(s, kFirstTable + bill++));
    const double engine = timed([](TUniMainModule& m) {
      m.SaveInvoice.ParamByName("idkey").SetAsInteger(
          m.Doctitle.FieldByName("IDKEY").AsInteger());
      m.SaveInvoice.ParamByName("idsavetype").SetAsInteger(0);
      m.SaveInvoice.ParamByName("idminus").SetAsInteger(0);
      m.SaveInvoice.ExecQuery();
      if (m.DocTr.Active()) m.DocTr.Commit();
    });
    s.Close("mdlSale");

    ASSERT_TRUE(waitertest::OpenOrder(s, kFirstTable + bill++));
    const double print = timed([](TUniMainModule& m) { m.PrintReport(PrintFinalBill, 0); });
    s.Close("mdlSale");
    if (i < 5) continue;  // warm-up
    g_close.road.push_back(road);
    g_close.engine.push_back(engine);
    g_close.print.push_back(print);
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(spool), fs::directory_iterator()),
            2 * (g_bills + 5));
  report::SetPrintBackend(nullptr);
  fs::remove_all(spool);
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (argc > 1) g_payments = std::max(1, std::atoi(argv[1]));
  if (argc > 2) g_bills = std::max(1, std::atoi(argv[2]));
  const int rc = RUN_ALL_TESTS();
  std::printf("\nCard payment road, %zu payments (emulated PAX A930 answering at once):\n",
              g_card.server.size());
  std::printf("%s\n", Line("  tap to stored header and end report (server time)", g_card.server)
                          .c_str());
  std::printf("%s\n", Line("  of which from the first report after the Yes", g_card.afterYes)
                          .c_str());
  std::printf("%s\n", Line("  of which the header's post", g_card.post).c_str());
  std::printf("\nBill close road, %zu bills of 20 new rows (final bill to the spool back end):\n",
              g_close.road.size());
  std::printf("%s\n", Line("  print and close through the bill menu", g_close.road).c_str());
  std::printf("%s\n", Line("  SaveInvoice executed and committed alone", g_close.engine).c_str());
  std::printf("%s\n", Line("  the final print alone", g_close.print).c_str());
  const double parts = Quantile(g_close.engine, 0.5) + Quantile(g_close.print, 0.5);
  std::printf("card payment median %.2f ms; bill close / (engine + print) ratio %.2f\n",
              Quantile(g_card.server, 0.5),
              parts > 0 ? Quantile(g_close.road, 0.5) / parts : 0.0);
  return rc;
}
