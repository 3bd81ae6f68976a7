// The open-bills screen: the open bills of the shift with an amount, and a tap that opens the
// bill by its id, or says why it cannot.
#include <gtest/gtest.h>

#include <algorithm>

#include "DemoDb.h"
#include "WaiterHarness.h"
#include "WaiterTestData.h"
#include "common/ULang.h"
#include "screens/shell/Mainm.h"

namespace waitertest {
namespace {

const char* const kBillGone = "Рахунок уже закрито або перенесено";

using Rows = std::vector<std::vector<std::string>>;

Rows Sorted(Rows r) {
  std::sort(r.begin(), r.end());
  return r;
}

class OpenBillsTest : public DemoCopyTest {
 protected:
  void OpenList(WaiterSession& s) {
    s.Run([](TUniMainModule&) { MainmForm().Show(); });
    s.Click("MainmForm", "UnimBitBtn3");
  }
  // Taps the row whose table column reads `table`.
  void TapBill(WaiterSession& s, const std::string& table) {
    Rows rows = s.Rows("mdlBills", "GridBills");
    for (size_t i = 0; i < rows.size(); ++i)
      if (rows[i][0] == table) return s.Tap("mdlBills", "GridBills", static_cast<int>(i));
    ADD_FAILURE() << "no bill of table '" << table << "'";
  }
  int OpenedBill(WaiterSession& s) {
    return s.Run([](TUniMainModule& m) {
      return m.Doctitle.Active() ? m.Doctitle.FieldByName("IDKEY").AsInteger() : 0;
    });
  }

};

TEST_F(OpenBillsTest, ListsTheOpenBillsOfTheShiftWithAnAmount) {
  WaiterSession s(kAndrii);
  const auto titles = s.Run([](TUniMainModule&) {
    return std::vector<std::string>{LangText("openbills"), LangText("table"), LangText("chiar"),
                                    LangText("saleamount"), LangText("waitername")};
  });
  OpenList(s);
  EXPECT_EQ(s.Front(), "mdlBills");
  EXPECT_EQ(s.Caption("mdlBills"), titles[0]);
  // T1's bill has no amount; a whole-table bill has no seat word.
  EXPECT_EQ(Sorted(s.Rows("mdlBills", "GridBills")),
            Sorted({{"1 ", "-1", "230", kOlenaName},
                    {"2 Місце 2", "2", "215.75", kOlenaName},
                    {"2 Місце 3", "3", "470", kAndriiName}}));
  const json cols = s.Prop("mdlBills", "GridBills", "cols");
  ASSERT_EQ(cols.size(), 4u);
  // 390 px: 0.3, 0.2, 0.25 and 0.25 of it, 97.5 to the even 98.
  const int widths[] = {117, 78, 98, 98};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(cols[i]["t"], titles[i + 1]);
    EXPECT_EQ(cols[i]["w"], widths[i]);
    EXPECT_FALSE(cols[i].value("html", false));  // all plain text
  }
}

TEST_F(OpenBillsTest, AWaiterWithoutTheRightSeesOwnBillsOnly) {
  WaiterSession s(kOlena);
  OpenList(s);
  Rows rows = s.Rows("mdlBills", "GridBills");
  std::vector<std::string> tables;
  for (auto& r : rows) tables.push_back(r[0]);
  std::sort(tables.begin(), tables.end());
  EXPECT_EQ(tables, (std::vector<std::string>{"1 ", "2 Місце 2"}));
}

// Slot 0 passes to the list as slot 1: the seat word stays Ukrainian.
TEST_F(OpenBillsTest, SlotZeroShowsTheUkrainianSeatWord) {
  WaiterSession s(kAndrii, "_Lang=0");
  OpenList(s);
  Rows rows = Sorted(s.Rows("mdlBills", "GridBills"));
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[1][0], "2 Місце 2");
}

TEST_F(OpenBillsTest, ATapOpensTheBillByItsId) {
  WaiterSession s(kAndrii);
  OpenList(s);
  TapBill(s, "2 Місце 3");
  EXPECT_EQ(s.Front(), "mdlSale");
  EXPECT_EQ(OpenedBill(s), 5003);
  EXPECT_TRUE(s.TakeBoxes().empty());
}

struct GoneCase {
  const char* name;
  const char* sql;
  const char* table;  // the row tapped
  bool listedAfter;   // the bill is still listed after the message
};

void PrintTo(const GoneCase& c, std::ostream* os) {
  *os << c.name;
}

class BillGone : public OpenBillsTest, public ::testing::WithParamInterface<GoneCase> {};

// The bill changed after the list was read: a message, no order screen, the list read again.
TEST_P(BillGone, GivesTheMessageAndNoOrderScreen) {
  const GoneCase& c = GetParam();
  WaiterSession s(kAndrii);
  if (std::string(c.name) == "WithoutTable") shelltest::Arrange(db).Sql(c.sql);
  OpenList(s);
  if (std::string(c.name) != "WithoutTable") shelltest::Arrange(db).Sql(c.sql);
  TapBill(s, c.table);
  const std::vector<Box> boxes = s.TakeBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, kBillGone);
  EXPECT_NE(boxes[0].kind, "error");
  EXPECT_EQ(s.Front(), "mdlBills");
  bool listed = false;
  for (auto& r : s.Rows("mdlBills", "GridBills")) listed = listed || r[0] == c.table;
  EXPECT_EQ(listed, c.listedAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BillGone,
    ::testing::Values(
        GoneCase{"Closed", "update INVOICE03 set IDSAVE=-1 where IDKEY=5003", "2 Місце 3", false},
        GoneCase{"Cancelled", "update INVOICE03 set IDSAVE=2 where IDKEY=5003", "2 Місце 3",
                 false},
        GoneCase{"Moved", "update INVOICE03 set XF_TABLE=103 where IDKEY=5003", "2 Місце 3",
                 false},
        GoneCase{"WithoutTable",
                 "insert into INVOICE03 (IDKEY, IDPARENT, IDPARAM, IDCOMPANY, IDDATE, IDNO, "
                 "IDCURRENCY, RATEAMOUNT, TAXNDS, TAXNDSTYPE, USERNAME, LASTCREATE, IDDEPOT, "
                 "INVOICEDISCOUNT, IDCASHJORNAL, SALEAMOUNT, IDREPL, IDSAVE, AMOUNTSALE1, "
                 "RATEAMOUNTAVANS1, RATEAMOUNTAVANS2, IDCLASS, XF_TABLE, XF_CHAIR, XF_PRINT1, "
                 "BANKAMOUNT1, BANKAMOUNT2) values (5900, 5900, 0, 1, current_date, '5900', "
                 "'UAH', 1, 0, 0, 'Андрій Мельник', current_timestamp, 1, 0, 2, 50, '', 0, 0, "
                 "0, 0, 1, null, -1, 0, 0, 0)",
                 " ", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(OpenBillsTest, ABillClaimedElsewhereGivesTheMessage) {
  WaiterSession olena(kOlena);
  olena.OpenTables();
  olena.Click(olena.TableButton(kMainHall, "1"));
  ASSERT_EQ(olena.Front(), "mdlSale");
  WaiterSession s(kAndrii);
  OpenList(s);
  TapBill(s, "1 ");
  EXPECT_EQ(s.TakeTexts(), std::vector<std::string>{kClaimed});
  EXPECT_EQ(s.Front(), "mdlBills");
}

}  // namespace
}  // namespace waitertest
