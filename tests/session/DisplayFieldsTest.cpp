// The display fields of the waiter and stock lists: number patterns, red marking of what
// matters to the waiter, colour words, and names shown as written (markup in them escaped).
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "BillSession.h"
#include "DemoDb.h"

namespace billtest {
namespace {

using Handler = void (TBillEngine::*)(db::TDataSet&);

const std::string kRed = "<font color=\"#FF0000\">";

std::string Red(const std::string& s) {
  return kRed + s + "</font>";
}

// One record made of typed literals, with display fields filled by one of the engine's
// handlers.
class Record {
 public:
  Record(BillSession& s, Handler handler, const std::string& columns,
         std::vector<const char*> displayFields) {
    ds_.Name = "Record";
    ds_.SetDatabase(&s.webdatabase);
    ds_.SetTransaction(&s.TrRead);
    ds_.SetSelectSQL("select " + columns + " from rdb$database");
    for (const char* f : displayFields) ds_.AddCalcField(f, db::FieldType::String, 500);
    TBillEngine* engine = &s.Bill();
    ds_.OnCalcFields = [engine, handler](db::TDataSet& d) { (engine->*handler)(d); };
  }
  db::DataSet& Open() {
    ds_.Open();
    return ds_;
  }
  std::string operator[](const char* field) { return ds_.FieldByName(field).AsString(); }

