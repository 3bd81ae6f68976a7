// Time of one print job from the template file to the finished PDF page: a pre-bill of 20
// rows and a kitchen ticket, each read from disk, prepared against the host's datasets,
// variables, functions and template queries, and rendered. Reports the median and p99.
//   build/…/tests/bench/report_bench
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>

#include "ReportFixture.h"
#include "platform/report/Canvas.h"
#include "platform/report/Report.h"

namespace {

using report_test::MemoryDataset;
using rtl::Variant;

// Written to POSSale.fr3 by main. The host's runner ignores this SQL and its parameter and hands
// back Rows(rowCount). The host answers DISCOUNT with 268.50, which is above 0, so the discount
// band is printed. The pay row then shows 2685.00 − 268.50 = 2416.50. The `&lt;&gt;` and `&gt;`
// stay escaped because the template is XML.
constexpr const char* kPreBill = R"T(<report width="80">
  <query name="Rows">
    <sql>select d.idkey, c.text, d.quantity, d.salepricedoc, d.saleamount from dealership03 d
         join commodity c on c.idkey = d.idcommodity where d.idinvoice03 = :idkey and d.isgo &lt;&gt; 2</sql>
    <param name="idkey" value="GetTableFieldValue('Doctitle', 'IDKEY')"/>
  </query>
  <band>
    <text align="center" bold="yes" size="11">[frxOptions."NAME"]</text>
    <text align="center">[frxOptions."ADDRESS"]</text>
    <text align="center" bold="yes">Рахунок № [GetTableFieldValue('Doctitle', 'IDKEY')]</text>
    <row><text>[GetRes('lmx_kas_place')]</text><text align="right">[GetTableFieldValue('Doctitle', 'USERNAME')]</text></row>
    <text>Стіл [GetTableFieldValue('Doctitle', 'TABLENAME')]</text>
    <line dashed="yes"/>
  </band>
  <band dataset="Rows">
    <text>[Rows."TEXT"]</text>
    <row>
      <text format="0.###">[Rows."QUANTITY"] x</text>
      <text width="20" align="right" format="0.00">[Rows."SALEPRICEDOC"]</text>
      <text width="22" align="right" format="0.00">[Rows."SALEAMOUNT"]</text>
    </row>
  </band>
  <band>
    <line/>
    <row><text>[GetRes('lmx_d_amount_sale')]</text><text width="25" align="right" format="0.00">[GetTableFieldValue('Doctitle', 'AMOUNT')]</text></row>
  </band>
  <band visible="GetTableFieldValue('Doctitle', 'DISCOUNT') &gt; 0">
    <row><text>[GetRes('lmx_f_discount')]</text><text width="25" align="right" format="0.00">[GetTableFieldValue('Doctitle', 'DISCOUNT')]</text></row>
  </band>
  <band>
    <row><text bold="yes" size="11">[GetRes('lmx_cash_s_pay')]</text><text width="30" align="right" bold="yes" size="11" format="0.00">[GetTableFieldValue('Doctitle', 'AMOUNT') - GetTableFieldValue('Doctitle', 'DISCOUNT')]</text></row>
    <rich align="center"><i>Дякуємо за візит!</i></rich>
    <barcode type="code128" height="10">[GetTableFieldValue('Doctitle', 'IDKEY')]</barcode>
  </band>
</report>)T";

