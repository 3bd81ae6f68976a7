// Saving a bill row as one unit of work: two waiters' sessions on one bill without the bill
// claim (company option OP16 = 0, unless a test turns it on), each on a connection of its own.
// A save that meets the other session's uncommitted write is run again; a save of a row the
// other session changed meanwhile is refused; a failing total leaves nothing; a quantity the
// bill cannot hold is refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "BillSession.h"
#include "DemoDb.h"
#include "platform/db/Retry.h"

namespace billtest {
namespace {

// 128 bits hold every product of two 64-bit numbers.
__extension__ typedef __int128 Int128;

constexpr int kBill = 5002;  // table 2, seat 2: rows 5103 (closed) and 5104 (Caesar, open)
constexpr int kCaesarRow = 5104;
// The waits of a unit of work that meets another writer at every try.
const std::vector<int> kFourWaits{1, 2, 3, 4};

class BillRowSave : public ::testing::Test {
 protected:
  void SetUp() override { office->ExecSQL("update company set op16=0"); }
  void TearDown() override { db::SetConflictBackoff(nullptr); }

  int Count(const std::string& where) {
    return office->QueryValue("select count(*) from dealership03 where " + where).AsInteger();
  }
  // The bill's stored total and the sum of its live rows, as text.
  std::string Total(int bill) {
    return office
        ->QueryValue("select cast(saleamount as numeric(18,3)) from invoice03 where idkey=" +
                     std::to_string(bill))
        .AsString();
  }
  std::string RowSum(int bill) {
    return office
        ->QueryValue(
            "select cast(sum(salepricedoc*quantity) as numeric(18,3)) from dealership03 "
            "where isgo<>2 and idinvoice03=" +
            std::to_string(bill))
        .AsString();
  }
  // The Caesar row of the open bill in edit, with the entered quantity `quantity`; false when
  // the bill has no such row.
  static bool EditCaesar(TBillEngine& e, int quantity) {
    if (!e.DocInside.Locate("IDKEY", rtl::Variant(kCaesarRow))) return false;
    e.DocInside.Edit();
    e.DocInside.FieldByName("QUANTITYFACTOR").SetAsInteger(quantity);
    return true;
  }
  // The back office refuses a bill total over 1000 with its own message.
  void RefuseTotalsOver1000() {
    office->ExecSQL("create exception BILL_TOO_BIG 'Рахунок завеликий'");
    office->ExecSQL(
        "create trigger INVOICE03_LIMIT for invoice03 before update as begin "
        "if (new.saleamount > 1000) then exception BILL_TOO_BIG; end");
  }
  // Another writer in the middle of its own unit of work on the bill: its header row written
  // and not yet committed.
  void HoldHeader(BillSession& other, int bill) {
    other.DocTr.StartTransaction();
    db::Query q(&other.webdatabase, &other.DocTr);
    q.SetSQL("update invoice03 set saleamount=saleamount where idkey=" + std::to_string(bill));
    q.ExecQuery();
  }

