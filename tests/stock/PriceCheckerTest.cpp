// The price checker on loopback: the main menu opens it without a rights test, every showing
// starts ready for a scan, and a search only lists what the clerk's depot holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "StockClerk.h"
#include "common/ULang.h"
#include "screens/stock/UmdlPriceChecker.h"

namespace stocktest {
namespace {

using PriceCheckerTest = StockScreens;

const char* const kForm = "mdlPriceChecker";

void OpenPriceChecker(ClerkSession& s) {
  s.Run([](TUniMainModule&) { MainmForm().Show(); });
  s.Click("MainmForm", "UnimBitBtn5");
  ASSERT_EQ(s.Front(), kForm);
}

TEST_F(PriceCheckerTest, OpensFromTheMenuWithoutRightsReadyForAScanEachTime) {
  // A clerk without any stock right still checks prices.
  shelltest::Arrange(database).Sql("update USERPRIVILAGE set PRIVILAGELIST = '' where IDKEY = 5");
  ClerkSession s;
  for (int showing : {1, 2}) {
    SCOPED_TRACE(showing);
    const size_t mark = s.Ops().size();
    OpenPriceChecker(s);
    EXPECT_EQ(s.Caption(kForm), LangText("pricecheck"));
    EXPECT_EQ(s.Prop(kForm, "SearchText", "value"), "");
    EXPECT_NE(s.Prop(kForm, "SearchText", "ro"), true);
    std::string focused;
    for (size_t i = mark; i < s.Ops().size(); ++i)
      if (s.Ops()[i]["op"] == "focus") focused = s.Ops()[i]["id"].get<std::string>();
    EXPECT_EQ(focused, s.Id(kForm, "SearchText"));
    s.Type(kForm, "SearchText", "Цук");
    s.Close(kForm);
    EXPECT_EQ(s.Front(), "MainmForm");
  }
  EXPECT_TRUE(s.TakeTexts().empty());
}

// What a search lists: stock of depot 1 only (the oil lies in the store), a single hit stays,
// every batch of the milk, and a tap adds nothing anywhere.
TEST_F(PriceCheckerTest, ASearchOnlyLists) {
  struct Case {
    const char* text;
    std::vector<std::string> prices;  // the listed hits' prices, in order
  };
  const Case cases[] = {
      {"4820000000017", {"42.5"}},
      {"Олія", {}},
      {"4820000000116", {"38.9", "39.9"}},
      // The juice is kept in a menu group, and the depot holds it.
      {"4820000000161", {"46"}},
  };
  ClerkSession s;
  OpenPriceChecker(s);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    s.Enter(kForm, "SearchText", c.text);
    auto hits = s.Rows(kForm, "SearchGrid");
    std::vector<std::string> prices;
    for (auto& h : hits) prices.push_back(h.at(1));
    std::sort(prices.begin(), prices.end());
    EXPECT_EQ(prices, c.prices);
    EXPECT_EQ(s.Prop(kForm, "SearchText", "value"), "");
    if (!hits.empty()) {
      s.Tap(kForm, "SearchGrid", 0);
      EXPECT_EQ(s.Front(), kForm);
      EXPECT_EQ(s.Rows(kForm, "SearchGrid").size(), hits.size());
    }
  }
  for (const char* table : {"INVENTORYDATA", "DEALERSHIP05", "DEALERSHIP04", "DEALERSHIP01"})
    EXPECT_EQ(Stored(database, std::string("select count(*) from ") + table + " where IDKEY >= 10000"),
              "0")
        << table;
  EXPECT_TRUE(s.TakeTexts().empty());
}

}  // namespace
}  // namespace stocktest
