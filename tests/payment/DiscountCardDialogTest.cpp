// The discount card dialog: finding cards by number, holder or phone, a tap putting the card on
// the bill, save repricing the bill, cancel keeping the previous card, a typed discount.
#include <gtest/gtest.h>

#include "BillScreens.h"
#include "session/MainModule.h"

namespace waitertest {
namespace {

using Strings = std::vector<std::string>;
using DiscountDialog = BillScreens;
constexpr int kEnter = 13;

void OpenDialog(WaiterSession& s) {
  s.TitleButton("mdlSale", 1);
  s.Click("mdlSale", "UnimMenuItem3");
  ASSERT_EQ(s.Front(), "BillDiscount");
}

void Search(WaiterSession& s, const std::string& text, int key = kEnter) {
  s.Type("BillDiscount", "SearchText", text, "keyup", key);
}

std::string Input(const WaiterSession& s, const char* name) {
  const json v = s.Prop("BillDiscount", name, "value");
  return v.is_string() ? v.get<std::string>() : v.dump();
}

TEST_F(DiscountDialog, CardsAreFoundByNumberHolderOrPhone) {
  shelltest::Arrange(db).Sql("update discountcard set text = 'Д''Артаньян Олег' where idkey = 611");
  WaiterSession s(kAndrii);
  ASSERT_TRUE(OpenOrder(s, kTable1));
  OpenDialog(s);
  EXPECT_TRUE(s.Rows("BillDiscount", "UnimDBGrid1").empty());
  const struct {
    const char* text;
    int key;
    Strings holders;  // the list after the key
  } cases[] = {
      {"1001", kEnter, {"Марія Петренко"}},
      {"100", kEnter, {}},  // part of a number: only holders and phones are searched by part
      {"Петрен", kEnter, {"Марія Петренко"}},
      {"2223344", kEnter, {"Іван Сидоренко"}},  // an invalid card is listed too
      {"Д'Арт", kEnter, {"Д'Артаньян Олег"}},
      {"Марія", 65, {"Д'Артаньян Олег"}},  // not Enter: the list stays
      {"   ", kEnter, {"Д'Артаньян Олег"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Search(s, c.text, c.key);
    EXPECT_EQ(Column(s, "BillDiscount", "UnimDBGrid1"), c.holders);
    EXPECT_TRUE(s.TakeTexts().empty());
    if (c.key == kEnter && !c.holders.empty()) {
      EXPECT_EQ(Input(s, "SearchText"), "");
    }
  }
}

TEST_F(DiscountDialog, TapPutsTheCardOnTheBillAndSaveRepricesIt) {
  WaiterSession s(kAndrii);
  ASSERT_TRUE(OpenOrder(s, kTable1));  // 5001: borshch saved, cappuccino new, no card
  OpenDialog(s);
  // Before any search the list is closed: a tap changes nothing.
  s.Tap("BillDiscount", "UnimDBGrid1", 0);
  EXPECT_EQ(Input(s, "UnimDBEdit1"), "");
  Search(s, "1001");
  s.Tap("BillDiscount", "UnimDBGrid1", 0);
  EXPECT_EQ(Input(s, "UnimDBEdit1"), "Марія Петренко");
  EXPECT_EQ(std::stod(Input(s, "UnimDBNumberEdit1")), 5.0);  // its kind's discount
  EXPECT_EQ(Sql("select coalesce(iddiscountcard, 0) from invoice03 where idkey = 5001"), "0");
  s.Click("BillDiscount", "UnimBitBtn1");
  EXPECT_EQ(s.Front(), "mdlSale");
  // Card 1001's kind on a bill of 230: 7 %; the cappuccino has its own exception of 20 %.
  EXPECT_EQ(Sql("select iddiscountcard || '|' || invoicediscount || '|' || saleamount "
                "from invoice03 where idkey = 5001"),
            "601|7.00|218.000");
  EXPECT_EQ(Sql("select salepricedoc from dealership03 where idkey = 5102"), "48");
  s.TitleButton("mdlSale", 3);
  EXPECT_NE(RowOf(s, "mdlSale", "bGrid", "Капучино"), -1);
  EXPECT_EQ(Plain(s.Rows("mdlSale", "bGrid")[RowOf(s, "mdlSale", "bGrid", "Капучино")][2]), "48");

  // Shown again: an empty search input, the last search's cards.
  OpenDialog(s);
  EXPECT_EQ(Input(s, "SearchText"), "");
  EXPECT_EQ(Column(s, "BillDiscount", "UnimDBGrid1"), (Strings{"Марія Петренко"}));
  EXPECT_EQ(Input(s, "UnimDBEdit1"), "Марія Петренко");
  s.Click("BillDiscount", "UnimBitBtn2");
}

TEST_F(DiscountDialog, CancelAfterATapKeepsThePreviousCard) {
  WaiterSession s(kAndrii);
  ASSERT_TRUE(OpenOrder(s, kTable2, 2));  // 5002 carries card 1001 with 5 %
  OpenDialog(s);
  EXPECT_EQ(Input(s, "UnimDBEdit1"), "Марія Петренко");
  Search(s, "2001");
  s.Tap("BillDiscount", "UnimDBGrid1", 0);
  EXPECT_EQ(Input(s, "UnimDBEdit1"), "Оксана Лисенко");
  s.Click("BillDiscount", "UnimBitBtn2");
  EXPECT_EQ(s.Front(), "mdlSale");
  EXPECT_EQ(Sql("select iddiscountcard from invoice03 where idkey = 5002"), "601");
  OpenDialog(s);
  EXPECT_EQ(Input(s, "UnimDBEdit1"), "Марія Петренко");
  s.Click("BillDiscount", "UnimBitBtn2");
}

// A discount typed without a card, and an emptied one, which prices the rows at 0 %.
TEST_F(DiscountDialog, TypedDiscountIsSavedWithoutACard) {
  WaiterSession s(kAndrii);
  ASSERT_TRUE(OpenOrder(s, kTable1));
  OpenDialog(s);
  s.Type("BillDiscount", "UnimDBNumberEdit1", "10");
  s.Click("BillDiscount", "UnimBitBtn1");
  EXPECT_EQ(Sql("select coalesce(iddiscountcard, 0) || '|' || invoicediscount || '|' || "
                "saleamount from invoice03 where idkey = 5001"),
            "0|10.00|207.000");
  OpenDialog(s);
  s.Type("BillDiscount", "UnimDBNumberEdit1", "");
  s.Click("BillDiscount", "UnimBitBtn1");
  EXPECT_EQ(s.Front(), "mdlSale");
  EXPECT_EQ(Sql("select saleamount from invoice03 where idkey = 5001"), "230");
  EXPECT_EQ(Sql("select list(salepricedoc, ',') from (select salepricedoc from dealership03 "
                "where idinvoice03 = 5001 order by idkey)"),
            "85.000,60.000");
}

}  // namespace
}  // namespace waitertest
