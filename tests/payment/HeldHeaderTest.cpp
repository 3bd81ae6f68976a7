// Another waiter's unit of work holds the bill's header (its row save writing the total) while
// this waiter saves the payment, prints the pre-bill or cancels a row: the write is run again
// after each wait, and when the header stays held through every try it is refused whole with
// one translated message.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "BillScreens.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/db/Retry.h"
#include "platform/db/Transaction.h"
#include "session/MainModule.h"

namespace waitertest {
namespace {

using Strings = std::vector<std::string>;

class HeldHeader : public BillScreens {
 protected:
  void SetUp() override {
    BillScreens::SetUp();
    shelltest::Arrange(db).Sql("update company set op16 = 0");
  }
  void TearDown() override {
    db::SetConflictBackoff(nullptr);
    BillScreens::TearDown();
  }
  // Bill 5001 as the back office holds it: the header's state and amounts, each row's state,
  // reason, quantity and price.
  std::vector<std::vector<std::string>> BillState() const {
    auto state = Select(db,
                        "select idsave, invoicediscount, saleamount, amountpay, xf_print1 "
                        "from invoice03 where idkey = 5001");
    for (auto& row : Select(db,
                            "select idkey, isgo, xf_reason, quantity, salepricedoc, xf_print "
                            "from dealership03 where idinvoice03 = 5001 order by idkey"))
      state.push_back(row);
    return state;
  }
};

TEST_F(HeldHeader, AWriteIsRunAgainOrRefusedWholeWithOneMessage) {
  enum Held { Throughout, UntilFirstWait };
  auto pay = [](WaiterSession& s) {
    s.TitleButton("mdlSale", 1);
    s.Click("mdlSale", "UnimMenuItem2");
    s.Type("BillPayment", "UnimDBNumberEdit1", "500");
    s.Click("BillPayment", "UnimBitBtn3");
  };
  auto preBill = [](WaiterSession& s) {
    s.TitleButton("mdlSale", 1);
    s.Click("mdlSale", "UnimMenuItem4");
  };
  auto cancelRow = [](WaiterSession& s) {
    s.Tap("mdlSale", "bGrid", RowOf(s, "mdlSale", "bGrid", "Капучино"));
    s.Click("UnimBillrow", "UnimBitBtn3");
    s.TakeTexts();  // the question for the reason
    s.Answer(mrOk, "гість передумав");
  };
  const std::vector<int> fourWaits{1, 2, 3, 4};
  const struct {
    const char* what;
    Held held;
    std::function<void(WaiterSession&)> write;
    const char* message;  // the key of the one message; none when empty
    const char* front;
    // (query, value) of what was stored; nothing may have changed when empty.
    std::vector<std::pair<std::string, std::string>> stored;
  } cases[] = {
      {"payment, held throughout", Throughout, pay, "billbusy", "BillPayment", {}},
      {"payment, released", UntilFirstWait, pay, "", "mdlSale",
       {{"select amountpay from invoice03 where idkey = 5001", "500"}}},
      // The pre-bill has printed; its mark is what may have to wait.
      {"pre-bill, held throughout", Throughout, preBill, "prebillnotmarked", "mdlSale", {}},
      {"pre-bill, released", UntilFirstWait, preBill, "", "mdlSale",
       {{"select xf_print1 from invoice03 where idkey = 5001", "1"}}},
      {"row's cancellation, held throughout", Throughout, cancelRow, "billrowbusy", "UnimBillrow",
       {}},
      {"row's cancellation, released", UntilFirstWait, cancelRow, "", "mdlSale",
       {{"select isgo || ' ' || xf_reason from dealership03 where idkey = 5102",
         "2 гість передумав"},
        {"select saleamount from invoice03 where idkey = 5001", "170"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    db = fixtures::CreateDemoDatabase();
    Settings();
    Spooled();
    shelltest::Arrange(db).Sql("update company set op16 = 0");
    WaiterSession s(kAndrii);
    ASSERT_TRUE(OpenOrder(s, kTable1));
    const std::string message =
        s.Run([&](TUniMainModule&) { return *c.message ? LangText(c.message) : std::string(); });
    const auto before = BillState();

    db::Database other;
    other.DatabaseName = db;
    other.DBParams = {"user_name=SYSDBA", "lc_ctype=UTF8"};
    other.Open();
    db::Transaction tr(&other);
    tr.TRParams = {"read_committed", "rec_version", "nowait"};
    tr.StartTransaction();
    db::Query hold(&other, &tr);
    hold.SetSQL("update invoice03 set saleamount = saleamount where idkey = 5001");
    hold.ExecQuery();
    std::vector<int> waits;
    db::SetConflictBackoff([&](int n) {
      waits.push_back(n);
      if (c.held == UntilFirstWait && tr.Active()) tr.Rollback();
    });
    c.write(s);
    db::SetConflictBackoff(nullptr);
    if (tr.Active()) tr.Rollback();

    EXPECT_EQ(waits, c.held == Throughout ? fourWaits : std::vector<int>{1});
    EXPECT_EQ(s.TakeTexts(), message.empty() ? Strings{} : Strings{message});
    EXPECT_EQ(s.Front(), c.front);
    if (c.stored.empty()) {
      EXPECT_EQ(BillState(), before);
    }
    for (const auto& [sql, value] : c.stored) EXPECT_EQ(Sql(sql), value) << sql;
  }
}

}  // namespace
}  // namespace waitertest
