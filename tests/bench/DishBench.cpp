// Time of a dish tap on the order screen through the real HTTP protocol: the tap event POSTed
// as a page does, the handler appending and filling the row, the bill engine's rules saving it,
// the menu read again, and the poll answer that carries the bill list's change. With 1 and 100
// signed-in sessions at once, each on the order screen of a bill of its own holding 20 live
// rows (ShowDialog 0, the bill claim on). In the same run, on the same database: the bill
// engine's own road (as bill_bench times it) at the same concurrency, the menu re-read alone,
// and what one tap sends to the browser.
//   build/…/tests/bench/dish_bench [taps per session]
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>

#include "BillRoad.h"
#include "BillSession.h"
#include "DemoDb.h"
#include "OrderScreen.h"
#include "screens/waiter/UmdlSale.h"
#include "session/MainModule.h"

namespace {

using billbench::Gzipped;
using billbench::Now;
using billbench::Stats;
using billbench::Summarise;

int taps = 100;
constexpr int kRows = 20;
constexpr int kFirstTable = 900;
constexpr int kBorshch = 1001;

struct Bytes {
  size_t plain = 0, gzip = 0;
  std::map<std::string, int> kinds;  // operation (and changed property) kinds of one tap
};

// The table of session i among the bills keyed from firstKey (a thousand keys a road).
int TableOf(int firstKey, int i) { return kFirstTable + firstKey / 1000 * 200 + i; }

// A hall of tables for the sessions, each with a bill of kRows rows; the bills' keys.
std::vector<int> ArrangeBills(db::Database& office, int sessions, int firstKey) {
  std::vector<int> bills;
  for (int i = 0; i < sessions; ++i) {
    const int table = TableOf(firstKey, i);
    office.ExecSQL("insert into xf_tables (idkey, idparent, tabtop, tableft, tabwidth, tabheight, "
                   "tabno, text, places, idactive) values (" +
                   std::to_string(table) + ", 200, 0, 0, 80, 80, 0, 'B" + std::to_string(table) +
                   "', 1, 0)");
    bills.push_back(billbench::ArrangeBill(office, firstKey + i, table, NoSeat, kRows));
  }
  return bills;
}

// Taps of `sessions` order screens at once; the times of every tap and what the last one sent.
std::vector<double> ScreenRoad(const std::string& path, int sessions, int firstKey, Bytes* bytes) {
  // Written here, not once: the bill engine's sessions move the program's folder, and with it
  // the settings file, to a temporary one of their own.
  shelltest::WriteSettings({.database = path, .extra = {{"ShowDialog", "0"}}});
  auto office = billtest::BackOffice(path);
  std::mutex officeMu;
  const std::vector<int> bills = ArrangeBills(*office, sessions, firstKey);
  std::vector<std::unique_ptr<waitertest::WaiterSession>> screens;
  for (int i = 0; i < sessions; ++i) {
    screens.push_back(std::make_unique<waitertest::WaiterSession>(waitertest::kOlena));
    const int table = TableOf(firstKey, i);
    if (!waitertest::OpenOrder(*screens.back(), table)) throw std::runtime_error("no order screen");
  }
  std::vector<std::vector<double>> times(sessions);
  std::vector<std::thread> threads;
  for (int i = 0; i < sessions; ++i)
    threads.emplace_back([&, i] {
      waitertest::WaiterSession& s = *screens[i];
      const int row = waitertest::RowOf(s, "mdlSale", "mGrid", "Борщ український з пампушками");
      for (int t = 0; t < taps + 5; ++t) {
        const size_t from = s.Ops().size();
        const double t0 = Now();
        s.Tap("mdlSale", "mGrid", row);
        const double ms = Now() - t0;
        if (t >= 5) times[i].push_back(ms);
        // What the first tap sends: the later ones find the page already holding an equal row,
        // since the added row is taken away behind the session's back, and send less.
        if (bytes && i == 0 && t == 0) {
          std::string sent;
          for (size_t k = from; k < s.Ops().size(); ++k) {
            const auto& op = s.Ops()[k];
            sent += op.dump();
            std::string kind = op["op"].get<std::string>();
            if (kind == "set")
              for (auto& [key, v] : op["p"].items()) ++bytes->kinds["set " + key];
            else
              ++bytes->kinds[kind];
          }
          bytes->plain = sent.size();
          bytes->gzip = Gzipped(sent);
        }
        // The bill goes back to its size, outside the timing.
        std::lock_guard lk(officeMu);
        office->ExecSQL("delete from dealership03 where idinvoice03 = " + std::to_string(bills[i]) +
                        " and idkey < " + std::to_string(bills[i] * 1000));
      }
    });
  for (auto& t : threads) t.join();
  for (auto& s : screens) s->Close("mdlSale");
  std::vector<double> all;
  for (auto& v : times) all.insert(all.end(), v.begin(), v.end());
  return all;
}

// The bill engine's road of one saved row at the same concurrency (bill_bench's road).
std::vector<double> EngineRoad(const std::string& path, int sessions, int firstKey) {
  auto office = billtest::BackOffice(path);
  std::mutex officeMu;
  const std::vector<int> bills = ArrangeBills(*office, sessions, firstKey);
  std::vector<std::vector<double>> times(sessions);
  std::vector<std::thread> threads;
  for (int i = 0; i < sessions; ++i)
    threads.emplace_back([&, i] {
      billtest::BillSession s(path);
      s.OpenBill(bills[i], TableOf(firstKey, i), NoSeat);
      for (int t = 0; t < taps + 5; ++t) {
        const double t0 = Now();
        s.AddDish(kBorshch);
        const double ms = Now() - t0;
        if (t >= 5) times[i].push_back(ms);
        std::lock_guard lk(officeMu);
        office->ExecSQL("delete from dealership03 where idinvoice03 = " + std::to_string(bills[i]) +
                        " and idkey < " + std::to_string(bills[i] * 1000));
      }
      s.CloseOrderScreen();
    });
  for (auto& t : threads) t.join();
  std::vector<double> all;
  for (auto& v : times) all.insert(all.end(), v.begin(), v.end());
  return all;
}

// The menu read again and the dish found, alone.
std::vector<double> MenuReread(const std::string& path, int firstKey) {
  auto office = billtest::BackOffice(path);
  const int bill = ArrangeBills(*office, 1, firstKey)[0];
  billtest::BillSession s(path);
  s.OpenBill(bill, TableOf(firstKey, 0), NoSeat);
  s.Bill().xf_menu.Locate("IDKEY", rtl::Variant(kBorshch));
  std::vector<double> times;
  for (int t = 0; t < taps + 5; ++t) {
    const double t0 = Now();
    s.Bill().xf_menu.ReopenLocate("IDKey");
    if (t >= 5) times.push_back(Now() - t0);
  }
  s.CloseOrderScreen();
  return times;
}

void Line(const char* what, const Stats& s) {
  std::printf("%-44s median %7.2f ms   p99 %7.2f ms\n", what, s.median, s.p99);
}

TEST(DishBench, DishTap) {
  const std::string path = fixtures::CreateDemoDatabase();
  std::printf("dish tap, %d taps per session after 5 warm-up, bills of %d live rows\n", taps,
              kRows);
  Bytes bytes;
  double overhead[2] = {0, 0};
  int n = 0;
  for (int sessions : {1, 100}) {
    const Stats engine = Summarise(EngineRoad(path, sessions, 1000 * (2 * n + 1)));
    const Stats screen = Summarise(ScreenRoad(path, sessions, 1000 * (2 * n + 2),
                                              sessions == 1 ? &bytes : nullptr));
    std::printf("%d session(s):\n", sessions);
    Line("  tap over HTTP (event to poll answer)", screen);
    Line("  bill engine's road of one saved row", engine);
    overhead[n++] = screen.median - engine.median;
  }
  // Keys past both concurrencies' roads (1000 to 4099) and the demo bills (5000 on).
  Line("menu re-read alone (ReopenLocate)", Summarise(MenuReread(path, 6000)));
  std::printf("one tap sends %zu bytes (%zu compressed); operations:", bytes.plain, bytes.gzip);
  for (auto& [kind, count] : bytes.kinds) std::printf(" %s x%d", kind.c_str(), count);
  std::printf("\n");
  std::printf(
      "dish tap overhead over the bill engine: median %.2f ms (1 session), %.2f ms (100 "
      "sessions); bytes per tap %zu\n",
      overhead[0], overhead[1], bytes.plain);
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (argc > 1) taps = std::max(10, atoi(argv[1]));
  return RUN_ALL_TESTS();
}
