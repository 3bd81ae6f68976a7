// Text from the database reaches the page as text; only the seat list's own marking is markup.
#include <gtest/gtest.h>

#include "DemoDb.h"
#include "WaiterHarness.h"
#include "WaiterTestData.h"
#include "screens/shell/Mainm.h"

namespace waitertest {
namespace {

TEST(Escaping, ATableNamedWithMarkupIsShownAsText) {
  const std::string db = fixtures::CreateDemoDatabase();
  shelltest::Arrange(db).Sql("update XF_TABLES set TEXT='<b>VIP</b>' where IDKEY=102");
  shelltest::WriteSettings({.database = db});
  WaiterSession s(kAndrii);
  s.OpenTables();
  const std::string vip = s.TableButton(kMainHall, "<b>VIP</b>");
  ASSERT_FALSE(vip.empty());
  s.Click(vip);
  ASSERT_EQ(s.Front(), "mdlChiar");
  EXPECT_EQ(s.Caption("mdlChiar"), "<b>VIP</b>");
  // The seat list is the system's markup: the red mark of a seat with an open bill.
  EXPECT_EQ(s.Prop("mdlChiar", "UnimDBGrid1", "cols")[0].value("html", false), true);
  EXPECT_EQ(s.Rows("mdlChiar", "UnimDBGrid1")[2][0], "<font color=\"#FF0000\">Місце 2</font>");
  s.Click("mdlChiar", "UnimBitBtn2");

  s.Run([](TUniMainModule&) { MainmForm().Show(); });
  s.Click("MainmForm", "UnimBitBtn3");
  bool listed = false;
  for (auto& r : s.Rows("mdlBills", "GridBills")) listed = listed || r[0] == "<b>VIP</b> Місце 2";
  EXPECT_TRUE(listed);
  for (auto& c : s.Prop("mdlBills", "GridBills", "cols")) EXPECT_FALSE(c.value("html", false));
}

}  // namespace
}  // namespace waitertest
