// The bill header and row rules as the order screen meets them: opening or creating a table's
// bill, pricing and totalling every saved row, cancelling rows, language parameters, display
// formats and the general commit and rollback of the dataset events.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>

#include "BillSession.h"
#include "DemoDb.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/FormatFloat.h"

namespace billtest {
namespace {

using rtl::Variant;

std::string Str(const Variant& v) {
  return v.IsNull() ? "<null>" : v.AsString();
}

// A number as text with its trailing fractional zeros dropped ("11.88", "1", "<null>").
std::string Num(const Variant& v) {
  return v.IsNull() ? "<null>" : rtl::ScaledToStr(v.AsScaled());
}

class BillRules : public ::testing::Test {
 protected:
  std::string path = fixtures::CreateDemoDatabase();
  std::unique_ptr<db::Database> office = BackOffice(path);
  Variant Q(const std::string& sql) { return office->QueryValue(sql); }
  int Count(const std::string& sql) { return Q(sql).AsInteger(); }
};

TEST_F(BillRules, TableAndSeatWithoutBillCreatesOneWithAllDefaults) {
  BillSession s(path);
  // What the new record carries when it is written.
  std::map<std::string, std::string> posted;
  s.Bill().Doctitle.BeforePost = [&](db::DataSet& d) {
    for (const char* f : {"SALEAMOUNT", "AMOUNTTOPAY"}) posted[f] = Num(d.FieldByName(f).Value());
  };
  s.OpenBill(BillOfTableSeat, kTable3, 2);
  EXPECT_EQ(posted["SALEAMOUNT"], "0");
  EXPECT_EQ(posted["AMOUNTTOPAY"], "0");
  const Variant key = s.BillKey();
  ASSERT_FALSE(key.IsNull());
  const std::string k = key.AsString();
  auto col = [&](const std::string& c) {
    return Q("select " + c + " from invoice03 where idkey=" + k);
  };

  EXPECT_EQ(Str(col("IDSAVE")), "0");
  EXPECT_TRUE(col("IDDATE = current_date").AsBoolean());
  EXPECT_EQ(Str(col("IDDEPOT")), "1");
  EXPECT_EQ(Str(col("IDCASHJORNAL")), std::to_string(kShift));
  EXPECT_EQ(Str(col("IDCURRENCY")), "UAH");
  EXPECT_EQ(Num(col("RATEAMOUNT")), "1");
  EXPECT_EQ(Str(col("USERNAME")), "Олена Коваль");
  EXPECT_EQ(Str(col("IDPARENT")), k);
  EXPECT_EQ(Str(col("IDCOMPANY")), "1");
  EXPECT_EQ(Str(col("IDCLASS")), "1");
  EXPECT_EQ(Str(col("XF_TABLE")), std::to_string(kTable3));
  EXPECT_EQ(Str(col("XF_CHAIR")), "2");
  EXPECT_EQ(Str(col("IDREPL")), "");
  EXPECT_EQ(Str(col("IDPARAM")), "0");
  // The total of a bill without rows is the database's sum over no rows.
  EXPECT_TRUE(col("SALEAMOUNT").IsNull());
  for (const char* zero : {"AMOUNTSALE1", "INVOICEDISCOUNT", "TAXNDS", "TAXNDSTYPE",
                           "RATEAMOUNTAVANS1", "RATEAMOUNTAVANS2", "BANKAMOUNT1", "BANKAMOUNT2"}) {
    EXPECT_EQ(Num(col(zero)), "0") << zero;
  }
  EXPECT_TRUE(col("IDDISCOUNTCARD").IsNull());
  // The header shows the created bill with its computed columns.
  EXPECT_EQ(s.Bill().Doctitle.FieldByName("TABLENAME").AsString(), "3 Місце 2");
  EXPECT_TRUE(s.Claimed());

  // Opening it again finds it.
  s.OpenBill(BillOfTableSeat, kTable3, 2);
  EXPECT_EQ(Str(s.BillKey()), k);
  EXPECT_EQ(Count("select count(*) from invoice03 where xf_table=103 and xf_chair=2 and idsave=0"),
            1);
}

struct ResetCase {
  const char* name;
  const char* saleamount;  // SQL literal
  bool reset;
};

class EmptyBillReset : public BillRules, public ::testing::WithParamInterface<ResetCase> {};

TEST_P(EmptyBillReset, PassesToTheOpeningWaiterOnlyWithoutAmount) {
  const ResetCase& c = GetParam();
  // Bill 5002 on table 2, seat 2, belongs to Олена and carries card 601; it was opened yesterday.
  office->ExecSQL(std::string("update invoice03 set saleamount=") + c.saleamount +
                  ", iddate=current_date-1, idparam=1, invoicediscount=5 where idkey=5002");
  BillSession andrii(path, kAndrii);
  andrii.OpenBill(BillOfTableSeat, kTable2, 2);
  ASSERT_EQ(Str(andrii.BillKey()), "5002");
  EXPECT_TRUE(Q("select iddate=current_date from invoice03 where idkey=5002").AsBoolean());
  if (c.reset) {
    EXPECT_EQ(Str(Q("select username from invoice03 where idkey=5002")), "Андрій Мельник");
    EXPECT_TRUE(Q("select iddiscountcard from invoice03 where idkey=5002").IsNull());
    EXPECT_EQ(Str(Q("select idparam from invoice03 where idkey=5002")), "0");
  } else {
    EXPECT_EQ(Str(Q("select username from invoice03 where idkey=5002")), "Олена Коваль");
    EXPECT_EQ(Str(Q("select iddiscountcard from invoice03 where idkey=5002")), "601");
    EXPECT_EQ(Str(Q("select idparam from invoice03 where idkey=5002")), "1");
  }
}

INSTANTIATE_TEST_SUITE_P(Amounts, EmptyBillReset,
                         ::testing::Values(ResetCase{"Zero", "0", true},
                                           ResetCase{"Empty", "null", true},
                                           ResetCase{"WithAmount", "215.75", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BillRules, OpeningByIdNeverCreatesOrResets) {
  // Bill 5004 on terrace table 1 has no amount and belongs to Андрій.
  BillSession s(path);
  s.OpenBill(5004, kTerrace1, NoSeat);
  EXPECT_EQ(Str(s.BillKey()), "5004");
  EXPECT_EQ(Str(Q("select username from invoice03 where idkey=5004")), "Андрій Мельник");
  EXPECT_TRUE(s.Claimed());

  // Bill 5005 was closed: the header is empty, nothing is created and nothing claimed.
  const int bills = Count("select count(*) from invoice03");
  s.OpenBill(5005, kTable3, NoSeat);
  EXPECT_TRUE(s.Bill().Doctitle.IsEmpty());
  EXPECT_FALSE(s.Claimed());
  EXPECT_EQ(Count("select count(*) from invoice03"), bills);
}

// ---- row pricing ----

struct PricingCase {
  const char* name;
  const char* billDiscount;  // header INVOICEDISCOUNT before the row ("" = empty)
  std::optional<int> lock;   // the row's LOCKDISCOUNT (nullopt = empty)
  const char* discount;      // SALEPRICEDISCOUNT the row brings ("" = empty)
  const char* expect;        // SALEPRICEEXPECT ("" = empty)
  const char* price;         // SALEPRICE
  const char* factor;        // QUANTITYFACTOR ("" = empty)
  const char* box;           // QUANTITYBOX ("" = empty)
  // What the rules leave on the row just before it is written.
  const char* wantDiscount;
  const char* wantExpect;
  const char* wantDoc;
  const char* wantQuantity;
  const char* wantAmount;
  const char* wantAmount1;
};

class RowPricing : public BillRules, public ::testing::WithParamInterface<PricingCase> {};

Variant Opt(const char* text) {
  return *text ? Variant(rtl::Decimal::Parse(text)) : Variant();
}

TEST_P(RowPricing, BeforePostPricesTheRow) {
  const PricingCase& c = GetParam();
  if (*c.billDiscount)
    office->ExecSQL(std::string("update invoice03 set invoicediscount=") + c.billDiscount +
                    " where idkey=5001");
  else
    office->ExecSQL("update invoice03 set invoicediscount=null where idkey=5001");
  BillSession s(path);
  s.OpenBill(BillOfTableSeat, kTable1, NoSeat);
  ASSERT_EQ(Str(s.BillKey()), "5001");

  // The row's own before-post handler runs after the rules: it sees what will be written.
  std::map<std::string, std::string> seen;
  db::DataSet& row = s.Bill().DocInside;
  row.BeforePost = [&](db::DataSet& d) {
    for (const char* f : {"SALEPRICEDISCOUNT", "SALEPRICEEXPECT", "SALEPRICEDOC", "QUANTITY",
                          "SALEAMOUNT", "SALEAMOUNT1", "IDINVOICE03"})
      seen[f] = Num(d.FieldByName(f).Value());
  };
  s.AppendDish(kSolyanka);
  row.FieldByName("LOCKDISCOUNT").SetValue(c.lock ? Variant(*c.lock) : Variant());
  row.FieldByName("SALEPRICEDISCOUNT").SetValue(Opt(c.discount));
  row.FieldByName("SALEPRICEEXPECT").SetValue(Opt(c.expect));
  row.FieldByName("SALEPRICE").SetValue(Opt(c.price));
  row.FieldByName("QUANTITYFACTOR").SetValue(Opt(c.factor));
  row.FieldByName("QUANTITYBOX").SetValue(Opt(c.box));
  row.Post();

  EXPECT_EQ(seen["IDINVOICE03"], "5001");
  EXPECT_EQ(seen["SALEPRICEDISCOUNT"], c.wantDiscount);
  EXPECT_EQ(seen["SALEPRICEEXPECT"], c.wantExpect);
  EXPECT_EQ(seen["SALEPRICEDOC"], c.wantDoc);
  EXPECT_EQ(seen["QUANTITY"], c.wantQuantity);
  EXPECT_EQ(seen["SALEAMOUNT"], c.wantAmount);
  EXPECT_EQ(seen["SALEAMOUNT1"], c.wantAmount1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RowPricing,
    ::testing::Values(
        // 12.50 at 5 %: D = 0.625 rounds to 0.62 (ties to even).
        PricingCase{"FivePercentTiesToEven", "0", std::nullopt, "5", "12.5", "12.5", "1", "1", "5",
                    "12.5", "11.88", "1", "11.88", "12.5"},
        PricingCase{"OneThirdPortion", "0", 0, "", "12.5", "12.5", "1", "3", "0", "12.5", "12.5",
                    "0.333", "4.1625", "4.1625"},
        PricingCase{"QuotientRoundingToZeroBillsOne", "0", 0, "", "10", "10", "0.0004", "1", "0",
                    "10", "10", "1", "10", "10"},
        PricingCase{"BoxZero", "0", 0, "", "10", "10", "2", "0", "0", "10", "10", "1", "10", "10"},
        PricingCase{"BoxEmpty", "0", 0, "", "10", "10", "2", "", "0", "10", "10", "1", "10", "10"},
        PricingCase{"TwoPortions", "0", 0, "", "10", "10", "2", "1", "0", "10", "10", "2", "20",
                    "20"},
        PricingCase{"ExpectedZeroTakesPrice", "0", 0, "", "0", "20", "1", "1", "0", "20", "20", "1",
                    "20", "20"},
        PricingCase{"ExpectedEmptyStaysEmpty", "0", 0, "", "", "20", "1", "1", "0", "<null>",
                    "<null>", "1", "<null>", "<null>"},
        PricingCase{"PriceTiesToEven", "0", 0, "", "2.675", "2.675", "1", "1", "0", "2.675", "2.68",
                    "1", "2.68", "2.675"},
        PricingCase{"BillDiscountForUnlockedItem", "10", std::nullopt, "", "20", "20", "1", "1",
                    "10", "20", "18", "1", "18", "20"},
        PricingCase{"OrdinaryItemNoDiscount", "10", 0, "7", "20", "20", "1", "1", "0", "20", "20",
                    "1", "20", "20"},
        PricingCase{"LockedItemKeepsItsDiscount", "10", -1, "7", "20", "20", "1", "1", "7", "20",
                    "18.6", "1", "18.6", "20"},
        // Nothing to price with: priced without discount, never refused.
        PricingCase{"EmptyDiscountPricedWithout", "10", -1, "", "20", "20", "1", "1", "<null>",
                    "20", "20", "1", "20", "20"},
        PricingCase{"EmptyBillDiscountIsNone", "", std::nullopt, "", "20", "20", "1", "1", "<null>",
                    "20", "20", "1", "20", "20"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BillRules, SavedRowsAreRepricedAndTotalledInTheDatabase) {
  office->ExecSQL("update invoice03 set invoicediscount=10 where idkey=5001");
  BillSession s(path);
  s.OpenBill(BillOfTableSeat, kTable1, NoSeat);
  // Bill 5001 holds a saved borshch (2 x 85) and a new cappuccino (60).
  s.AddDish(kSolyanka);
  db::DataSet& rows = s.Bill().DocInside;
  ASSERT_EQ(rows.RecordCount(), 3);
  // Every row carries the bill's 10 %, as the database wrote it; the rows were reloaded.
  rows.First();
  EXPECT_EQ(Num(rows.FieldByName("SALEPRICEDOC").Value()), "76.5");
  rows.Next();
  EXPECT_EQ(Num(rows.FieldByName("SALEPRICEDOC").Value()), "54");
  rows.Next();
  EXPECT_EQ(Num(rows.FieldByName("SALEPRICEDOC").Value()), "99");
  EXPECT_EQ(Num(rows.FieldByName("SALEAMOUNT").Value()), "99");
  EXPECT_EQ(Str(rows.FieldByName("XF_PRINT").Value()), "0");
  EXPECT_EQ(Str(rows.FieldByName("ISGO").Value()), "0");
  // 2 x 76.5 + 54 + 99, in the database and in the reloaded header.
  EXPECT_EQ(Num(Q("select saleamount from invoice03 where idkey=5001")), "306");
  EXPECT_EQ(Num(s.Bill().Doctitle.FieldByName("SALEAMOUNT").Value()), "306");
  // The menu row of the dish shows it on the bill.
  EXPECT_EQ(Num(s.Bill().xf_menu.FieldByName("QUANTITYBILL").Value()), "1");
  EXPECT_TRUE(s.Claimed());
}

// A back office without the demo's insert trigger stores what the insert names: a new row must
// carry "not yet sent" itself, or it never reaches the kitchen.
TEST_F(BillRules, NewRowIsStoredAsNotYetSentWithoutTheDatabasesTrigger) {
  office->ExecSQL("alter trigger DEALERSHIP03_BI inactive");
  BillSession s(path);
  s.OpenBill(BillOfTableSeat, kTable1, NoSeat);
  s.AddDish(kSolyanka);
  const Variant key = s.Bill().DocInside.FieldByName("IDKEY").Value();
  EXPECT_EQ(Str(Q("select xf_print from dealership03 where idkey=" + key.AsString())), "0");
  // A row of the bill that was sent keeps its mark through the edit of another row.
  EXPECT_EQ(Str(Q("select xf_print from dealership03 where idkey=5101")), "1");
}

TEST_F(BillRules, CancellingTheLastRowEmptiesTheTotalAndTheBillIsResetOnReopen) {
  BillSession s(path);
  s.OpenBill(BillOfTableSeat, kTable3, 1);
  s.AddDish(kBorshch);
  const std::string k = s.BillKey().AsString();
  EXPECT_EQ(Num(Q("select saleamount from invoice03 where idkey=" + k)), "85");

  db::DataSet& rows = s.Bill().DocInside;
  const std::string rowKey = rows.FieldByName("IDKEY").AsString();
  rows.Delete();
  EXPECT_EQ(Str(Q("select isgo from dealership03 where idkey=" + rowKey)), "2");
  EXPECT_TRUE(rows.IsEmpty());
  EXPECT_TRUE(Q("select saleamount from invoice03 where idkey=" + k).IsNull());
  EXPECT_TRUE(s.Bill().Doctitle.FieldByName("SALEAMOUNT").IsNull());

  // Another waiter opens the table: the bill without amount passes to him.
  s.CloseOrderScreen();
  BillSession andrii(path, kAndrii);
  andrii.OpenBill(BillOfTableSeat, kTable3, 1);
  EXPECT_EQ(Str(andrii.BillKey()), k);
  EXPECT_EQ(Str(Q("select username from invoice03 where idkey=" + k)), "Андрій Мельник");
}

TEST_F(BillRules, ARowTheRulesCannotPriceStaysInInsertState) {
  BillSession s(path);
  s.OpenBill(BillOfTableSeat, kTable1, NoSeat);
  s.AppendDish(kBorshch);
  db::DataSet& row = s.Bill().DocInside;
  // The discount amount overflows the money arithmetic: the post is refused, nothing written.
  row.FieldByName("LOCKDISCOUNT").SetAsInteger(-1);
  row.FieldByName("SALEPRICEDISCOUNT").SetAsInteger(1000);
  row.FieldByName("SALEPRICEEXPECT").SetValue(rtl::Variant(int64_t{999999999999}));
  EXPECT_ANY_THROW(row.Post());
  EXPECT_EQ(row.State(), db::dsInsert);
  row.Cancel();
  EXPECT_EQ(Count("select count(*) from dealership03 where idinvoice03=5001"), 2);
}

// ---- texts by language ----

struct PayTextCase {
  int lang;
  int idparam;
  const char* paytext;
};

class PayTexts : public BillRules, public ::testing::WithParamInterface<PayTextCase> {};

TEST_P(PayTexts, ByPaymentKindAndSlot) {
  const PayTextCase& c = GetParam();
  office->ExecSQL("update invoice03 set idparam=" + std::to_string(c.idparam) +
                  " where idkey=5002");
  BillSession s(path, kOlena, c.lang);
  s.OpenBill(5002, kTable2, 2);
  EXPECT_EQ(s.Bill().Doctitle.FieldByName("PAYTEXT").AsString(), c.paytext);
  // The header alone takes the slot unchanged.
  EXPECT_EQ(Str(s.Bill().Doctitle.ParamByName("idlang").Value()), std::to_string(c.lang));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PayTexts,
    ::testing::Values(PayTextCase{0, 0, "Наличные"}, PayTextCase{1, 0, "Готівка"},
                      PayTextCase{1, 1, "Кредитна картка"}, PayTextCase{2, 1, "Bankkártya"},
                      PayTextCase{3, 2, "No payment"}, PayTextCase{3, 3, "Partial cash payment"},
                      PayTextCase{0, 5, "X-Клуб"}, PayTextCase{2, 6, "Web"},
                      PayTextCase{1, 7, "Готель"}, PayTextCase{1, 8, ""}, PayTextCase{4, 0, ""}));

struct SeatCase {
  int lang;
  int table;
  int seat;
  const char* tablename;
};

class SeatWords : public BillRules, public ::testing::WithParamInterface<SeatCase> {};

TEST_P(SeatWords, TableNameCarriesTheSeatWordOfTheSlot) {
  const SeatCase& c = GetParam();
  BillSession s(path, kOlena, c.lang);
  s.OpenBill(BillOfTableSeat, c.table, c.seat);
  EXPECT_EQ(s.Bill().Doctitle.FieldByName("TABLENAME").AsString(), c.tablename);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SeatWords,
    ::testing::Values(SeatCase{0, kTable2, 2, "2 Место 2"}, SeatCase{1, kTable2, 2, "2 Місце 2"},
                      SeatCase{2, kTable2, 3, "2 Szék 3"}, SeatCase{3, kTable2, 3, "2 Chair 3"},
                      // No seat part: the table text ends with a blank.
                      SeatCase{1, kTable1, NoSeat, "1 "}, SeatCase{1, kTable3, 0, "3 "}));

struct LangParamCase {
  int lang;
  int activeBills;
  int doctitle;
  const char* documentType;
};

class LanguageParameter : public BillRules, public ::testing::WithParamInterface<LangParamCase> {};

TEST_P(LanguageParameter, SlotZeroReachesOnlyTheHeader) {
  const LangParamCase& c = GetParam();
  BillSession s(path, kOlena, c.lang);
  db::DataSet& bills = s.Bill().ActiveBills;
  bills.ParamByName("IDKey").SetAsInteger(kShift);
  bills.Open();
  EXPECT_EQ(bills.ParamByName("idlang").Value().AsInteger(), c.activeBills);
  EXPECT_EQ(bills.FieldByName("DOCUMENTTYPETEXT").AsString(), c.documentType);
  s.OpenBill(5002, kTable2, 2);
  EXPECT_EQ(s.Bill().Doctitle.ParamByName("idlang").Value().AsInteger(), c.doctitle);
}

INSTANTIATE_TEST_SUITE_P(Cases, LanguageParameter,
                         ::testing::Values(LangParamCase{0, 1, 0, "Продаж"},
                                           LangParamCase{1, 1, 1, "Продаж"},
                                           LangParamCase{2, 2, 2, "Forgalom"}));

TEST_F(BillRules, OpenBillsListsOnlyBillsWithAnAmount) {
  BillSession s(path);
  s.OpenBill(BillOfTableSeat, kTable3, 2);  // a new bill without rows
  db::DataSet& bills = s.Bill().ActiveBills;
  bills.ParamByName("IDKey").SetAsInteger(kShift);
  bills.Open();
  std::vector<std::string> keys;
  for (bills.First(); !bills.Eof(); bills.Next())
    keys.push_back(bills.FieldByName("IDKEY").AsString());
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(keys, (std::vector<std::string>{"5001", "5002", "5003"}));
  ASSERT_TRUE(bills.Locate("IDKEY", Variant(5001)));
  EXPECT_EQ(bills.FieldByName("XF_CHAIR").AsInteger(), -1);
  EXPECT_EQ(bills.FieldByName("TABLENAME").AsString(), "1 ");
  EXPECT_EQ(bills.FieldByName("HTML_SALEAMOUNT").AsString(), "230");
}

// ---- general rules of the dataset events ----

TEST_F(BillRules, CancelRollsBackTheSharedUpdateTransaction) {
  BillSession s(path);
  s.OpenBill(BillOfTableSeat, kTable2, 2);
  // Work of another statement pending in the header's update transaction.
  db::Query q(&s.webdatabase, &s.DocTr);
  q.SetSQL("update dealership03 set description='pending' where idkey=5103");
  q.ExecQuery();
  db::DataSet& head = s.Bill().Doctitle;
  head.Edit();
  head.FieldByName("DESCRIPTION").SetAsString("changed");
  head.Cancel();
  EXPECT_FALSE(s.DocTr.Active());
  EXPECT_TRUE(Q("select description from dealership03 where idkey=5103").IsNull());
  EXPECT_TRUE(Q("select description from invoice03 where idkey=5002").IsNull());
  // The rollback re-took the claim it had released.
  EXPECT_TRUE(s.Claimed());
}

TEST_F(BillRules, HeaderPostIsCommittedAndRepricesTheBill) {
  BillSession s(path);
  s.OpenBill(BillOfTableSeat, kTable1, NoSeat);
  db::DataSet& head = s.Bill().Doctitle;
  head.Edit();
  head.FieldByName("INVOICEDISCOUNT").SetAsInteger(10);
  head.Post();
  EXPECT_FALSE(s.DocTr.Active());
  EXPECT_EQ(Num(Q("select invoicediscount from invoice03 where idkey=5001")), "10");
  // 2 x 76.5 + 54
  EXPECT_EQ(Num(Q("select saleamount from invoice03 where idkey=5001")), "207");
  EXPECT_EQ(Num(head.FieldByName("SALEAMOUNT").Value()), "207");
  EXPECT_EQ(Num(s.Bill().DocInside.FieldByName("SALEPRICEDOC").Value()), "76.5");
}

TEST_F(BillRules, DisplayFormatsAreSetAtTheFirstOpenOnly) {
  BillSession s(path);
  s.OpenBill(BillOfTableSeat, kTable1, NoSeat);
  db::DataSet& head = s.Bill().Doctitle;
  EXPECT_EQ(head.DefaultFormats.NumericDisplayFormat, "##0.00");
  EXPECT_EQ(head.DefaultFormats.TimeDisplayFormat, "HH:mm");
  EXPECT_EQ(head.DefaultFormats.DateTimeDisplayFormat, "dd.mm.yyyy HH:mm");
  EXPECT_EQ(head.FieldByName("SALEAMOUNT").DisplayText(), "230.00");
  const std::string stamp = head.FieldByName("LASTCREATE").DisplayText();
  EXPECT_EQ(stamp,
            rtl::FormatDateTime("dd.mm.yyyy HH:mm", head.FieldByName("LASTCREATE").AsDateTime()));
  EXPECT_EQ(stamp.size(), 16u);

  // The menu, open, keeps what it has on a refresh, and reads the bill again.
  db::DataSet& menu = s.Bill().xf_menu;
  EXPECT_EQ(menu.DefaultFormats.NumericDisplayFormat, "##0.00");
  menu.DefaultFormats.NumericDisplayFormat = "0.0";
  ASSERT_TRUE(menu.Locate("IDKEY", Variant(kBorshch)));
  menu.Refresh();
  EXPECT_EQ(menu.DefaultFormats.NumericDisplayFormat, "0.0");
  EXPECT_EQ(Str(menu.ParamByName("idinvoice").Value()), "5001");
  EXPECT_EQ(Num(menu.FieldByName("QUANTITYBILL").Value()), "2");
}

TEST_F(BillRules, MenuWithoutABillFailsToOpen) {
  BillSession s(path);
  const size_t log = LogSize();
  s.OpenBill(5005, kTable3, NoSeat);  // closed: no header row
  EXPECT_FALSE(s.Bill().xf_menu.Active());
  EXPECT_NE(LogSince(log).find("ReOpen DataSet xf_menu "), std::string::npos);
}

}  // namespace
}  // namespace billtest