// The idkey parameter is answered by the host with 1001, and iddepot comes from Master_print,
// which is bound to routes (iddepot 12). IDLANG resolves to 1 through the get-value handler, so
// the heading takes the IIF's first branch.
constexpr const char* kTicket = R"T(<report width="80">
  <query name="Rows">
    <sql>select * from dealership03 dea where dea.idinvoice03 = :idkey and dea.xf_print = 0</sql>
    <param name="idkey" value="GetQueryParamValue('xf_prn_slave', 'IDKey')"/>
    <param name="iddepot" value="Master_print.&quot;iddepot&quot;"/>
  </query>
  <band>
    <text align="center" bold="yes" size="14">[IIF(IDLANG = 1, 'Замовлення', 'Request')]</text>
    <text>[Master_print."printername"]</text>
    <row><text bold="yes">[Rows."TABLENAME"]</text><text align="right">[Rows."USERNAME"]</text></row>
    <line/>
  </band>
  <band dataset="Rows">
    <row><text size="11">[Rows."TEXT"]</text><text width="15" align="right" size="11" format="0.###">[Rows."QUANTITY"]</text></row>
    <text italic="yes">[Rows."DESCRIPTION"]</text>
  </band>
</report>)T";

// Names the columns in the same order as the Variants that Rows pushes. A column added here needs
// a value added there at the same place.
std::vector<std::string> RowFields() {
  return {"IDKEY",      "TEXT",      "QUANTITY", "SALEPRICEDOC",
          "SALEAMOUNT", "TABLENAME", "USERNAME", "DESCRIPTION"};
}

// Builds count rows that differ only in their key and their dish name. Each row's scaled figures
// make a consistent line: Scaled{1500,3} is 1.500 and Scaled{8950,2} is 89.50. Their product is
// 134.25, which is Scaled{13425,2}.
std::unique_ptr<MemoryDataset> Rows(int count) {
  std::vector<std::vector<Variant>> rows;
  for (int i = 1; i <= count; ++i)
    rows.push_back({Variant(i),
                    Variant("Вареники з картоплею та грибами, порція " + std::to_string(i)),
                    Variant(rtl::Scaled{1500, 3}), Variant(rtl::Scaled{8950, 2}),
                    Variant(rtl::Scaled{13425, 2}), Variant("Тераса 4 Місце 2"), Variant("Олена"),
                    Variant("без цибулі")});
  return std::make_unique<MemoryDataset>(RowFields(), std::move(rows));
}

// The host's side of a job, as the session module sets it up for each report.
struct Host {
  MemoryDataset company{{"NAME", "ADDRESS"},
                        {{Variant("Кав'ярня «Ліхтар»"), Variant("вул. Липова, 3, Львів")}}};
  MemoryDataset routes{{"IDDEPOT", "PRINTERNAME"}, {{Variant(12), Variant("Kitchen")}}};
  // The number of rows each query returns: 20 for the pre-bill and 4 for the ticket.
  int rowCount;
  // The lambda captures this, so the runner only reads the rowCount of the Host it was built in.
  report_test::FakeQueryRunner runner{
      [this](const std::string&, const std::vector<report::QueryParam>&) {
        return Rows(rowCount);
      }};

  explicit Host(int rows) : rowCount(rows) {}