  std::string path = fixtures::CreateDemoDatabase();
  std::unique_ptr<db::Database> office = BackOffice(path);
};

TEST_F(BillRowSave, ConflictWithAnotherWritersUnitIsRunAgainAndStoresTheRowOnce) {
  BillSession a(path, kOlena);
  BillSession b(path, kAndrii);
  a.OpenBill(BillOfTableSeat, kTable2, 2);
  b.OpenBill(BillOfTableSeat, kTable2, 2);
  ASSERT_EQ(a.BillKey().AsInteger(), kBill);
  HoldHeader(b, kBill);
  std::vector<int> waits;
  // B's unit ends while A waits before its second try.
  db::SetConflictBackoff([&](int n) {
    waits.push_back(n);
    if (b.DocTr.Active()) b.DocTr.Commit();
  });
  a.AppendDish(kBorshch);
  ASSERT_NO_THROW(a.Bill().PostBillRow());
  EXPECT_EQ(waits, std::vector<int>{1});
  EXPECT_EQ(a.Bill().DocInside.State(), db::dsBrowse);
  EXPECT_EQ(Count("idinvoice03=5002 and idcommodity=1001"), 1);
  EXPECT_EQ(Total(kBill), RowSum(kBill));
  // The header shows the stored total.
  EXPECT_EQ(a.Bill().Doctitle.FieldByName("SALEAMOUNT").Value().AsString(), Total(kBill));
}

TEST_F(BillRowSave, ConflictThatOutlastsEveryTryIsOneClearMessageAndSaveWorksAfterwards) {
  struct Case {
    const char* name;
    int lang;
    const char* text;
  };
  const Case cases[] = {
      {"Ukrainian", 1, "Інший офіціант саме змінює цей рахунок"},
      {"Hungarian", 2, "Egy másik pincér éppen módosítja ezt a számlát"},
      {"English", 3, "Another waiter is changing this bill right now"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BillSession a(path, kOlena, c.lang);
    BillSession b(path, kAndrii);
    a.OpenBill(BillOfTableSeat, kTable2, 2);
    const int before = Count("idinvoice03=5002");
    HoldHeader(b, kBill);
    std::vector<int> waits;
    db::SetConflictBackoff([&](int n) { waits.push_back(n); });
    a.AppendDish(kSolyanka);
    try {
      a.Bill().PostBillRow();
      ADD_FAILURE() << "the save went through a held header";
    } catch (const BillRowRefused& e) {
      EXPECT_EQ(e.reason, BillRowRefused::Reason::Busy);
      const std::string text = e.what();
      EXPECT_NE(text.find(c.text), std::string::npos) << text;
      EXPECT_EQ(text.find("deadlock"), std::string::npos) << text;
      EXPECT_EQ(text.find("concurrent"), std::string::npos) << text;
    }
    // Four repetitions after the first try, each after a longer wait.
    EXPECT_EQ(waits, kFourWaits);
    EXPECT_EQ(Count("idinvoice03=5002"), before);
    // The row is still being edited: once the other writer is done, Save stores it once.
    ASSERT_EQ(a.Bill().DocInside.State(), db::dsInsert);
    b.DocTr.Commit();
    a.Bill().PostBillRow();
    EXPECT_EQ(Count("idinvoice03=5002"), before + 1);
    EXPECT_EQ(Total(kBill), RowSum(kBill));
    db::SetConflictBackoff(nullptr);
    // Leave the bill as it was for the next language.
    office->ExecSQL("delete from dealership03 where idinvoice03=5002 and idcommodity=1002");
    office->ExecSQL(
        "update invoice03 set saleamount=(select sum(salepricedoc*quantity) from dealership03 "
        "where idinvoice03=5002 and isgo<>2) where idkey=5002");
  }
}

// A row's cancellation is the same unit of work: run again while the other writer holds the
// header, refused with the same message when it holds it through every try.
TEST_F(BillRowSave, DeleteRunsAgainWhileAnotherWriterHoldsTheBill) {
  const struct {
    const char* what;
    bool releasedAtFirstWait;
    std::vector<int> waits;
    const char* stored;  // the Caesar row's ISGO afterwards
  } cases[] = {
      {"held throughout", false, kFourWaits, "0"},
      {"released at the first wait", true, {1}, "2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    BillSession a(path, kOlena, 3);
    BillSession b(path, kAndrii);
    a.OpenBill(BillOfTableSeat, kTable2, 2);
    ASSERT_TRUE(a.Bill().DocInside.Locate("IDKEY", rtl::Variant(kCaesarRow)));
    HoldHeader(b, kBill);
    std::vector<int> waits;
    db::SetConflictBackoff([&](int n) {
      waits.push_back(n);
      if (c.releasedAtFirstWait && b.DocTr.Active()) b.DocTr.Commit();
    });
    if (c.releasedAtFirstWait) {
      EXPECT_NO_THROW(a.Bill().DeleteBillRow());
    } else {
      try {
        a.Bill().DeleteBillRow();
        ADD_FAILURE() << "the row was cancelled through a held header";
      } catch (const BillRowRefused& e) {
        EXPECT_EQ(e.reason, BillRowRefused::Reason::Busy);
        EXPECT_NE(std::string(e.what()).find("Another waiter is changing this bill right now"),
                  std::string::npos)
            << e.what();
      }
      b.DocTr.Rollback();
    }
    db::SetConflictBackoff(nullptr);
    EXPECT_EQ(waits, c.waits);
    EXPECT_FALSE(a.DocTr.Active());
    EXPECT_EQ(office->QueryValue("select isgo from dealership03 where idkey=5104").AsString(),
              c.stored);
    EXPECT_EQ(Total(kBill), RowSum(kBill));
  }
}

// With the bill claim on, the other writer takes the header whenever this session's unit runs
// (the unit lets go of the claim) and lets it go as the unit ends. Every try of an edited row's
// save meets it; each failed try is rolled back before the next, so the refusal leaves no
// transaction behind and the claim is taken again.
TEST_F(BillRowSave, EachFailedTryIsRolledBackAndTheClaimIsTakenAgain) {
  office->ExecSQL("update company set op16=1");
  BillSession a(path, kOlena);
  BillSession b(path, kAndrii);
  a.OpenBill(BillOfTableSeat, kTable2, 2);
  ASSERT_TRUE(a.Claimed());
  TBillEngine& e = a.Bill();
  int starts = 0;
  struct HeaderHeldWhileUnitRuns {
    BillSession& a;
    std::function<void(db::Transaction&)> start = a.DocTr.BeforeStart;
    std::function<void(db::Transaction&, db::EndAction, bool)> end = a.DocTr.AfterEnd;
    ~HeaderHeldWhileUnitRuns() {
      a.DocTr.BeforeStart = start;
      a.DocTr.AfterEnd = end;
    }
  } held{a};
  a.DocTr.BeforeStart = [&](db::Transaction& t) {
    held.start(t);
    ++starts;
    HoldHeader(b, kBill);
  };
  a.DocTr.AfterEnd = [&](db::Transaction& t, db::EndAction action, bool force) {
    if (b.DocTr.Active()) b.DocTr.Rollback();
    held.end(t, action, force);
  };
  std::vector<int> waits;
  db::SetConflictBackoff([&](int n) { waits.push_back(n); });

  ASSERT_TRUE(EditCaesar(e, 2));
  try {
    e.PostBillRow();
    ADD_FAILURE() << "the save went through a held header";
  } catch (const BillRowRefused& r) {
    EXPECT_EQ(r.reason, BillRowRefused::Reason::Busy);
  }
  EXPECT_EQ(starts, 1 + TBillEngine::kConflictRepetitions);
  EXPECT_EQ(waits, kFourWaits);
  EXPECT_FALSE(a.DocTr.Active());
  EXPECT_FALSE(b.DocTr.Active());
  EXPECT_TRUE(a.Claimed());
  EXPECT_EQ(Count("idkey=5104 and quantityfactor=1"), 1);

  // The other writer is done: the same edit saves once, and the claim is held again.
  a.DocTr.BeforeStart = held.start;
  a.DocTr.AfterEnd = held.end;
  ASSERT_EQ(e.DocInside.State(), db::dsEdit);
  e.PostBillRow();
  EXPECT_EQ(Count("idkey=5104 and quantityfactor=2"), 1);
  EXPECT_EQ(Total(kBill), RowSum(kBill));
  EXPECT_TRUE(a.Claimed());
}

// Both waiters tap a dish at the same moment, five times over, with the real waits.
TEST_F(BillRowSave, SimultaneousDishesOfTwoWaitersAreEachStoredOnce) {
  BillSession a(path, kOlena);
  BillSession b(path, kAndrii);
  a.OpenBill(BillOfTableSeat, kTable2, 2);
  b.OpenBill(BillOfTableSeat, kTable2, 2);
  const int before = Count("idinvoice03=5002");
  constexpr int kRounds = 5;
  std::barrier start(2);
  std::atomic<int> failures{0};
  std::string errors[2];
  auto waiter = [&](BillSession& s, int dish, std::string& error) {
    for (int i = 0; i < kRounds; ++i) {
      start.arrive_and_wait();
      try {
        s.AppendDish(dish);
        s.Bill().PostBillRow();
      } catch (const std::exception& e) {
        ++failures;
        error += std::string(e.what()) + "\n";
        s.Bill().DocInside.Cancel();
      }
    }
  };
  std::thread ta([&] { waiter(a, kBorshch, errors[0]); });
  std::thread tb([&] { waiter(b, kSolyanka, errors[1]); });
  ta.join();
  tb.join();
  EXPECT_EQ(failures.load(), 0) << errors[0] << errors[1];
  EXPECT_EQ(Count("idinvoice03=5002 and idcommodity=1001"), kRounds);
  EXPECT_EQ(Count("idinvoice03=5002 and idcommodity=1002"), kRounds);
  EXPECT_EQ(Count("idinvoice03=5002"), before + 2 * kRounds);
  EXPECT_EQ(Total(kBill), RowSum(kBill));
}

// B sets the Caesar to 3; A, whose list still shows 1, adds a comment to it.
TEST_F(BillRowSave, StaleRowIsRefusedAndShowsTheOtherWaitersValues) {
  BillSession a(path, kOlena, 3);
  BillSession b(path, kAndrii);
  a.OpenBill(BillOfTableSeat, kTable2, 2);
  b.OpenBill(BillOfTableSeat, kTable2, 2);
  TBillEngine& ea = a.Bill();
  TBillEngine& eb = b.Bill();
  ASSERT_TRUE(EditCaesar(eb, 3));
  eb.PostBillRow();
  const std::string totalAfterB = Total(kBill);

  ASSERT_TRUE(ea.DocInside.Locate("IDKEY", rtl::Variant(kCaesarRow)));
  EXPECT_EQ(ea.DocInside.FieldByName("QUANTITYFACTOR").AsInteger(), 1);
  ea.DocInside.Edit();
  ea.DocInside.FieldByName("XF_DESCRIPTIOM").SetAsString("без соусу");
  try {
    ea.PostBillRow();
    ADD_FAILURE() << "the stale row was saved";
  } catch (const BillRowRefused& e) {
    EXPECT_EQ(e.reason, BillRowRefused::Reason::Changed);
    EXPECT_NE(std::string(e.what()).find("Another waiter has changed this row"), std::string::npos)
        << e.what();
  }
  // Nothing written: B's quantity and total stand.
  EXPECT_EQ(office
                ->QueryValue("select cast(quantityfactor as integer) || '|' || "
                             "coalesce(xf_descriptiom, '') from dealership03 where idkey=5104")
                .AsString(),
            "3|");
  EXPECT_EQ(Total(kBill), totalAfterB);
  EXPECT_FALSE(a.DocTr.Active());
  // A sees the row as stored and edits it again: now it saves.
  EXPECT_EQ(ea.DocInside.State(), db::dsBrowse);
  EXPECT_EQ(ea.DocInside.FieldByName("IDKEY").AsInteger(), kCaesarRow);
  EXPECT_EQ(ea.DocInside.FieldByName("QUANTITYFACTOR").AsInteger(), 3);
  ea.DocInside.Edit();
  ea.DocInside.FieldByName("XF_DESCRIPTIOM").SetAsString("без соусу");
  ea.PostBillRow();
  EXPECT_EQ(office
                ->QueryValue("select cast(quantityfactor as integer) || '|' || xf_descriptiom "
                             "from dealership03 where idkey=5104")
                .AsString(),
            "3|без соусу");
  EXPECT_EQ(Total(kBill), RowSum(kBill));
}

// Any stored column counts, the last one compared as well as the others: a row another waiter
// sent to the kitchen meanwhile is not marked unsent again by a stale save, and a note another
// waiter wrote meanwhile is not lost.
TEST_F(BillRowSave, RowChangedMeanwhileInAnyColumnIsRefused) {
  const struct {
    const char* what;
    const char* change;  // what the other waiter wrote meanwhile
    const char* column;
    const char* value;   // what the row then holds and shows
  } cases[] = {
      {"sent to the kitchen", "xf_print=1", "XF_PRINT", "1"},
      {"a note written", "xf_descriptiom='без цибулі'", "XF_DESCRIPTIOM", "без цибулі"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    office->ExecSQL("update dealership03 set xf_print=0, xf_descriptiom=null where idkey=5104");
    BillSession a(path, kOlena);
    a.OpenBill(BillOfTableSeat, kTable2, 2);
    TBillEngine& e = a.Bill();
    ASSERT_TRUE(EditCaesar(e, 2));
    office->ExecSQL(std::string("update dealership03 set ") + c.change + " where idkey=5104");
    EXPECT_THROW(e.PostBillRow(), BillRowRefused);
    EXPECT_EQ(office
                  ->QueryValue(std::string("select ") + c.column +
                               " || '|' || cast(quantityfactor as integer) from dealership03 "
                               "where idkey=5104")
                  .AsString(),
              std::string(c.value) + "|1");
    EXPECT_EQ(e.DocInside.FieldByName(c.column).AsString(), c.value);
    EXPECT_FALSE(a.DocTr.Active());
  }
}

TEST_F(BillRowSave, FailingTotalLeavesNoRowAndACorrectedQuantitySaves) {
  RefuseTotalsOver1000();
  BillSession a(path, kOlena);
  a.OpenBill(BillOfTableSeat, kTable2, 2);
  const std::string total = Total(kBill);
  const int before = Count("idinvoice03=5002");
  a.AppendDish(kBorshch);
  a.Bill().DocInside.FieldByName("QUANTITYFACTOR").SetAsInteger(20);
  try {
    a.Bill().PostBillRow();
    ADD_FAILURE() << "the total statement did not fail";
  } catch (const BillRowRefused&) {
    ADD_FAILURE() << "the back office's own refusal is its message";
  } catch (const db::DbError& e) {
    EXPECT_NE(std::string(e.what()).find("Рахунок завеликий"), std::string::npos) << e.what();
  }
  EXPECT_EQ(Count("idinvoice03=5002"), before);
  EXPECT_EQ(Total(kBill), total);
  EXPECT_FALSE(a.DocTr.Active());
  ASSERT_EQ(a.Bill().DocInside.State(), db::dsInsert);
  a.Bill().DocInside.FieldByName("QUANTITYFACTOR").SetAsInteger(2);
  a.Bill().PostBillRow();
  EXPECT_EQ(Count("idinvoice03=5002 and idcommodity=1001"), 1);
  EXPECT_EQ(Total(kBill), RowSum(kBill));
}

TEST_F(BillRowSave, FailingTotalOfAnEditedRowKeepsTheStoredRow) {
  RefuseTotalsOver1000();
  BillSession a(path, kOlena);
  a.OpenBill(BillOfTableSeat, kTable2, 2);
  TBillEngine& e = a.Bill();
  ASSERT_TRUE(EditCaesar(e, 10));
  EXPECT_THROW(e.PostBillRow(), db::DbError);
  EXPECT_EQ(Count("idkey=5104 and quantityfactor=1"), 1);
  // Still in edit, with the waiter's value: a smaller one saves.
  ASSERT_EQ(e.DocInside.State(), db::dsEdit);
  EXPECT_EQ(e.DocInside.FieldByName("QUANTITYFACTOR").AsInteger(), 10);
  e.DocInside.FieldByName("QUANTITYFACTOR").SetAsInteger(2);
  e.PostBillRow();
  EXPECT_EQ(Count("idkey=5104 and quantityfactor=2"), 1);
}

// The statements compute price x quantity and the bill's sum as 64-bit numbers of 9 decimals.
class QuantityBound : public BillRowSave {
 protected:
  // The largest quantity in thousandths for a row of `price` (thousandths) on a bill whose other
  // rows come to `others` (units of 10^-9).
  static int64_t Largest(Int128 price, Int128 others) {
    const Int128 room = static_cast<Int128>(INT64_MAX) - others;
    const Int128 q = room / (price * 1000);
    return static_cast<int64_t>(q < 999'999'999'999 ? q : 999'999'999'999);
  }
  static std::string Thousandths(int64_t q) {
    std::string frac = std::to_string(q % 1000);
    frac.insert(0, 3 - frac.size(), '0');
    while (!frac.empty() && frac.back() == '0') frac.pop_back();
    return std::to_string(q / 1000) + (frac.empty() ? "" : "." + frac);
  }
  static rtl::Variant Quantity(int64_t thousandths) {
    return rtl::Variant(rtl::Scaled{thousandths, 3});
  }
};

// Each other row counts at its own price (the larger of its two) times its own quantity, and
// the row saved at the larger of its expected and document prices.
TEST_F(QuantityBound, LargestQuantityIsAcceptedAndOneThousandthMoreRefused) {
  // The Caesar (135) three times beside the discounted 85: the other rows' mean price is neither
  // the borshch's price nor their amount over their quantity.
  const char* const kCaesarTimesThree =
      "update dealership03 set quantityfactor=3, quantity=3 where idkey=5104";
  struct Case {
    const char* name;
    int table;  // an empty bill, or bill 5002 with its other rows
    int dish;   // appended; 0: the stored row `row` is edited
    int row;
    const char* arrange;  // run on the demo data first, or nullptr
  };
  const Case cases[] = {
      {"alone on a new bill", kTable3, kSolyanka, 0, nullptr},
      {"beside other rows", kTable2, kSolyanka, 0, nullptr},
      {"beside rows of other prices and quantities", kTable2, kBorshch, 0, kCaesarTimesThree},
      // Row 5103 is billed at 80.75 with the bill's discount card; its expected 85 counts.
      {"a discounted row edited", kTable2, 0, 5103, kCaesarTimesThree},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    path = fixtures::CreateDemoDatabase();
    office = BackOffice(path);
    office->ExecSQL("update company set op16=0");
    if (c.arrange) office->ExecSQL(c.arrange);
    const int seat = c.table == kTable2 ? 2 : NoSeat;
    BillSession a(path, kOlena, 3);
    a.OpenBill(BillOfTableSeat, c.table, seat);
    const int bill = a.BillKey().AsInteger();
    const int added = c.dish ? 1 : 0;
    const int before = Count("idinvoice03=" + std::to_string(bill));
    const Int128 others = static_cast<Int128>(
        office
            ->QueryValue("select coalesce(sum(cast(maxvalue(salepricedoc, salepriceexpect) * "
                         "1000 as bigint) * "
                         "cast(quantity * 1000000 as bigint)), 0) from dealership03 where "
                         "isgo<>2 and idinvoice03=" +
                         std::to_string(bill) + " and idkey<>" + std::to_string(c.row))
            .AsInt64());
    TBillEngine& e = a.Bill();
    if (c.dish) {
      a.AppendDish(c.dish);
    } else {
      ASSERT_TRUE(e.DocInside.Locate("IDKEY", rtl::Variant(c.row)));
      e.DocInside.Edit();
    }
    const rtl::Scaled expect = e.DocInside.FieldByName("SALEPRICEEXPECT").Value().AsScaled();
    const rtl::Scaled doc = e.DocInside.FieldByName("SALEPRICEDOC").Value().AsScaled();
    ASSERT_EQ(expect.scale, 3);
    ASSERT_EQ(doc.scale, 3);
    // The edited row's two prices differ; the larger counts.
    if (!c.dish) {
      ASSERT_GT(expect.value, doc.value);
    }
    const int64_t largest = Largest(std::max(expect.value, doc.value), others);
    EXPECT_EQ(e.LargestQuantity(), largest);

    e.DocInside.FieldByName("QUANTITYFACTOR").SetValue(Quantity(largest + 1));
    try {
      e.PostBillRow();
      ADD_FAILURE() << "one thousandth more was accepted";
    } catch (const BillRowRefused& r) {
      EXPECT_EQ(r.reason, BillRowRefused::Reason::TooLarge);
      EXPECT_EQ(std::string(r.what()),
                "The quantity is too large for this bill. The largest quantity accepted: " +
                    Thousandths(largest));
    }
    EXPECT_EQ(Count("idinvoice03=" + std::to_string(bill)), before);
    ASSERT_EQ(e.DocInside.State(), c.dish ? db::dsInsert : db::dsEdit);

    e.DocInside.FieldByName("QUANTITYFACTOR").SetValue(Quantity(largest));
    ASSERT_NO_THROW(e.PostBillRow());
    EXPECT_EQ(Count("idinvoice03=" + std::to_string(bill)), before + added);
    EXPECT_EQ(Total(bill), RowSum(bill));
    // The bill with its full row opens again, and a further dish no longer fits.
    a.OpenBill(BillOfTableSeat, c.table, seat);
    EXPECT_EQ(e.DocInside.RecordCount(), before + added);
    a.AppendDish(kSolyanka);
    EXPECT_THROW(e.PostBillRow(), BillRowRefused);
    e.DocInside.Cancel();
  }
}

// A bill holding a row stored before quantities were bounded opens, and the row can be
// corrected or cancelled.
TEST_F(QuantityBound, BillWithAnOverflowingRowOpensAndTheRowCanBeCorrectedOrCancelled) {
  for (const bool correct : {true, false}) {
    SCOPED_TRACE(correct ? "corrected" : "cancelled");
    office->ExecSQL(
        "update dealership03 set quantityfactor=4820000000017, quantity=4820000000017 "
        "where idkey=5104");
    BillSession a(path, kOlena);
    a.OpenBill(BillOfTableSeat, kTable2, 2);
    TBillEngine& e = a.Bill();
    ASSERT_TRUE(e.Doctitle.Active());
    ASSERT_TRUE(e.DocInside.Active());
    ASSERT_TRUE(e.DocInside.Locate("IDKEY", rtl::Variant(kCaesarRow)));
    EXPECT_TRUE(e.DocInside.FieldByName("SALEAMOUNT").IsNull());
    if (correct) {
      e.DocInside.Edit();
      e.DocInside.FieldByName("QUANTITYFACTOR").SetAsInteger(2);
      e.PostBillRow();
      EXPECT_EQ(Count("idkey=5104 and quantity=2 and isgo=0"), 1);
    } else {
      e.DeleteBillRow();
      EXPECT_EQ(Count("idkey=5104 and isgo=2"), 1);
    }
    EXPECT_EQ(Total(kBill), RowSum(kBill));
  }
}

}  // namespace
}  // namespace billtest
