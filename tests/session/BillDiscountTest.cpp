// The discount statement spread over a bill's rows, with and without a discount card, and the
// closing statement: rows saved, card bonus accrued, bills cancelled, rows the database refuses.
#include <gtest/gtest.h>

#include <optional>

#include "BillSession.h"
#include "DemoDb.h"
#include "platform/rtl/FormatFloat.h"

namespace billtest {
namespace {

using rtl::Variant;

std::string Num(const Variant& v) {
  return v.IsNull() ? "<null>" : rtl::ScaledToStr(v.AsScaled());
}
std::string Str(const Variant& v) {
  return v.IsNull() ? "<null>" : v.AsString();
}

constexpr int kBill = 7000;  // arranged on table 3, seat 3, in today's shift
constexpr int kSoup = 1003;  // ordinary dish without a card exception

struct Row {
  int key;
  int commodity;
  const char* expect;  // SALEPRICEEXPECT
  int isgo;
  const char* ccol2;     // nullptr: empty
  const char* quantity;  // QUANTITY
  const char* discount;  // SALEPRICEDISCOUNT before the statement
  const char* doc;       // SALEPRICEDOC before the statement
};

class BillStatements : public ::testing::Test {
 protected:
  std::string path = fixtures::CreateDemoDatabase();
  std::unique_ptr<db::Database> office = BackOffice(path);

  Variant Q(const std::string& sql) { return office->QueryValue(sql); }
  void Exec(const std::string& sql) { office->ExecSQL(sql); }

