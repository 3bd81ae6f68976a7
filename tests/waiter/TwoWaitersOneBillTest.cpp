// Two waiters on one bill without the bill claim (company option OP16 = 0), each in a session
// of their own on loopback: dishes added at the same moment are each stored once and neither
// waiter sees the engine's conflict text.
#include <gtest/gtest.h>

#include "DemoDb.h"
#include "OrderScreen.h"
#include "common/ULang.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/db/Retry.h"
#include "platform/db/Transaction.h"

namespace waitertest {
namespace {

const char* const kBorshch = "Борщ український з пампушками";
const char* const kShashlik = "Шашлик зі свинини";

class TwoWaitersOneBill : public ::testing::Test {
 protected:
  void Start(const char* showDialog) {
    shelltest::WriteSettings({.database = db, .extra = {{"ShowDialog", showDialog}}});
    shelltest::Arrange(db).Sql("update company set op16=0");
  }
  // Sends the tap on a dish of the menu list without waiting for the session.
  static void TapDishNoWait(WaiterSession& s, const std::string& dish) {
    const int row = RowOf(s, "mdlSale", "mGrid", dish);
    ASSERT_NE(row, -1) << dish;
    const std::string id = s.Id("mdlSale", "mGrid");
    json args{{"row", row}};
    if (json v = s.PropOf(id, "rv"); v.is_number_integer()) args["v"] = v;
    s.Post(id, "tap", args);
  }
  // The rows of a dish on the open bill of table 4.
  int Rows(int commodity) {
    return std::stoi(Value(db,
                           "select count(*) from dealership03 d join invoice03 i on i.idkey = "
                           "d.idinvoice03 where i.xf_table = 104 and i.idsave = 0 and "
                           "d.idcommodity = " +
                               std::to_string(commodity)));
  }
  std::string db = fixtures::CreateDemoDatabase();
};

TEST_F(TwoWaitersOneBill, FiveRoundsOfSimultaneousDishesStoreEachDishOnce) {
  for (const char* showDialog : {"0", "1"}) {
    SCOPED_TRACE(std::string("ShowDialog ") + showDialog);
    db = fixtures::CreateDemoDatabase();
    Start(showDialog);
    WaiterSession a(kOlena);
    WaiterSession b(kAndrii);
    ASSERT_TRUE(OpenOrder(a, kTable4));
    ASSERT_TRUE(OpenOrder(b, kTable4));
    constexpr int kRounds = 5;
    std::vector<std::string> texts;
    for (int round = 0; round < kRounds; ++round) {
      TapDishNoWait(a, kBorshch);
      TapDishNoWait(b, kShashlik);
      if (*showDialog == '1') {
        // Each waiter's editor is open on the new row; both press Save at once.
        a.Settle();
        b.Settle();
        ASSERT_EQ(a.Front(), "UnimBillrow");
        ASSERT_EQ(b.Front(), "UnimBillrow");
        a.Post(a.Id("UnimBillrow", "UnimBitBtn1"), "click");
        b.Post(b.Id("UnimBillrow", "UnimBitBtn1"), "click");
      }
      a.Settle();
      b.Settle();
      EXPECT_EQ(a.Front(), "mdlSale");
      EXPECT_EQ(b.Front(), "mdlSale");
      for (WaiterSession* s : {&a, &b})
        for (const std::string& t : s->TakeTexts()) texts.push_back(t);
    }
    for (const std::string& t : texts) {
      EXPECT_EQ(t.find("deadlock"), std::string::npos) << t;
      EXPECT_EQ(t.find("update conflicts"), std::string::npos) << t;
    }
    EXPECT_TRUE(texts.empty()) << texts.front();
    EXPECT_EQ(Rows(1001), kRounds);
    EXPECT_EQ(Rows(1014), kRounds);
    EXPECT_EQ(Value(db,
                    "select iif(i.saleamount = (select sum(d.salepricedoc * d.quantity) from "
                    "dealership03 d where d.idinvoice03 = i.idkey and d.isgo <> 2), 'same', "
                    "'differs') from invoice03 i where i.xf_table = 104 and i.idsave = 0"),
              "same");
    a.Close("mdlSale");
    b.Close("mdlSale");
  }
}

// The row editor over a stale row and over a quantity the bill cannot hold: one message, the
// editor stays open, nothing is written, and the corrected row saves.
TEST_F(TwoWaitersOneBill, EditorRefusesAStaleRowOrAnOverlargeQuantityAndSavesTheCorrection) {
  Start("1");
  WaiterSession a(kOlena);
  WaiterSession b(kAndrii);
  ASSERT_TRUE(OpenOrder(a, kTable1));
  ASSERT_TRUE(OpenOrder(b, kTable1));
  auto openCappuccino = [](WaiterSession& s) {
    s.Tap("mdlSale", "bGrid", RowOf(s, "mdlSale", "bGrid", "Капучино"));
    ASSERT_EQ(s.Front(), "UnimBillrow");
  };
  const std::string row =
      "select cast(quantityfactor as integer) || '|' || coalesce(xf_descriptiom, '') from "
      "dealership03 where idkey = 5102";
  openCappuccino(a);
  openCappuccino(b);
  b.Type("UnimBillrow", "UnimDBNumberEdit2", "3", "change");
  b.Click("UnimBillrow", "UnimBitBtn1");
  EXPECT_EQ(b.Front(), "mdlSale");
  ASSERT_EQ(Value(db, row), "3|Без цукру");

  // A's editor still holds quantity 1: its comment is not saved over B's quantity.
  a.Type("UnimBillrow", "UnimDBMemo1", "з корицею", "change");
  a.Click("UnimBillrow", "UnimBitBtn1");
  EXPECT_EQ(a.Front(), "UnimBillrow");
  std::vector<std::string> texts = a.TakeTexts();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0], LangText("billrowchanged"));
  EXPECT_EQ(Value(db, row), "3|Без цукру");
  a.Answer(mrOk);
  a.Type("UnimBillrow", "UnimDBMemo1", "з корицею", "change");
  a.Click("UnimBillrow", "UnimBitBtn1");
  EXPECT_EQ(a.Front(), "mdlSale");
  EXPECT_EQ(Value(db, row), "3|з корицею");

