// The document list: its caption and column widths as the page reports its sizes.
#include <gtest/gtest.h>

#include "StockClerk.h"
#include "common/ULang.h"
#include "screens/stock/StockScreens.h"

namespace stocktest {
namespace {

using DocListTest = StockScreens;

std::vector<int> Widths(ClerkSession& s) {
  std::vector<int> out;
  for (auto& c : s.Prop("mdlDocList", "DBListDoc", "cols")) out.push_back(c["w"].get<int>());
  return out;
}

TEST_F(DocListTest, TheFirstSizesCompleteTheShowingAndLaterOnesResize) {
  struct Case {
    int kind;
    const char* resized;  // caption key after a real resize
    std::vector<int> portrait, landscape;  // widths at 390 and 844 px, halves to even
  } cases[] = {
      {DocTypeInventory, "inventories", {78, 195, 98}, {169, 422, 211}},
      {DocTypeTransfer, "invoice05", {78, 78, 78, 78}, {169, 169, 169, 169}},
      {DocTypeWriteOff, "invoice04", {78, 195, 98}, {169, 422, 211}},
      {DocTypeGoodsReceipt, "invoice01", {78, 78, 78, 78}, {169, 169, 169, 169}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(CaptionKeyOf(c.kind));
    ClerkSession s;
    // Shown, and its sizes reported at 390 x 844 for the first time.
    s.OpenList(c.kind);
    EXPECT_EQ(s.Caption("mdlDocList"), LangText(CaptionKeyOf(c.kind)));
    EXPECT_EQ(Widths(s), c.portrait);
    s.SetViewport(844, 390);
    EXPECT_EQ(s.Caption("mdlDocList"), LangText(c.resized));
    EXPECT_EQ(Widths(s), c.landscape);
  }
}

}  // namespace
}  // namespace stocktest