  // A bill of today's shift; card 0 for none, discount "null" for an empty one.
  void Bill(int card, const std::string& discount, const std::string& saleamount,
            const std::string& avans2 = "0") {
    Exec(
        "insert into invoice03 (idkey, idparent, idcompany, iddate, idcurrency, rateamount, "
        "username, iddepot, idcashjornal, saleamount, invoicediscount, iddiscountcard, idsave, "
        "idclass, xf_table, xf_chair, amountavans2) values (" +
        std::to_string(kBill) + ", " + std::to_string(kBill) +
        ", 1, current_date, 'UAH', 1, 'Олена Коваль', 1, 2, " + saleamount + ", " + discount +
        ", " + (card ? std::to_string(card) : std::string("null")) + ", 0, 1, 103, 3, " + avans2 +
        ")");
  }
  void Add(const Row& r) {
    Exec(
        "insert into dealership03 (idkey, idinvoice03, idcommodity, quantityfactor, quantitybox,"
        " quantity, saleprice, salepriceexpect, salepricediscount, salepricedoc, isgo, ccol2) "
        "values (" +
        std::to_string(r.key) + ", " + std::to_string(kBill) + ", " + std::to_string(r.commodity) +
        ", 1, 1, " + r.quantity + ", " + r.expect + ", " + r.expect + ", " + r.discount + ", " +
        r.doc + ", " + std::to_string(r.isgo) + ", " +
        (r.ccol2 ? std::string("'") + r.ccol2 + "'" : std::string("null")) + ")");
  }
  std::string RowValue(int key, const char* column) {
    return Num(Q(std::string("select ") + column +
                 " from dealership03 where idkey=" + std::to_string(key)));
  }
  std::string BillValue(const char* column) {
    return Num(Q(std::string("select ") + column +
                 " from invoice03 where idkey=" + std::to_string(kBill)));
  }
  // The header posted with its discount and total reworked, as after any change of the bill.
  void Reprice(BillSession& s) {
    s.OpenBill(kBill, 103, 3);
    s.Bill().UpdateDiscount();
  }
};

// ---- without a card ----

struct Expected {
  int key;
  const char* discount;
  const char* doc;
};

TEST_F(BillStatements, WithoutCardEveryRowTakesTheBillDiscountButNewLockedItems) {
  Bill(0, "10", "0");
  const Row rows[] = {
      {1, kSoup, "20", 0, nullptr, "1", "0", "20"},      // new ordinary
      {2, kSoup, "20", -1, nullptr, "1", "0", "20"},     // saved
      {3, kCaesar, "20", 0, nullptr, "1", "3", "19.4"},  // new, item kept out: unchanged
      {4, kCaesar, "20", 0, "lock", "1", "0", "20"},     // new, kept out but marked "lock"
      {5, kCaesar, "20", -1, nullptr, "1", "0", "20"},   // saved, kept out
      {6, kSoup, "20", 2, nullptr, "1", "0", "20"},      // cancelled
      {7, kSoup, "12.5", 0, nullptr, "1", "0", "12.5"},  // database rounding: 11.25
  };
  for (const Row& r : rows) Add(r);
  BillSession s(path);
  Reprice(s);
  const Expected want[] = {{1, "10", "18"}, {2, "10", "18"}, {3, "3", "19.4"},  {4, "10", "18"},
                           {5, "10", "18"}, {6, "10", "18"}, {7, "10", "11.25"}};
  for (const Expected& w : want) {
    EXPECT_EQ(RowValue(w.key, "salepricediscount"), w.discount) << "row " << w.key;
    EXPECT_EQ(RowValue(w.key, "salepricedoc"), w.doc) << "row " << w.key;
  }
  // The total leaves the cancelled row out: 18 + 18 + 19.4 + 18 + 18 + 11.25.
  EXPECT_EQ(BillValue("saleamount"), "102.65");
  EXPECT_EQ(Num(s.Bill().Doctitle.FieldByName("SALEAMOUNT").Value()), "102.65");
  // The rows on the screen show what the statement wrote.
  ASSERT_TRUE(s.Bill().DocInside.Locate("IDKEY", Variant(1)));
  EXPECT_EQ(Num(s.Bill().DocInside.FieldByName("SALEPRICEDOC").Value()), "18");
}

TEST_F(BillStatements, AnEmptyBillDiscountCountsAsNone) {
  Bill(0, "null", "0");
  Add({1, kSoup, "20", 0, nullptr, "1", "5", "19"});
  BillSession s(path);
  Reprice(s);
  EXPECT_EQ(RowValue(1, "salepricediscount"), "0");
  EXPECT_EQ(RowValue(1, "salepricedoc"), "20");
}

// ---- the card's discount ----

struct CardCase {
  const char* name;
  // Group row (DISCOUNT, C_AMOUNT1, C_DISCOUNT1, C_AMOUNT2, C_DISCOUNT2, AMOUNT1, DISCOUNT1,
  // AMOUNT2, DISCOUNT2, B_DISCOUNT) as SQL literals; group nullptr: the card has no group row.
  const char* group;
  const char* birthday;   // card IDDATE as an SQL expression
  const char* movements;  // sum of the card's earlier XF_BONUS amounts, "" for none
  const char* billAmount;
  const char* wantDiscount;
  const char* wantDoc;  // of a new ordinary row expected at 100
};

const char* const kBirthdayToday = "dateadd(-28 year to current_date)";
const char* const kBirthdayTomorrow = "dateadd(1 day to dateadd(-28 year to current_date))";

class CardDiscount : public BillStatements, public ::testing::WithParamInterface<CardCase> {};

TEST_P(CardDiscount, IsTheGreatestCandidateOfTheGroup) {
  const CardCase& c = GetParam();
  if (c.group)
    Exec(std::string("insert into discountcard (idkey, idparent, text, discount, c_amount1, "
                     "c_discount1, c_amount2, c_discount2, amount1, discount1, amount2, discount2,"
                     " b_discount) values (700, 700, 'Група', ") +
         c.group + ")");
  Exec(std::string("insert into discountcard (idkey, idparent, iddiscountno, text, iddate) "
                   "values (701, ") +
       (c.group ? "700" : "799") + ", '7001', 'Гість', " + c.birthday + ")");
  if (*c.movements)
    Exec(std::string("insert into xf_bonus (idkey, idmasterkey, iddate, amount, iddiscountcard, "
                     "bonus) values (7100, 6999, current_date-1, ") +
         c.movements + ", 701, 0)");
  Bill(701, "0", c.billAmount);
  Add({1, kSoup, "100", 0, nullptr, "1", "0", "100"});
  BillSession s(path);
  Reprice(s);
  EXPECT_EQ(BillValue("invoicediscount"), c.wantDiscount);
  EXPECT_EQ(RowValue(1, "salepricediscount"), c.wantDiscount);
  EXPECT_EQ(RowValue(1, "salepricedoc"), c.wantDoc);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CardDiscount,
    ::testing::Values(
        // Group 5 with bill steps up to 100: 3, up to 500: 7.
        CardCase{"BillStepAboveGroup", "5, 100, 3, 500, 7, null, null, null, null, null",
                 kBirthdayTomorrow, "", "300", "7", "93"},
        CardCase{"AboveTheLastBillStep", "5, 100, 3, 500, 7, null, null, null, null, null",
                 kBirthdayTomorrow, "", "600", "5", "95"},
        CardCase{"FirstBillStep", "2, 100, 3, 500, 7, null, null, null, null, null",
                 kBirthdayTomorrow, "", "50", "3", "97"},
        // An empty bound makes every comparison with it false.
        CardCase{"EmptyBoundNeverHolds", "1, null, 9, 500, 7, null, null, null, null, null",
                 kBirthdayTomorrow, "", "300", "1", "99"},
        CardCase{"AccumulatedStep", "0, null, null, null, null, 1000, 4, 5000, 9, null",
                 kBirthdayTomorrow, "3000", "300", "9", "91"},
        CardCase{"NoMovementsNoAccumulatedStep",
                 "0, null, null, null, null, 1000, 4, 5000, 9, null", kBirthdayTomorrow, "", "300",
                 "0", "100"},
        CardCase{"Birthday", "5, null, null, null, null, null, null, null, null, 15",
                 kBirthdayToday, "", "300", "15", "85"},
        CardCase{"NotTheBirthday", "5, null, null, null, null, null, null, null, null, 15",
                 kBirthdayTomorrow, "", "300", "5", "95"},
        // A negative group discount is used as it is: one percent above the price.
        CardCase{"NegativeGroupDiscount", "-1, 100, 3, 500, 7, 1000, 4, 5000, 9, 15",
                 kBirthdayToday, "3000", "300", "-1", "101"},
        // Without a group row nothing is found: discount 0, never an empty price.
        CardCase{"CardWithoutGroup", nullptr, kBirthdayToday, "", "300", "0", "100"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BillStatements, WithCardOnlyNewRowsAreRepricedByTheirItemRules) {
  // Card 601 of group 600 (discount 5; earlier sales 3515 give the accumulated step 5); not
  // its birthday. Group 600 bills the chicken Kyiv at 150 and gives the cappuccino 20 %.
  Exec("update discountcard set iddate=" + std::string(kBirthdayTomorrow) + " where idkey=601");
  Exec(
      "insert into discount_exception (idkey, iddiscount, idcommodity, saleprice, discount) "
      "values (3, 600, 1012, 0, null)");
  Bill(601, "0", "1000");
  const Row rows[] = {
      {1, kSoup, "100", 0, nullptr, "1", "0", "100"},      // ordinary: the card's 5
      {2, kKyiv, "165", 0, nullptr, "1", "0", "165"},      // fixed price 150
      {3, kCappuccino, "60", 0, nullptr, "1", "0", "60"},  // 20 %
      {4, 1012, "79", 0, nullptr, "1", "2", "77.42"},      // exception without discount: kept
      {5, kCaesar, "135", 0, nullptr, "1", "4", "129.6"},  // kept out of discounts: full price
      {6, kCaesar, "135", 0, "lock", "1", "4", "129.6"},   // ... unless marked "lock": kept
      {7, kSoup, "100", 0, "lock", "1", "2", "98"},        // ordinary marked "lock": kept
      {8, kSoup, "100", -1, nullptr, "1", "2", "98"},      // saved: kept
      {9, kKyiv, "165", 0, "lock", "1", "0", "165"},       // exceptions ignore "lock": 150
  };
  for (const Row& r : rows) Add(r);
  BillSession s(path);
  Reprice(s);
  EXPECT_EQ(BillValue("invoicediscount"), "5");
  const Expected want[] = {{1, "5", "95"},    {2, "0", "150"}, {3, "20", "48"},
                           {4, "2", "77.42"}, {5, "0", "135"}, {6, "4", "129.6"},
                           {7, "2", "98"},    {8, "2", "98"},  {9, "0", "150"}};
  for (const Expected& w : want) {
    EXPECT_EQ(RowValue(w.key, "salepricediscount"), w.discount) << "row " << w.key;
    EXPECT_EQ(RowValue(w.key, "salepricedoc"), w.doc) << "row " << w.key;
  }
}

// Another client holding the bill's header row, uncommitted.
class HeldRow {
 public:
  HeldRow(db::Database& office, int bill) : tr_(&office), q_(&office, &tr_) {
    tr_.TRParams = {"read_committed", "rec_version", "nowait"};
    q_.SetSQL("update invoice03 set description='busy' where idkey=" + std::to_string(bill));
    q_.ExecQuery();
  }
  ~HeldRow() { tr_.Rollback(); }

 private:
  db::Transaction tr_;
  db::Query q_;
};

TEST_F(BillStatements, AFailingDiscountIsLoggedRolledBackAndNotRaised) {
  Bill(601, "0", "0");
  Add({1, kSoup, "20", 0, nullptr, "1", "0", "20"});
  BillSession s(path);
  s.OpenBill(kBill, 103, 3);
  s.CloseOrderScreen();
  // The card's discount must be written to the header, which another client holds.
  HeldRow held(*office, kBill);
  const size_t log = LogSize();
  EXPECT_NO_THROW(s.Bill().UpdateDiscount());
  EXPECT_FALSE(s.DocTr.Active());
  EXPECT_NE(LogSince(log).find("update conflicts with concurrent update"), std::string::npos);
  EXPECT_EQ(RowValue(1, "salepricedoc"), "20");
}

TEST_F(BillStatements, AFailingTotalReachesTheCaller) {
  Bill(0, "0", "0");
  Add({1, kSoup, "20", 0, nullptr, "1", "0", "20"});
  BillSession s(path);
  s.OpenBill(kBill, 103, 3);
  s.CloseOrderScreen();
  HeldRow held(*office, kBill);
  EXPECT_THROW(s.Bill().UpdateTotal(), db::DbError);
}

// ---- closing ----

struct CloseCase {
  const char* name;
  int card;
  bool paid;                // the bill has a payment row
  const char* avans2;       // change left on the bill
  const char* bAmount;      // the group's sales per bonus unit (B_AMOUNT of group 600)
  const char* saleBonus;    // BONUS of the sale row, nullptr: no sale row
  const char* changeBonus;  // BONUS of the change row, nullptr: no change row
};

class CloseBill : public BillStatements, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(CloseBill, SavesTheRowsAndAccruesTheCardBonusOnce) {
  const CloseCase& c = GetParam();
  Exec(std::string("update discountcard set b_amount=") + c.bAmount + " where idkey=600");
  Bill(c.card, "0", "500", c.avans2);
  const Row rows[] = {
      {1, kSoup, "100", 0, nullptr, "2", "0", "95"},     // counts: 190
      {2, kSoup, "100", -1, nullptr, "1", "0", "95.5"},  // saved earlier, counts: 95.5
      {3, kCaesar, "135", 0, nullptr, "1", "0", "135"},  // kept out of discounts
      {4, kSoup, "100", 0, "lock", "1", "0", "100"},     // marked "lock"
      {5, kSoup, "100", 2, nullptr, "1", "0", "100"},    // cancelled
  };
  for (const Row& r : rows) Add(r);
  if (c.paid)
    Exec("insert into invoice03_pay (idkey, idinvoice03, idmastertype, amount) values (1, " +
         std::to_string(kBill) + ", 1, 100)");
  BillSession s(path);
  s.OpenBill(kBill, 103, 3);
  for (int pass = 0; pass < 2; ++pass) {
    ASSERT_TRUE(s.SaveBill(0)) << "pass " << pass;
    EXPECT_EQ(BillValue("idsave"), "-1");
    for (int key : {1, 2, 3, 4}) EXPECT_EQ(RowValue(key, "isgo"), "-1") << "row " << key;
    EXPECT_EQ(RowValue(5, "isgo"), "2");

    const std::string k = std::to_string(kBill);
    EXPECT_EQ(Q("select count(*) from xf_bonus where idmasterkey=" + k).AsInteger(),
              c.saleBonus ? 1 : 0);
    if (c.saleBonus) {
      EXPECT_EQ(Num(Q("select bonus from xf_bonus where idmasterkey=" + k)), c.saleBonus);
      EXPECT_EQ(Num(Q("select amount from xf_bonus where idmasterkey=" + k)), "500");
      EXPECT_EQ(Str(Q("select iddiscountcard from xf_bonus where idmasterkey=" + k)), "601");
      EXPECT_EQ(Str(Q("select description from xf_bonus where idmasterkey=" + k)),
                "Бонуси  за продаж");
      EXPECT_TRUE(Q("select iddate=current_date from xf_bonus where idmasterkey=" + k).AsBoolean());
    }
    EXPECT_EQ(Q("select count(*) from xf_bonus where idmasterkey=-" + k).AsInteger(),
              c.changeBonus ? 1 : 0);
    if (c.changeBonus) {
      EXPECT_EQ(Num(Q("select bonus from xf_bonus where idmasterkey=-" + k)), c.changeBonus);
      EXPECT_EQ(Num(Q("select amount from xf_bonus where idmasterkey=-" + k)), c.changeBonus);
      EXPECT_EQ(Str(Q("select description from xf_bonus where idmasterkey=-" + k)),
                "Бонуси за решту");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, CloseBill,
                         ::testing::Values(
                             // Group 600 gives 2 per 100 of sales: (190 + 95.5) * 2 / 100 = 5.71.
                             CloseCase{"CardBill", 601, false, "0", "100", "5.71", nullptr},
                             CloseCase{"CardBillWithChange", 601, false, "12", "100", "5.71", "12"},
                             // A paid bill earns no sale bonus; its change still goes to the card.
                             CloseCase{"PaidCardBill", 601, true, "12", "100", nullptr, "12"},
                             CloseCase{"GroupWithoutBonusRate", 601, false, "0", "0", "0", nullptr},
                             CloseCase{"NoCard", 0, false, "12", "100", nullptr, nullptr}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BillStatements, CancellingMarksEveryRowAndRemovesPaymentsAndTheSaleBonus) {
  Bill(601, "0", "300");
  Add({1, kSoup, "100", -1, nullptr, "1", "0", "100"});
  Add({2, kSoup, "100", 0, nullptr, "2", "0", "100"});
  const std::string k = std::to_string(kBill);
  Exec("insert into invoice03_pay (idkey, idinvoice03, idmastertype, amount) values (1, " + k +
       ", 2, 50)");
  Exec(
      "insert into xf_bonus (idkey, idmasterkey, iddate, amount, iddiscountcard, bonus) values "
      "(7101, " +
      k + ", current_date, 300, 601, 6)");
  Exec(
      "insert into xf_bonus (idkey, idmasterkey, iddate, amount, iddiscountcard, bonus) values "
      "(7102, -" +
      k + ", current_date, 12, 601, 12)");
  BillSession s(path);
  s.OpenBill(kBill, 103, 3);
  ASSERT_TRUE(s.SaveBill(1));
  EXPECT_EQ(BillValue("idsave"), "2");
  EXPECT_EQ(RowValue(1, "isgo"), "2");
  EXPECT_EQ(RowValue(2, "isgo"), "2");
  EXPECT_EQ(Q("select count(*) from invoice03_pay where idinvoice03=" + k).AsInteger(), 0);
  EXPECT_EQ(Q("select count(*) from xf_bonus where idmasterkey=" + k).AsInteger(), 0);
  EXPECT_EQ(Q("select count(*) from xf_bonus where idmasterkey=-" + k).AsInteger(), 1);
}

TEST_F(BillStatements, AnotherSaveKindChangesNothing) {
  Bill(601, "0", "300");
  Add({1, kSoup, "100", 0, nullptr, "1", "0", "100"});
  BillSession s(path);
  s.OpenBill(kBill, 103, 3);
  ASSERT_TRUE(s.SaveBill(5));
  EXPECT_EQ(BillValue("idsave"), "0");
  EXPECT_EQ(RowValue(1, "isgo"), "0");
  EXPECT_EQ(Q("select count(*) from xf_bonus where iddiscountcard=601").AsInteger(), 3);
}

// A row without quantity is refused by the database (its exception LMX_ERROR) when it is saved.
struct RefusalCase {
  const char* name;
  int idminus;
  int commodity;  // of the refused row
  bool closes;
  const char* refusedIsgo;
};

class RefusedRow : public BillStatements, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(RefusedRow, AbortsTheCloseOrIsMarked) {
  const RefusalCase& c = GetParam();
  Bill(0, "0", "100");
  Add({1, kSoup, "100", 0, nullptr, "1", "0", "100"});
  Add({2, c.commodity, "100", 0, nullptr, "0", "0", "100"});
  BillSession s(path);
  s.OpenBill(kBill, 103, 3);
  std::string error;
  EXPECT_EQ(s.SaveBill(0, &error, c.idminus), c.closes);
  if (c.closes) {
    EXPECT_EQ(BillValue("idsave"), "-1");
    EXPECT_EQ(RowValue(1, "isgo"), "-1");
  } else {
    // Nothing of the statement stays; the waiter sees the database's message.
    EXPECT_NE(error.find("Рядок рахунку без кількості не може бути збережений"), std::string::npos)
        << error;
    EXPECT_EQ(BillValue("idsave"), "0");
    EXPECT_EQ(RowValue(1, "isgo"), "0");
    EXPECT_FALSE(s.DocTr.Active());
  }
  EXPECT_EQ(RowValue(2, "isgo"), c.refusedIsgo);
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusedRow,
                         ::testing::Values(RefusalCase{"AsTheWaiterSaves", 0, kSoup, false, "0"},
                                           RefusalCase{"AllRowsMarked", 2, kSoup, true, "3"},
                                           RefusalCase{"WeightRowMarked", 1, kShashlik, true, "3"},
                                           RefusalCase{"OrdinaryRowNotCaught", 1, kSoup, false,
                                                       "0"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace billtest
