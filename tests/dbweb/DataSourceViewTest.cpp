// A data source as the view bound controls read and write: the dataset's visible rows as
// display texts, its current record, edits written through the field's rules, versions.
#include <gtest/gtest.h>

#include <optional>

#include "Shop.h"
#include "platform/db/DbError.h"
#include "platform/rtl/DateTime.h"
#include "session/MainModuleBill.h"

namespace dbweb {
namespace {

using web::DataState;

class View : public ::testing::Test {
 protected:
  void SetUp() override {
    shop = std::make_unique<Shop>(CreateShopDatabase());
    shop->groups.Open();
    shop->items.Open();
  }
  std::vector<std::string> Column(const std::string& field) {
    std::vector<std::string> out;
    for (int r = 0; r < shop->dsItems.ViewRowCount(); ++r)
      out.push_back(shop->dsItems.ViewRowText(r, field));
    return out;
  }
  int CurrentKey() { return shop->items.FieldByName("IDKEY").AsInteger(); }
  rtl::Variant Stored(int key, const std::string& column) {
    return shop->database.QueryValueWithParams(
        "select " + column + " from COMMODITY where IDKEY = :k", {rtl::Variant(key)});
  }

  std::unique_ptr<Shop> shop;
};

TEST_F(View, RowsAreTheDisplayTextsOfTheVisibleRows) {
  db::DataSource& v = shop->dsItems;
  EXPECT_EQ(v.ViewState(), DataState::Browse);
  EXPECT_EQ(v.ViewRowCount(), 3);
  EXPECT_EQ(Column("TEXT"), (std::vector<std::string>{"Борщ", "<b>&", "Юшка"}));
  // Numbers by the dataset's pattern, Null empty, calculated fields included; field names
  // without regard to case; an unknown field is empty.
  EXPECT_EQ(Column("SALEPRICES"), (std::vector<std::string>{"45.5", "12", ""}));
  EXPECT_EQ(Column("html_TEXT")[1], "<font color=\"#FF0000\">&lt;b&gt;&amp;</font>");
  EXPECT_EQ(Column("idcolor"), (std::vector<std::string>{"1", "0", "2"}));
  EXPECT_EQ(Column("NOSUCH"), (std::vector<std::string>{"", "", ""}));
  EXPECT_TRUE(v.ViewHasField("code1"));
  EXPECT_FALSE(v.ViewHasField("NOSUCH"));
  EXPECT_EQ(v.ViewCurrentRow(), 0);

  // A filtered dataset shows only the rows it lets through, and moves among those.
  shop->items.OnFilterRecord = [](db::DataSet& ds) {
    return !ds.FieldByName("SALEPRICES").IsNull();
  };
  shop->items.SetFiltered(true);
  EXPECT_EQ(Column("CODE1"), (std::vector<std::string>{"S1", "S2"}));
  v.ViewMoveTo(1);
  EXPECT_EQ(CurrentKey(), 9002);

  shop->items.Close();
  EXPECT_EQ(v.ViewState(), DataState::Inactive);
  EXPECT_EQ(v.ViewRowCount(), 0);
  EXPECT_EQ(v.ViewCurrentRow(), -1);
}

TEST_F(View, MoveToMakesTheRowCurrentWithItsScrollEvents) {
  db::DataSource& v = shop->dsItems;
  std::vector<std::string> events;
  shop->items.BeforeScroll = [&](db::DataSet& ds) {
    events.push_back("before " + ds.FieldByName("CODE1").AsString());
  };
  shop->items.AfterScroll = [&](db::DataSet& ds) {
    events.push_back("after " + ds.FieldByName("CODE1").AsString());
  };
  v.ViewMoveTo(2);
  EXPECT_EQ(CurrentKey(), 9003);
  EXPECT_EQ(v.ViewCurrentRow(), 2);
  EXPECT_EQ(events, (std::vector<std::string>{"before S1", "after S3"}));
  // The current row again: nothing happens.
  events.clear();
  v.ViewMoveTo(2);
  EXPECT_TRUE(events.empty());
  EXPECT_THROW(v.ViewMoveTo(3), db::DbError);
  EXPECT_THROW(v.ViewMoveTo(-1), db::DbError);
  EXPECT_EQ(CurrentKey(), 9003);
}

TEST_F(View, MovingAwayFromAChangedRecordPostsItAndFollowsTheTappedRecord) {
  db::DataSource& v = shop->dsItems;
  // Edited: posted, the row shows the stored text.
  v.ViewSetFieldText("TEXT", "Борщ червоний");
  EXPECT_EQ(v.ViewState(), DataState::Edit);
  EXPECT_EQ(v.ViewRowText(0, "TEXT"), "Борщ червоний");  // the edited row shows its edit
  v.ViewMoveTo(1);
  EXPECT_EQ(v.ViewState(), DataState::Browse);
  EXPECT_EQ(Stored(9001, "TEXT").AsString(), "Борщ червоний");

  // A new record inserted before the tapped row is posted first; the tap still reaches the
  // record the user saw at that row.
  shop->items.SetGenerator("GLOBALGEN", "IDKEY");
  shop->items.Insert();
  EXPECT_EQ(v.ViewState(), DataState::Insert);
  EXPECT_EQ(v.ViewCurrentRow(), -1);
  shop->items.FieldByName("CODE1").SetAsString("S9");
  v.ViewMoveTo(1);  // "S2" in the rows the user saw
  EXPECT_EQ(shop->items.FieldByName("CODE1").AsString(), "S2");
  EXPECT_EQ(Column("CODE1"), (std::vector<std::string>{"S1", "S9", "S2", "S3"}));
  EXPECT_EQ(v.ViewCurrentRow(), 2);
}

struct WriteCase {
  const char* field;
  const char* text;
  bool fails;
  bool edits;           // the dataset goes into edit
  const char* shownAs;  // the field's edit text afterwards
};

class Writes : public View, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(Writes, GoThroughTheFieldsRulesAndEditOnlyOnAChange) {
  const WriteCase& c = GetParam();
  db::DataSource& v = shop->dsItems;  // on item 9001: Борщ, 45.5, colour 1, 2024-05-17
  const std::string before = v.ViewFieldText(c.field);
  if (c.fails) {
    try {
      v.ViewSetFieldText(c.field, c.text);
      ADD_FAILURE() << "no error";
    } catch (const db::DbError& e) {
      // The message names what was typed and the field.
      EXPECT_NE(std::string(e.what()).find(c.text), std::string::npos) << e.what();
    }
  } else {
    v.ViewSetFieldText(c.field, c.text);
  }
  EXPECT_EQ(v.ViewState(), c.edits ? DataState::Edit : DataState::Browse);
  EXPECT_EQ(v.ViewFieldText(c.field), c.fails ? before : std::string(c.shownAs));
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Writes,
    ::testing::Values(WriteCase{"TEXT", "Суп", false, true, "Суп"},
                      WriteCase{"TEXT", "Борщ", false, false, "Борщ"},
                      WriteCase{"TEXT", "", false, true, ""},
                      WriteCase{"SALEPRICES", "12.75", false, true, "12.75"},
                      WriteCase{"SALEPRICES", " 45.500 ", false, false, "45.5"},
                      WriteCase{"SALEPRICES", "12,75", true, false, ""},
                      WriteCase{"SALEPRICES", "1.2.3", true, false, ""},
                      WriteCase{"SALEPRICES", "abc", true, false, ""},
                      WriteCase{"IDCOLOR", "3", false, true, "3"},
                      WriteCase{"IDCOLOR", "2.5", true, false, ""},
                      WriteCase{"IDCOLOR", "70000", true, false, ""},
                      WriteCase{"IDDATEWORK", "2024-06-01", false, true, "01/06/2024"},
                      WriteCase{"IDDATEWORK", "tomorrow", true, false, ""}));

TEST_F(View, CalculatedFieldsAreReadOnly) {
  db::DataSource& v = shop->dsItems;
  EXPECT_TRUE(v.ViewFieldReadOnly("html_text"));
  EXPECT_FALSE(v.ViewFieldReadOnly("TEXT"));
  EXPECT_THROW(v.ViewSetFieldText("html_text", "x"), db::DbError);
  EXPECT_THROW(v.ViewSetFieldText("NOSUCH", "x"), db::DbError);
  EXPECT_EQ(v.ViewState(), DataState::Browse);
}

TEST_F(View, DatesBothWays) {
  db::DataSource& v = shop->dsItems;
  const rtl::DateTime may17 = rtl::EncodeDate(2024, 5, 17);
  EXPECT_EQ(v.ViewFieldDate("IDDATEWORK"), may17);
  const rtl::DateTime at1430{may17.days, rtl::EncodeTime(14, 30, 0).ticks};
  EXPECT_EQ(v.ViewFieldDate("LASTUPDATE"), at1430);
  EXPECT_EQ(v.ViewFieldDate("TEXT"), std::nullopt);  // no date in it

  // The same day: no edit. Another day: a timestamp keeps its time of day.
  v.ViewSetFieldDate("LASTUPDATE", may17);
  EXPECT_EQ(v.ViewState(), DataState::Browse);
  const rtl::DateTime june1 = rtl::EncodeDate(2024, 6, 1);
  v.ViewSetFieldDate("LASTUPDATE", june1);
  EXPECT_EQ(v.ViewState(), DataState::Edit);
  const rtl::DateTime june1At1430{june1.days, at1430.ticks};
  EXPECT_EQ(v.ViewFieldDate("LASTUPDATE"), june1At1430);
  v.ViewSetFieldDate("IDDATEWORK", june1);
  v.ViewSetFieldDate("IDDATEWORK", std::nullopt);
  EXPECT_EQ(v.ViewFieldDate("IDDATEWORK"), std::nullopt);
  shop->items.Post();
  EXPECT_TRUE(Stored(9001, "IDDATEWORK").IsNull());
  EXPECT_EQ(Stored(9001, "LASTUPDATE").AsDateTime(), june1At1430);
}

TEST_F(View, VersionMovesWithEveryChangeAndHoldsWhileControlsAreDisabled) {
  db::DataSource& v = shop->dsItems;
  uint64_t seen = v.ViewVersion();
  auto moved = [&] {
    uint64_t now = v.ViewVersion();
    bool m = now > seen;
    seen = now;
    return m;
  };
  v.ViewMoveTo(1);
  EXPECT_TRUE(moved());
  v.ViewSetFieldText("TEXT", "x");
  EXPECT_TRUE(moved());
  shop->items.Post();
  EXPECT_TRUE(moved());
  EXPECT_FALSE(moved());

  // A walk over the rows with controls disabled shows nothing until it ends.
  shop->items.DisableControls();
  shop->items.First();
  shop->items.Next();
  EXPECT_FALSE(moved());
  shop->items.EnableControls();
  EXPECT_TRUE(moved());

  // Another dataset, or none: never a version shown before.
  db::DataSet other;
  v.SetDataSet(&other);
  EXPECT_TRUE(moved());
  EXPECT_EQ(v.ViewState(), DataState::Inactive);
  v.SetDataSet(&shop->items);
  EXPECT_TRUE(moved());
  // The dataset goes away under its source.
  db::DataSource s2;
  uint64_t shown;
  {
    db::DataSet temp;
    s2.SetDataSet(&temp);
    shown = s2.ViewVersion();
  }
  EXPECT_GT(s2.ViewVersion(), shown);
  EXPECT_EQ(s2.ViewState(), DataState::Inactive);
}

TEST_F(View, DetailFollowsItsMaster) {
  db::DataSource& groups = shop->dsGroups;
  const uint64_t before = shop->dsItems.ViewVersion();
  groups.ViewMoveTo(1);
  EXPECT_GT(shop->dsItems.ViewVersion(), before);
  EXPECT_EQ(Column("CODE1"), (std::vector<std::string>{"W1", "W2"}));
  EXPECT_EQ(Column("SALEPRICES"), (std::vector<std::string>{"30", "80.25"}));
}

TEST_F(View, HtmlFlagFollowsTheFieldAcrossANewStatement) {
  EXPECT_TRUE(shop->dsItems.ViewFieldIsHtml("html_text"));
  EXPECT_FALSE(shop->dsItems.ViewFieldIsHtml("TEXT"));
  shop->items.Close();
  shop->items.SetSelectSQL(
      "select IDKEY, TEXT, CODE1 from COMMODITY where IDCOMMODITYTREE = :IDKEY order by IDKEY");
  shop->items.Open();
  EXPECT_TRUE(shop->dsItems.ViewFieldIsHtml("html_text"));
  EXPECT_EQ(Column("CODE1"), (std::vector<std::string>{"S1", "S2", "S3"}));
  EXPECT_FALSE(shop->dsItems.ViewHasField("SALEPRICES"));
  EXPECT_EQ(Column("SALEPRICES"), (std::vector<std::string>{"", "", ""}));
}

// The bill engine's lists: the fields it builds with its own marking render as markup, the
// names they come from stay text.
TEST(BillEngineLists, MarkupFieldsAreFlagged) {
  db::Database d;
  db::Transaction trRead, trWrite, docTr, lockTr;
  db::DataSet company;
  TBillEngine engine(d, trRead, trWrite, docTr, lockTr, company);
  struct Case {
    db::DataSource* source;
    const char* field;
    bool html;
  } cases[] = {
      {&engine.DSxf_menu, "html_text", true},     {&engine.DSxf_menu, "html_priceqt", true},
      {&engine.dsDocInside, "html_text", true},   {&engine.dsDocInside, "html_priceqt", true},
      {&engine.dsDocInside, "Html_amount", true}, {&engine.DSActiveBills, "html_saleamount", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    db::Field* f = c.source->GetDataSet()->FindField(c.field);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->HtmlText, c.html);
  }
}

}  // namespace
}  // namespace dbweb
