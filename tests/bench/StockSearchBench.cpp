// The item searches of the stock screens on a generated catalogue (db/create-catalogue.sh,
// 100 000 goods by default), warm, Release build:
//   - the search frame of a document's contents screen (an inventory, both of its branches)
//     and of the price checker: an item code, a main barcode, an extra barcode, a weight
//     barcode and a name fragment of about 1 000 goods (the goal: a median of at most 50 ms,
//     and an answer within one window of rows), then without a goal a fragment of about 20 000
//     goods, a mixed text, and the rows page of the catalogue's inventory of 2 000 rows. Each
//     is Enter (or the title button) over loopback HTTP, as a browser sends it, until the
//     session is idle again, with the bytes of what it sent as JSON and gzip; a one-hit
//     inventory search answers with the row editor, which is cancelled unmeasured. Where the
//     time goes: the stock procedure alone, the search read whole without and with its display
//     fields;
//   - the goods receipt's search: an item code, a main barcode, an extra barcode and a brand
//     name of about 1 000 hits, in the session and as Enter over loopback HTTP.
// The last line sums up the frame's figures.
//
//   build/release/tests/bench/stock_search_bench <catalogue database> [runs]
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

#include "BillRoad.h"
#include "BillSession.h"
#include "WaiterHarness.h"
#include "common/UCommonDB.h"
#include "common/Ucommon.h"
#include "platform/rtl/DateTime.h"
#include "screens/stock/UmdInvoice01Data.h"
#include "screens/stock/UmdlDocInside.h"
#include "screens/stock/UmdlPriceChecker.h"
#include "session/MainModule.h"

