#include <gtest/gtest.h>

#include "common/Ucommon.h"

namespace {

const std::string kExtra =
    " exists(select p.idcommodity from COMMODITY_BARCODE p where p.idcommodity=a.idkey and "
    "p.barcode ";

std::string DigitsFilter(const std::string& t) {
  return " and ( a.Code1='" + t + "' or  A.Barcode='" + t + "' or " + kExtra + "='" + t + "'))";
}

}  // namespace

TEST(ItemSearchFilter, FragmentFollowsTheShapeOfTheText) {
  struct Case {
    std::string text, expected;
  } cases[] = {
      {"4820000123456", DigitsFilter("4820000123456")},  // ordinary EAN-13
      {"milk", " and ( a.Text containing 'milk')"},
      {"O'Neil", " and ( a.Text containing 'O''Neil')"},
      {"Молоко", " and ( a.Text containing 'Молоко')"},
      {"2900123456789", " and A.Code1='123'"},            // weight barcode: item code 00123
      {"2900000456789", " and A.Code1='0'"},
      {"29AB123456789", " and A.Code1=''"},               // 13 characters from "29": still weight
      {"29Молоко12345", " and A.Code1=''"},               // counted in characters, not bytes
      {"290012345678", DigitsFilter("290012345678")},     // 12 digits: not weight
      {"29001234567890", DigitsFilter("29001234567890")}, // 14 digits: not weight
      {"29001234", DigitsFilter("29001234")},             // 8 digits: not weight
      {"milk 2", " and ( a.Text containing 'milk 2')"},   // mixed: the name condition
      {"O'Neil 2", " and ( a.Text containing 'O''Neil 2')"},
      {"2,5%", " and ( a.Text containing '2,5%')"},
      {"Молоко 2,5", " and ( a.Text containing 'Молоко 2,5')"},
      {"12-34", " and ( a.Text containing '12-34')"},
      {"a b", " and ( a.Text containing 'a b')"},
      {"", " and ( a.Code1='' or  a.Text containing '' or  A.Barcode='' or " + kExtra + "=''))"},
  };
  for (const auto& c : cases) EXPECT_EQ(BuildItemSearchFilter(c.text), c.expected) << c.text;
}

TEST(ItemSearchFilter, BarcodeTests) {
  struct Case {
    std::string text;
    bool weight, ean;
    std::string code;
  } cases[] = {
      {"2900123456789", true, true, "123"}, {"4820000123456", false, true, "20000"},
      {"48200001", false, true, "20000"},     {"2901234", false, false, ""},
      {"29AB123456789", true, false, ""},   {"482000012345", false, false, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsWeightBarcode(c.text), c.weight) << c.text;
    EXPECT_EQ(IsEanBarcode(c.text), c.ean) << c.text;
    EXPECT_EQ(WeightBarcodeItemCode(c.text), c.code) << c.text;
  }
}

TEST(ItemSearchFilter, ConditionBuilders) {
  struct Case {
    std::string prev, value;
    bool enabled;
    int kind, check;
    std::string field, barcode;
  } cases[] = {
      {"", "12", true, 0, 0, " a.Code1='12'", kExtra + "='12')"},
      {" x", "12", true, 0, 0, " or  a.Code1='12'", " or " + kExtra + "='12')"},
      {"   ", "12", true, 0, 0, " a.Code1='12'", kExtra + "='12')"},  // blank Prev: no "or"
      {"", "12", false, 0, 0, "", ""},
      {"", "ab", true, 0, 0, "", ""},                                  // not digits only
      {"", "a1", true, 2, 1, "", ""},                                  // has a digit
      {"", "a1", true, 2, 7, " a.Code1 containing 'a1'", kExtra + " containing 'a1')"},
      {"", "кава'", true, 1, 9, " Upper( a.Code1) like 'КАВА''%'", kExtra + " like 'кава''%')"},
      {"", "x", true, 5, 9, "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BuildFieldCondition(c.prev, " a.Code1", c.value, c.enabled, c.kind, c.check),
              c.field)
        << c.value << " kind " << c.kind;
    EXPECT_EQ(BuildBarcodeCondition(c.prev, c.value, c.enabled, c.kind, c.check), c.barcode)
        << c.value << " kind " << c.kind;
  }
}

TEST(ItemSearchFilter, QuoteTextDoublesOnlyTheQuoteCharacter) {
  EXPECT_EQ(QuoteText("O'Neil \"x\"", '\''), "'O''Neil \"x\"'");
  EXPECT_EQ(QuoteText("a\"b", '"'), "\"a\"\"b\"");
  EXPECT_EQ(QuoteText("", '\''), "''");
}
