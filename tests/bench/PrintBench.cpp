// Time of the session's printing as a waiter waits for it, on a copy of the demo database with
// the shipped 80 mm templates: a pre-bill of 20 rows (claim release, template queries, page,
// mark, header refresh, claim) and the order ticket of one route (routes, rows, template
// queries, page). The printer takes each PDF and drops it. Reports the median and p99.
//   build/…/tests/bench/print_bench
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "DemoDb.h"
#include "PrintSession.h"
#include "common/Ucommon.h"
#include "platform/db/Database.h"
#include "platform/report/Canvas.h"
#include "platform/report/Printing.h"

namespace {

namespace fs = std::filesystem;

class DroppingPrinter : public report::PrintBackend {
 public:
  void Submit(const report::PrintJob& job) override { benchmark::DoNotOptimize(job.pdf.size()); }
};

std::string database;

void PreBill(benchmark::State& state) {
  print_test::TestSession s(database);
  s.PaperWidth = 1;
  s.OpenBill(5001);
  for (auto _ : state) s.printing->PrintReport(PrintPreBill, 0);
}

void Ticket(benchmark::State& state) {
  print_test::TestSession s(database);
  s.PaperWidth = 1;
  s.OpenBill(5002);
  for (auto _ : state) s.printing->ServiceBillPrn(ServiceOrder, -1);
}

double Percentile99(const std::vector<double>& v) {
  std::vector<double> s = v;
  std::sort(s.begin(), s.end());
  return s[std::min(s.size() - 1, static_cast<size_t>(std::ceil(0.99 * s.size())) - 1)];
}

}  // namespace

BENCHMARK(PreBill)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(300)
    ->ComputeStatistics("p99", Percentile99)
    ->ReportAggregatesOnly(true);
BENCHMARK(Ticket)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(300)
    ->ComputeStatistics("p99", Percentile99)
    ->ReportAggregatesOnly(true);

int main(int argc, char** argv) {
  report::InitFonts();
  report_test::TempFolder dir;
  fs::copy(fs::path(fixtures::RepoRoot()) / "reports/POSReports", dir.Path() / "POSReports",
           fs::copy_options::recursive);
  SetExeFileNameForTesting((dir.Path() / "servanto").string());
  report::SetPrintBackend(std::make_shared<DroppingPrinter>());
  database = fixtures::CreateDemoDatabase("UTF8");
  // A server keeps its database open while sessions come and go. Without another attachment
  // the embedded engine would close the database after each session and open it again for the
  // next: cold caches and start-up work of its own threads inside some measured jobs.
  db::Database server;
  server.DatabaseName = database;
  server.DBParams = {"user_name=SYSDBA", "lc_ctype=WIN1251"};
  server.Open();
  // Bill 5001 grows to 20 rows; bill 5002 has one new row for the kitchen.
  for (int i = 0; i < 18; ++i)
    print_test::ExecSql(database,
                        "insert into dealership03 (idinvoice03, idcommodity, saleprice, "
                        "quantityfactor, quantitybox, quantity, salepriceexpect, salepricedoc, "
                        "isgo, xf_print) values (5001, " +
                            std::to_string(1001 + i % 3) + ", 95, 1, 1, 1, 95, 95, -1, 1)");
  // The first job of a thread loads its fonts; a session's worker is past that.
  {
    print_test::TestSession warm(database);
    warm.PaperWidth = 1;
    warm.OpenBill(5002);
    warm.printing->PrintReport(PrintFinalBill, 0);
    warm.printing->ServiceBillPrn(ServiceOrder, -1);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  server.Close();
  report::SetPrintBackend(nullptr);
  SetExeFileNameForTesting("");
  return 0;
}