 private:
  db::DataSet ds_;
};

class DisplayFields : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { session_ = new BillSession(fixtures::DemoDatabasePath()); }
  static void TearDownTestSuite() {
    delete session_;
    session_ = nullptr;
  }
  static BillSession* session_;
};
BillSession* DisplayFields::session_ = nullptr;

// ---- menu ----

struct MenuCase {
  const char* name;
  const char* text;      // SQL literal
  const char* price;     // SQL literal
  const char* quantity;  // QuantityBill, SQL literal
  std::string htmlText;
  std::string htmlPrice;
};

class MenuFields : public DisplayFields, public ::testing::WithParamInterface<MenuCase> {};

TEST_P(MenuFields, MarkTheDishesOnTheBill) {
  const MenuCase& c = GetParam();
  Record r(*session_, &TBillEngine::xf_menuCalcFields,
           std::string("cast(") + c.text + " as varchar(250)) as text, cast(" + c.price +
               " as numeric(15,3)) as saleprice, cast(" + c.quantity +
               " as numeric(18,6)) as quantitybill",
           {"html_text", "html_priceqt"});
  r.Open();
  EXPECT_EQ(r["html_text"], c.htmlText);
  EXPECT_EQ(r["html_priceqt"], c.htmlPrice);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MenuFields,
    ::testing::Values(MenuCase{"NotOnTheBill", "'Борщ'", "95", "null", "Борщ", "95"},
                      MenuCase{"OnTheBill", "'Борщ'", "12.5", "2", Red("Борщ"), Red("12.5 (2)")},
                      MenuCase{"HalfPortionNoLeadingZero", "'Борщ'", "12.5", "0.5", Red("Борщ"),
                               Red("12.5 (.5)")},
                      MenuCase{"ZeroPriceShowsNothing", "'Борщ'", "0", "null", "Борщ", ""},
                      MenuCase{"ZeroPriceOnTheBill", "'Борщ'", "0", "1", Red("Борщ"), Red(" (1)")},
                      MenuCase{"NoPrice", "'Борщ'", "null", "null", "Борщ", ""},
                      MenuCase{"NoPriceOnTheBill", "'Борщ'", "null", "1", Red("Борщ"), ""},
                      MenuCase{"QuantityZeroIsNotOnTheBill", "'Борщ'", "0.5", "0", "Борщ", ".5"},
                      MenuCase{"HalvesAwayFromZero", "'Борщ'", "0.125", "null", "Борщ", ".13"},
                      MenuCase{"NoNameOnTheBill", "null", "10", "1", "", Red("10 (1)")},
                      MenuCase{"MarkupShownAsWritten", "'Fish & <Chips> \"XL\" ''n'''", "10", "1",
                               Red("Fish &amp; &lt;Chips&gt; &quot;XL&quot; &#39;n&#39;"),
                               Red("10 (1)")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MenuList, ADishShowsRedOnceAPortionIsOnTheBill) {
  BillSession s(fixtures::CreateDemoDatabase());
  s.OpenBill(BillOfTableSeat, kTable3, 2);
  db::DataSet& menu = s.Bill().xf_menu;
  ASSERT_TRUE(menu.Locate("IDKEY", rtl::Variant(kBorshch)));
  EXPECT_EQ(menu.FieldByName("html_text").AsString(), "Борщ український з пампушками");
  EXPECT_EQ(menu.FieldByName("html_priceqt").AsString(), "85");
  s.AddDish(kBorshch);
  EXPECT_EQ(menu.FieldByName("html_text").AsString(), Red("Борщ український з пампушками"));
  EXPECT_EQ(menu.FieldByName("html_priceqt").AsString(), Red("85 (1)"));
  // The bill's row, not yet sent to the kitchen.
  db::DataSet& rows = s.Bill().DocInside;
  EXPECT_EQ(rows.FieldByName("html_text").AsString(), "Борщ український з пампушками");
  EXPECT_EQ(rows.FieldByName("html_priceqt").AsString(), "85 X 1");
  EXPECT_EQ(rows.FieldByName("Html_amount").AsString(), "85");
}

// ---- bill rows ----

struct RowCase {
  const char* name;
  const char* text;
  const char* print;   // XF_PRINT
  const char* price;   // SalePriceDoc
  const char* factor;  // QUANTITYFACTOR
  const char* amount;  // SaleAmount
  std::string htmlText;
  std::string htmlPrice;
  std::string htmlAmount;
};

class RowFields : public DisplayFields, public ::testing::WithParamInterface<RowCase> {};

TEST_P(RowFields, MarkTheRowsSentToTheKitchen) {
  const RowCase& c = GetParam();
  Record r(*session_, &TBillEngine::DocInsideCalcFields,
           std::string("cast(") + c.text + " as varchar(250)) as text, cast(" + c.print +
               " as smallint) as xf_print, cast(" + c.price +
               " as numeric(15,3)) as salepricedoc, cast(" + c.factor +
               " as numeric(15,6)) as quantityfactor, cast(" + c.amount +
               " as numeric(15,3)) as saleamount",
           {"html_text", "html_priceqt", "Html_amount"});
  r.Open();
  EXPECT_EQ(r["html_text"], c.htmlText);
  EXPECT_EQ(r["html_priceqt"], c.htmlPrice);
  EXPECT_EQ(r["Html_amount"], c.htmlAmount);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RowFields,
    ::testing::Values(
        RowCase{"NotSent", "'Борщ'", "0", "12.5", "2", "25", "Борщ", "12.5 X 2", "25"},
        RowCase{"Sent", "'Борщ'", "1", "12.5", "2", "25", Red("Борщ"), Red("12.5 X 2"), Red("25")},
        RowCase{"CancellationPrinted", "'Борщ'", "2", "12.5", "2", "25", Red("Борщ"),
                Red("12.5 X 2"), Red("25")},
        RowCase{"NoPrintFlag", "'Борщ'", "null", "12.5", "2", "25", "Борщ", "12.5 X 2", "25"},
        RowCase{"ZeroAmountShowsZero", "'Борщ'", "0", "0", "1", "0", "Борщ", "0 X 1", "0"},
        RowCase{"FractionalQuantity", "'Шашлик'", "0", "145", "0.123456", "17.9", "Шашлик",
                "145 X 0.12346", "17.9"},
        RowCase{"NoPrice", "'Борщ'", "0", "null", "1", "null", "Борщ", "", ""},
        // A price without a quantity cannot be shown: that field and the ones after it stay
        // empty, in the order of each kind of row.
        RowCase{"NoQuantityNotSent", "'Борщ'", "0", "12.5", "null", "25", "Борщ", "", "25"},
        RowCase{"NoQuantitySent", "'Борщ'", "1", "12.5", "null", "25", Red("Борщ"), "", ""},
        RowCase{"MarkupShownAsWritten", "'<b>Борщ</b> & хліб'", "1", "10", "1", "10",
                Red("&lt;b&gt;Борщ&lt;/b&gt; &amp; хліб"), Red("10 X 1"), Red("10")}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- seats ----

struct SeatCase {
  const char* name;
  const char* columns;
  std::string htmlText;
};

class SeatFields : public DisplayFields, public ::testing::WithParamInterface<SeatCase> {};

TEST_P(SeatFields, MarkTheSeatsWithAnOpenBill) {
  const SeatCase& c = GetParam();
  Record r(*session_, &TBillEngine::ChiarSQLCalcFields, c.columns, {"html_text"});
  r.Open();
  EXPECT_EQ(r["html_text"], c.htmlText);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SeatFields,
    ::testing::Values(
        SeatCase{"Free", "cast('Місце 1' as varchar(200)) as text, 0 as idopencheck", "Місце 1"},
        SeatCase{"OpenBill", "cast('Місце 1' as varchar(200)) as text, 1 as idopencheck",
                 Red("Місце 1")},
        SeatCase{"Escaped", "cast('A&B' as varchar(200)) as text, 1 as idopencheck",
                 Red("A&amp;B")},
        // Whatever goes wrong, the seat still shows, with an empty text.
        SeatCase{"NoMarkColumn", "cast('Місце 1' as varchar(200)) as text", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- amounts of the open bills and shift reports ----

struct AmountCase {
  const char* value;
  const char* shown;
};

class AmountFields : public DisplayFields, public ::testing::WithParamInterface<AmountCase> {};

TEST_P(AmountFields, ShowOnlySignificantDigits) {
  const AmountCase& c = GetParam();
  const std::string v = std::string("cast(") + c.value + " as numeric(15,3))";
  Record bills(*session_, &TBillEngine::ActiveBillsCalcFields, v + " as saleamount",
               {"html_saleamount"});
  bills.Open();
  EXPECT_EQ(bills["html_saleamount"], c.shown);
  Record cash(*session_, &TBillEngine::SCashTotalCalcFields, v + " as avalue", {"html_avalue"});
  cash.Open();
  EXPECT_EQ(cash["html_avalue"], c.shown);
  Record sold(*session_, &TBillEngine::SSoldItemsCalcFields,
              v + " as quantity, " + v + " as saleamount", {"html_quantity", "html_saleamount"});
  sold.Open();
  EXPECT_EQ(sold["html_quantity"], c.shown);
  EXPECT_EQ(sold["html_saleamount"], c.shown);
  Record cancelled(*session_, &TBillEngine::SCanceledItemsCalcFields, v + " as saleamount",
                   {"html_saleamount"});
  cancelled.Open();
  EXPECT_EQ(cancelled["html_saleamount"], c.shown);
}

INSTANTIATE_TEST_SUITE_P(Cases, AmountFields,
                         ::testing::Values(AmountCase{"1234", "1234"}, AmountCase{"12.5", "12.5"},
                                           AmountCase{"0.5", ".5"}, AmountCase{"0", ""},
                                           AmountCase{"null", ""}, AmountCase{"0.125", ".13"},
                                           AmountCase{"-2.5", "-2.5"}));

TEST_F(DisplayFields, AmountHandlersLetErrorsReachTheOpen) {
  Record r(*session_, &TBillEngine::ActiveBillsCalcFields, "1 as other", {"html_saleamount"});
  EXPECT_ANY_THROW(r.Open());
}

// ---- item search ----

struct SearchCase {
  const char* name;
  const char* code;
  const char* text;
  const char* barcode;
  const char* color;
  std::string htmlText;
  std::string htmlColor;
};

class SearchFields : public DisplayFields, public ::testing::WithParamInterface<SearchCase> {};

TEST_P(SearchFields, ShowTheHitAndItsColour) {
  const SearchCase& c = GetParam();
  Record r(*session_, &TBillEngine::ItemsSearch_InvCalcFields,
           std::string("cast(") + c.code + " as varchar(50)) as code1, cast(" + c.text +
               " as varchar(301)) as text, cast(" + c.barcode +
               " as varchar(50)) as barcode, cast(" + c.color +
               " as integer) as idcolor, cast(42.5 as numeric(15,3)) as saleprice,"
               " cast(1.234567 as numeric(15,6)) as quantity",
           {"html_saleprice", "html_quantity", "html_idcolor", "html_text"});
  r.Open();
  EXPECT_EQ(r["html_text"], c.htmlText);
  EXPECT_EQ(r["html_idcolor"], c.htmlColor);
  EXPECT_EQ(r["html_saleprice"], "42.5");
  EXPECT_EQ(r["html_quantity"], "1.23457");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SearchFields,
    ::testing::Values(
        SearchCase{"Green", "'1001'", "'Цукор'", "'4820000000017'", "3", "1001 Цукор 4820000000017",
                   "<font color=\"#00CC00\">Зелений</font>"},
        SearchCase{"Red", "'1001'", "'Цукор'", "null", "0", "1001 Цукор",
                   "<font color=\"#FF0000\">Червоний</font>"},
        SearchCase{"Blue", "'1001'", "'Цукор'", "null", "1", "1001 Цукор",
                   "<font color=\"#0000FF\">Синій</font>"},
        SearchCase{"Yellow", "'1001'", "'Цукор'", "null", "2", "1001 Цукор",
                   "<font color=\"#D5D500\">Жовтий</font>"},
        SearchCase{"Violet", "'1001'", "'Цукор'", "null", "4", "1001 Цукор",
                   "<font color=\"#FF00FF\">Фіолетовий</font>"},
        SearchCase{"Orange", "'1001'", "'Цукор'", "null", "5", "1001 Цукор",
                   "<font color=\"#FF9900\">Помаранч</font>"},
        SearchCase{"UnknownColour", "'1001'", "'Цукор'", "null", "6", "1001 Цукор", ""},
        SearchCase{"NegativeColour", "'1001'", "'Цукор'", "null", "-1", "1001 Цукор", ""},
        SearchCase{"NoColour", "'1001'", "'Цукор'", "null", "null", "1001 Цукор", ""},
        // Without a code the name follows one leading blank; parts are taken untrimmed.
        SearchCase{"NoCode", "null", "'Сир твердий'", "null", "0", " Сир твердий",
                   "<font color=\"#FF0000\">Червоний</font>"},
        SearchCase{"Untrimmed", "' 7 '", "' Сир '", "null", "null", " 7   Сир ", ""},
        SearchCase{"Escaped", "'A&B'", "'<i>'", "null", "null", "A&amp;B &lt;i&gt;", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- stock lists ----

TEST_F(DisplayFields, StockRowsFormatTheirNumbersAndTrimTheirTexts) {
  Record r(*session_, &TBillEngine::OnFBCalcFields,
           "cast(43.5 as numeric(15,3)) as saleamount, cast(0 as numeric(15,3)) as costamount,"
           " cast(14.5 as numeric(15,3)) as saleprice, cast(2.5 as numeric(15,6)) as quantity,"
           " cast(0.000004 as numeric(15,6)) as quantityindepot,"
           " cast(' 1001 ' as varchar(50)) as code1, cast(' Цукор ' as varchar(250)) as text,"
           " cast(' 482 ' as varchar(50)) as barcode",
           {"html_saleamount", "html_costamount", "html_saleprice", "html_quantity",
            "html_QUANTITYINDEPOT", "html_Text"});
  r.Open();
  EXPECT_EQ(r["html_saleamount"], "43.5");
  EXPECT_EQ(r["html_costamount"], "0");
  EXPECT_EQ(r["html_saleprice"], "14.5");
  EXPECT_EQ(r["html_quantity"], "2.5");
  EXPECT_EQ(r["html_QUANTITYINDEPOT"], "0");
  EXPECT_EQ(r["html_Text"], "1001 Цукор 482");
}

struct StockTextCase {
  const char* name;
  const char* columns;
  const char* htmlText;
};

class StockText : public DisplayFields, public ::testing::WithParamInterface<StockTextCase> {};

TEST_P(StockText, JoinsThePartsTheRowHas) {
  const StockTextCase& c = GetParam();
  Record r(*session_, &TBillEngine::OnFBCalcFields, c.columns, {"html_text"});
  r.Open();
  EXPECT_EQ(r["html_text"], c.htmlText);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StockText,
    ::testing::Values(
        StockTextCase{"NoCode", "cast(null as varchar(50)) as code1, 'Цукор' as text", " Цукор"},
        StockTextCase{"NoCodeColumn", "'Цукор' as text, '482' as barcode", " Цукор 482"},
        StockTextCase{"CodeOnly", "'1001' as code1", "1001"},
        StockTextCase{"Nothing", "cast(null as varchar(50)) as code1", ""},
        StockTextCase{"Escaped", "'1&2' as code1, '<x>' as text", "1&amp;2 &lt;x&gt;"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DisplayFields, AStockRecordWithoutDisplayFieldsIsLeftAlone) {
  Record r(*session_, &TBillEngine::OnFBCalcFields, "cast(5 as numeric(15,3)) as saleprice", {});
  db::DataSet& d = r.Open();
  EXPECT_EQ(d.FieldByName("SALEPRICE").AsString(), "5");
}

}  // namespace
}  // namespace billtest