  void Setup(report::Report& r) {
    // Each function is registered with its argument count so template expressions can call it. The
    // handler below answers only GetRes, GetQueryParamValue and GetTableFieldValue; it returns
    // nullopt for the rest.
    static const std::pair<const char*, int> kFunctions[] = {
        {"Interface_lang", 0},     {"GetRes", 1},
        {"GetCurrencyRes", 1},     {"GetCoinRes", 1},
        {"GetColumnName", 1},      {"GetColumnCheckName", 1},
        {"GetDataList", 1},        {"ReportFileName", 0},
        {"GetQueryParamValue", 2}, {"GetMonthNameUkr", 1},
        {"GetMonthName1Ukr", 1},   {"GenBarCode", 2},
        {"ColorFilter", 0},        {"ColorFilterEx", 1},
        {"ColorFilterBank", 1},    {"GenQRCode", 1},
        {"GetTableFieldValue", 2}};
    for (const auto& [name, count] : kFunctions) r.AddFunction(name, count);
    // IDLANG is matched without regard to case and answers 1; every other name returns nullopt.
    r.SetGetValueHandler([](std::string_view name) -> std::optional<Variant> {
      if (rtl::SameText(name, "IDLANG")) return Variant(1);
      return std::nullopt;
    });
    r.SetUserFunctionHandler(
        [](std::string_view name, const std::vector<Variant>& args) -> std::optional<Variant> {
          if (name == "GetRes") return Variant("Офіціант");
          if (name == "GetQueryParamValue") return Variant(1001);
          if (name != "GetTableFieldValue") return std::nullopt;
          // The field name is upper-cased so that any spelling matches. Fields other than the five
          // listed, such as TABLENAME, fall through to "Тераса 4".
          const std::string field = rtl::AsciiUpper(args[1].AsString());
          if (field == "IDKEY") return Variant(int64_t{2024000123});
          if (field == "AMOUNT") return Variant(rtl::Scaled{268500, 2});
          if (field == "DISCOUNT") return Variant(rtl::Scaled{26850, 2});
          if (field == "USERNAME") return Variant("Олена");
          return Variant("Тераса 4");
        });
    // The template names frxOptions and Master_print are bound to the host's own datasets, which
    // outlive the report because Host outlives each job.
    r.BindDataset("frxOptions", &company);
    r.BindDataset("Master_print", &routes);
    r.SetQueryRunner(&runner);
  }
};

// A fresh Report is made for every call, so each repetition reads the file, prepares it and
// renders it in full. A failed prepare throws with the report's own error text and stops the run.
// The PDF is passed to DoNotOptimize so that rendering is kept.
void RunJob(const std::string& path, Host& host) {
  report::Report r;
  host.Setup(r);
  r.LoadFromFile(path);
  r.SetPrinterName("Kitchen");
  if (!r.PrepareReport()) throw std::runtime_error(r.PrepareError());
  benchmark::DoNotOptimize(r.ExportPdf());
}

// Set in main to a local TempFolder before any benchmark runs.
report_test::TempFolder* folder;

// The Host is built once per benchmark run, outside the timed loop; only RunJob is timed.
void Job(benchmark::State& state, const char* file, int rows) {
  Host host(rows);
  const std::string path = (folder->Path() / file).string();
  for (auto _ : state) RunJob(path, host);
}

// Nearest-rank 99th percentile. With 400 repetitions, ceil(396) − 1 gives index 395, the 396th
// smallest value. With one value the index is 0.
double Percentile99(const std::vector<double>& v) {
  std::vector<double> s = v;
  std::sort(s.begin(), s.end());
  return s[std::min(s.size() - 1, static_cast<size_t>(std::ceil(0.99 * s.size())) - 1)];
}

}  // namespace

// Iterations(1) over 400 repetitions yields 400 single-job times. Only the aggregates, with p99
// added, are reported.
BENCHMARK_CAPTURE(Job, PreBill20Rows, "POSSale.fr3", 20)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(400)
    ->ComputeStatistics("p99", Percentile99)
    ->ReportAggregatesOnly(true);
// The same road for the kitchen ticket, with 4 rows per query.
BENCHMARK_CAPTURE(Job, Ticket, "POSService.fr3", 4)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(400)
    ->ComputeStatistics("p99", Percentile99)
    ->ReportAggregatesOnly(true);

// Fonts come first, then the templates are written to disk, then one warm-up job of each kind
// runs, and only after that do the benchmarks start.
int main(int argc, char** argv) {
  report::InitFonts();
  report_test::TempFolder dir;
  folder = &dir;
  report_test::WriteFile(dir.Path() / "POSSale.fr3", kPreBill);
  report_test::WriteFile(dir.Path() / "POSService.fr3", kTicket);
  // The first job of a thread loads its fonts; a server's worker threads are past that.
  Host warm(20);
  RunJob((dir.Path() / "POSSale.fr3").string(), warm);
  RunJob((dir.Path() / "POSService.fr3").string(), warm);
  benchmark::Initialize(&argc, argv);
  // Unknown arguments end the program with 1 before any benchmark has run.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