  // A quantity past the bound: refused before anything is written; a smaller one saves.
  openCappuccino(a);
  a.Type("UnimBillrow", "UnimDBNumberEdit2", "999999999", "change");
  a.Click("UnimBillrow", "UnimBitBtn1");
  EXPECT_EQ(a.Front(), "UnimBillrow");
  texts = a.TakeTexts();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].rfind(LangText("billrowtoolarge"), 0), 0u) << texts[0];
  EXPECT_EQ(Value(db, row), "3|з корицею");
  a.Answer(mrOk);
  a.Type("UnimBillrow", "UnimDBNumberEdit2", "2", "change");
  a.Click("UnimBillrow", "UnimBitBtn1");
  EXPECT_EQ(a.Front(), "mdlSale");
  EXPECT_EQ(Value(db, row), "2|з корицею");
}

// A row cancelled with a reason while another waiter's save holds it (its discount statement
// rewrites every row of the bill): the reason is written once the other save ends, or nothing
// changes and the waiter is told; a cancel never lands without its reason.
TEST_F(TwoWaitersOneBill, CancelWithAReasonWaitsOutAnotherWritersHoldOnTheRow) {
  const struct {
    bool released;  // the other writer ends while the cancel waits
    std::string stored, front;
  } cases[] = {
      {true, "2|гість передумав", "mdlSale"},
      {false, "0|", "UnimBillrow"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.released ? "released" : "held throughout");
    db = fixtures::CreateDemoDatabase();
    Start("1");
    db::Database other;
    other.DatabaseName = db;
    other.DBParams = {"user_name=SYSDBA", "lc_ctype=UTF8"};
    other.Open();
    db::Transaction tr(&other);
    tr.TRParams = {"read_committed", "rec_version", "nowait"};
    struct RestoreBackoff {
      ~RestoreBackoff() { db::SetConflictBackoff(nullptr); }
    } restore;
    db::SetConflictBackoff([&](int) {
      if (c.released && tr.Active()) tr.Commit();
    });
    WaiterSession a(kOlena);
    ASSERT_TRUE(OpenOrder(a, kTable1));
    a.Tap("mdlSale", "bGrid", RowOf(a, "mdlSale", "bGrid", "Капучино"));
    ASSERT_EQ(a.Front(), "UnimBillrow");
    // The other waiter's save is in its discount statement now.
    tr.StartTransaction();
    db::Query q(&other, &tr);
    q.SetSQL("update dealership03 set salepricediscount = salepricediscount where idkey = 5102");
    q.ExecQuery();
    a.Click("UnimBillrow", "UnimBitBtn3");
    a.TakeTexts();  // the question for the reason
    a.Answer(mrOk, "гість передумав");
    if (tr.Active()) tr.Rollback();
    EXPECT_EQ(a.Front(), c.front);
    const std::vector<std::string> texts = a.TakeTexts();
    if (c.released) {
      EXPECT_TRUE(texts.empty()) << texts.front();
    } else {
      ASSERT_EQ(texts.size(), 1u);
      EXPECT_EQ(texts[0], LangText("billrowbusy"));
      a.Answer(mrOk);
    }
    EXPECT_EQ(Value(db,
                    "select isgo || '|' || coalesce(xf_reason, '') from dealership03 where "
                    "idkey = 5102"),
              c.stored);
  }
}

}  // namespace
}  // namespace waitertest