namespace {

using billbench::Gzipped;
using billbench::Now;
using billbench::Stats;
using billbench::Summarise;

std::string catalogue;
int runs = 200;
constexpr int kReceipt = 960000;
// The catalogue's inventory of 2 000 rows.
constexpr int kLargeInventory = 950000;
// The largest answer of any case, for the last line.
size_t largest = 0;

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

// What the search frame finds for the scanner's and the clerk's texts.
struct FrameCase {
  const char* what;
  std::string text;
  const char* group;  // "code", "barcode" or "fragment" for the goal; nullptr without one
};

// The texts: an item with one batch in depot 1 and an extra barcode, a weight item with one
// batch, a brand (1 % of the goods), a kind word (20 %) and a mixed text.
std::vector<FrameCase> FrameCases(db::Database& office) {
  const std::string oneBatch =
      "(select count(*) from REMAINDER_QUICK r where r.IDCOMMODITY = c.IDKEY and r.IDDEPOT = 1 "
      "and r.IDDATE <= current_date) = 1";
  const std::string item =
      office
          .QueryValue("select first 1 c.IDKEY from COMMODITY c where c.IDKEY > 100000 and "
                      "c.CCOL7 = '0' and exists(select b.IDKEY from COMMODITY_BARCODE b where "
                      "b.IDCOMMODITY = c.IDKEY) and " +
                      oneBatch + " order by c.IDKEY")
          .AsString();
  const std::string scale =
      office
          .QueryValue("select first 1 c.CODE1 from COMMODITY c where c.IDKEY > 100000 and "
                      "c.CCOL7 = '1' and " +
                      oneBatch + " order by c.IDKEY")
          .AsString();
  char weight[16];
  std::snprintf(weight, sizeof weight, "29%05d004350", std::atoi(scale.c_str()));
  return {
      {"item code", office.QueryValue("select CODE1 from COMMODITY where IDKEY = " + item).AsString(),
       "code"},
      {"main barcode",
       office.QueryValue("select BARCODE from COMMODITY where IDKEY = " + item).AsString(),
       "barcode"},
      {"extra barcode",
       office
           .QueryValue("select first 1 BARCODE from COMMODITY_BARCODE where IDCOMMODITY = " +
                       item)
           .AsString(),
       "barcode"},
      {"weight barcode", weight, "barcode"},
      {"fragment of ~1 000 goods", "Барін", "fragment"},
      {"fragment of ~20 000 goods", "Печиво", nullptr},
      {"mixed text", "класичний 200", nullptr},
  };
}

// Worst medians of the goal's groups, and the catalogue's size, for the last line.
double worstCode = 0, worstBarcode = 0, worstFragment = 0;
int goods = 0;

void Report(const char* what, int hits, const Stats& t, const std::string& sent) {
  std::printf("%-42s %6d hits  median %8.2f ms  p99 %8.2f ms  answer %8zu B, %7zu B gzip\n",
              what, hits, t.median, t.p99, sent.size(), Gzipped(sent));
  std::fflush(stdout);
}

TEST(StockSearchBench, SearchFrame) {
  ASSERT_FALSE(catalogue.empty()) << "usage: stock_search_bench <catalogue database> [runs]";
  auto office = billtest::BackOffice(catalogue);
  const std::vector<FrameCase> cases = FrameCases(*office);
  goods = office->QueryValue("select count(*) from COMMODITY where IDKEY > 100000 and IDCLASS = 0")
              .AsInteger();
  office.reset();
  shelltest::WriteSettings({.database = catalogue, .appType = "lumex",
                            .extra = {{"ShowDialog", "1"}}});
  waitertest::WaiterSession s("4444", "", false);
  std::printf("stock search frame, %d runs per case after 3 warm-up\n", runs);
  for (int kind : {DocTypeInventory, DocTypePriceCheck}) {
    const char* form = kind == DocTypeInventory ? "mdlDocInside" : "mdlPriceChecker";
    s.Run([&](TUniMainModule&) {
      if (kind == DocTypeInventory) {
        mdlDocInside().SetDocType(DocTypeInventory);
        mdlDocInside().OpenDoc(kLargeInventory);
        mdlDocInside().Show();
      } else {
        mdlDocInside().Close();
        mdlPriceChecker().UpdateThisForm();
        mdlPriceChecker().Show();
      }
    });
    for (const FrameCase& c : cases) {
      std::vector<double> enter;
      std::string sent;
      int hits = 0;
      for (int i = 0; i < runs + 3; ++i) {
        // Each Enter finds an empty list, as after the previous row was added.
        s.Run([](TUniMainModule& m) { CloseDataSetList({&m.ItemsSearch_Inv}); });
        const size_t from = s.Ops().size();
        const double t0 = Now();
        s.Type(form, "SearchText", c.text, "keyup", 13);
        const double ms = Now() - t0;
        if (i >= 3) enter.push_back(ms);
        sent.clear();
        for (size_t k = from; k < s.Ops().size(); ++k) sent += s.Ops()[k].dump();
        if (s.Showing("frmDocInside")) {
          hits = 1;
          s.Click("frmDocInside", "UnimBitBtn2");
        } else {
          hits = s.Run([](TUniMainModule& m) { return m.ItemsSearch_Inv.RecordCount(); });
        }
      }
      const Stats t = Summarise(enter);
      Report((std::string(kind == DocTypeInventory ? "inventory, " : "price check, ") + c.what)
                 .c_str(),
             hits, t, sent);
      largest = std::max(largest, sent.size());
      if (c.group) {
        double& worst = std::string(c.group) == "code"      ? worstCode
                        : std::string(c.group) == "barcode" ? worstBarcode
                                                            : worstFragment;
        worst = std::max(worst, t.median);
      }
      if (kind != DocTypeInventory) continue;
      // Where the time goes, on the session's worker.
      auto [procedure, bare, shown] = s.Run([&](TUniMainModule& m) {
        std::vector<double> p, b, d;
        db::TpFIBDataSet& search = m.ItemsSearch_Inv;
        auto read = [&](std::vector<double>& into) {
          CloseDataSetList({&search});
          m.Stock.SetItemsSearch(kind, c.text, m.POSSetting->CurrrentDepot);
          const double t0 = Now();
          ReopenDataSets({&search}, false);
          into.push_back(Now() - t0);
        };
        for (int i = 0; i < 5; ++i) {
          const double t0 = Now();
          m.webdatabase.QueryValue(
              "select count(*) from SP_QUICK_REMAINDER(1, 67, current_date, null)");
          p.push_back(Now() - t0);
          const auto calc = search.OnCalcFields;
          search.OnCalcFields = nullptr;
          read(b);
          search.OnCalcFields = calc;
          read(d);
        }
        CloseDataSetList({&search});
        return std::tuple{Summarise(p).median, Summarise(b).median, Summarise(d).median};
      });
      std::printf("%-42s where: stock procedure %.1f ms, search read whole %.1f ms, with its "
                  "display fields %.1f ms\n",
                  "", procedure, bare, shown);
    }
  }
  // The rows page of the large inventory: the title button reads its rows again.
  s.Run([](TUniMainModule&) {
    mdlPriceChecker().Close();
    mdlDocInside().SetDocType(DocTypeInventory);
    mdlDocInside().OpenDoc(kLargeInventory);
    mdlDocInside().Show();
  });
  std::vector<double> page;
  std::string sent;
  int rows = 0;
  for (int i = 0; i < runs + 3; ++i) {
    // The rows changed since the page was last shown, so the list starts afresh.
    rows = s.Run([](TUniMainModule& m) {
      const int n = m.InventoryData.RecordCount();
      m.InventoryData.Close();
      return n;
    });
    const size_t from = s.Ops().size();
    const double t0 = Now();
    s.TitleButton("mdlDocInside", 2);
    const double ms = Now() - t0;
    if (i >= 3) page.push_back(ms);
    sent.clear();
    for (size_t k = from; k < s.Ops().size(); ++k) sent += s.Ops()[k].dump();
    s.TitleButton("mdlDocInside", 1);
  }
  Report("rows page of the 2 000-row inventory", rows, Summarise(page), sent);
  largest = std::max(largest, sent.size());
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
        m.Stock.SetReceiptSearch(c.text, rtl::Variant::Date(rtl::Today()), 1);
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
    largest = std::max(largest, sent.size());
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
  const int failed = RUN_ALL_TESTS();
  std::printf("stock search at %d goods: median code %.0f ms, barcode %.0f ms, fragment %.0f ms; "
              "largest answer %zu bytes\n",
              goods, worstCode, worstBarcode, worstFragment, largest);
  return failed;
}
