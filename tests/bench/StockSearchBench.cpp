// The goods receipt's search on a generated catalogue (db/create-catalogue.sh, 100 000 goods by
// default), warm, Release build: an item code, a main barcode, an extra barcode and a brand
// name of about 1 000 hits.
//   - the search alone in the session: the receipt search dataset read again with the filter,
//     the receipt's date and company (what the screen's Enter runs before it lists or adds);
//   - Enter in the receipt's search text over loopback HTTP (the page protocol as a browser
//     sends it) up to the poll answer that carries the list, and the bytes of that answer as
//     JSON and gzip. The single hits are added at once (ShowDialog 0), as a scanner's are.
//
//   build/release/tests/bench/stock_search_bench <catalogue database> [runs]
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "BillRoad.h"
#include "BillSession.h"
#include "WaiterHarness.h"
#include "common/UCommonDB.h"
#include "common/Ucommon.h"
#include "platform/rtl/DateTime.h"
#include "screens/stock/UmdInvoice01Data.h"
#include "session/MainModule.h"

namespace {

using billbench::Gzipped;
using billbench::Now;
using billbench::Stats;
using billbench::Summarise;

std::string catalogue;
int runs = 50;
constexpr int kReceipt = 960000;

struct Case {
  const char* what;
  std::string text;
};

// The catalogue's texts of each case: item 777's code and barcode, the first extra barcode, and
// the brand of item 5 (every 100th brand value, 1 % of the goods).
std::vector<Case> Cases(db::Database& office) {
  const std::string extra =
      office.QueryValue("select first 1 BARCODE from COMMODITY_BARCODE where BARCODE starting "
                        "with '485' order by IDKEY")
          .AsString();
  const std::string name =
      office.QueryValue("select TEXT from COMMODITY where IDKEY = 100005").AsString();
  const std::string brand = name.substr(name.find(' ') + 1, name.find(' ', name.find(' ') + 1) -
                                                                 name.find(' ') - 1);
  return {{"item code", office.QueryValue("select CODE1 from COMMODITY where IDKEY = 100777").AsString()},
          {"main barcode",
           office.QueryValue("select BARCODE from COMMODITY where IDKEY = 100777").AsString()},
          {"extra barcode", extra},
          {"name fragment", brand}};
}

TEST(StockSearchBench, ReceiptSearch) {
  ASSERT_FALSE(catalogue.empty()) << "usage: stock_search_bench <catalogue database> [runs]";
  auto office = billtest::BackOffice(catalogue);
  office->ExecSQL(
      "update or insert into INVOICE01 (IDKEY, IDPARENT, IDCOMPANY, IDDATE, IDNO, IDCURRENCY, "
      "RATEAMOUNT, RATEAMOUNTSALE, TAXNDS, TAXNDSTYPE, TAXAMOUNT, IDDEPOT, IDSUPPLIER, IDSAVE) "
      "values (960000, 960000, 1, current_date, 'ПН-БЕНЧ', 'UAH', 1, 1, 0, 0, 0, 1, 1, 0)");
  const std::vector<Case> cases = Cases(*office);
  shelltest::WriteSettings({.database = catalogue, .appType = "lumex",
                            .extra = {{"ShowDialog", "0"}}});
  waitertest::WaiterSession s("4444", "", false);
  s.Run([](TUniMainModule& m) {
    m.Invoice01.ParamByName("IDDate") = rtl::Variant::Date(rtl::Today());
    ReopenDataSets({&m.Invoice01}, false);
    mdlInvoice01Data().OpenDoc(kReceipt);
    mdlInvoice01Data().Show();
  });
  std::printf("goods receipt search, %d runs per case after 3 warm-up\n", runs);
  for (const Case& c : cases) {
    // The search alone, timed in the session.
    std::vector<double> query;
    int hits = 0;
    for (int i = 0; i < runs + 3; ++i) {
      auto [ms, n] = s.Run([&](TUniMainModule& m) {
        db::TpFIBDataSet& search = m.ItemsSearch_Inv01;
        const double t0 = Now();
        search.ParamByName("SearchMacro").SetAsString(BuildItemSearchFilter(c.text));
        search.ParamByName("IDDate") = rtl::Variant::Date(rtl::Today());
        search.ParamByName("IDCompany") = 1;
        search.ParamByName("IDCurrency").SetAsString("UAH");
        ReopenDataSets({&search}, false);
        const double took = Now() - t0;
        const int count = search.RecordCount();
        CloseDataSetList({&search});
        return std::pair{took, count};
      });
      if (i >= 3) query.push_back(ms);
      hits = n;
    }
    // Enter over HTTP, and what its answer carries.
    std::vector<double> enter;
    std::string sent;
    for (int i = 0; i < runs + 3; ++i) {
      // Each Enter finds an empty list, as after the previous row was added: its answer carries
      // the new hits, not only the current row of a list the page already holds.
      s.Run([](TUniMainModule& m) { CloseDataSetList({&m.ItemsSearch_Inv01}); });
      const size_t from = s.Ops().size();
      const double t0 = Now();
      s.Type("mdlInvoice01Data", "SearchText", c.text, "keyup", 13);
      const double ms = Now() - t0;
      if (i >= 3) enter.push_back(ms);
      sent.clear();
      for (size_t k = from; k < s.Ops().size(); ++k) sent += s.Ops()[k].dump();
    }
    const Stats q = Summarise(query), e = Summarise(enter);
    std::printf("%-14s %5d hits  search median %7.2f ms p99 %7.2f ms   Enter over HTTP median "
                "%7.2f ms p99 %7.2f ms   answer %zu bytes, %zu gzip\n",
                c.what, hits, q.median, q.p99, e.median, e.p99, sent.size(), Gzipped(sent));
  }
  office->ExecSQL("delete from DEALERSHIP01 where IDINVOICE01 = 960000");
  office->ExecSQL("delete from INVOICE01 where IDKEY = 960000");
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (argc > 1) catalogue = argv[1];
  if (argc > 2) runs = std::max(5, atoi(argv[2]));
  return RUN_ALL_TESTS();
}
