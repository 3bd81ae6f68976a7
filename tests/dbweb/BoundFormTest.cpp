// A form on real HTTP whose grids and inputs are bound to a session's datasets over the demo
// database: rows, taps, typed values, posts, master and detail, markup and bad numbers.
#include <gtest/gtest.h>

#include <mutex>

#include "Shop.h"
#include "WebTestSupport.h"
#include "platform/web/Controls.h"
#include "platform/web/Session.h"
#include "platform/web/WebApplication.h"

namespace dbweb {
namespace {

using webtest::json;
using webtest::Page;

// What the handlers saw, for the test thread.
class Notes {
 public:
  void Add(const std::string& s) {
    std::lock_guard lk(mu_);
    lines_.push_back(s);
  }
  bool WaitFor(const std::string& s, int ms = 5000) {
    for (int i = 0; i < ms / 10; ++i) {
      if (Has(s)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return Has(s);
  }
  bool Has(const std::string& s) {
    std::lock_guard lk(mu_);
    return std::find(lines_.begin(), lines_.end(), s) != lines_.end();
  }
  std::string All() {
    std::lock_guard lk(mu_);
    std::string out;
    for (auto& l : lines_) out += l + "\n";
    return out;
  }
  void Clear() {
    std::lock_guard lk(mu_);
    lines_.clear();
  }

 private:
  std::mutex mu_;
  std::vector<std::string> lines_;
};

Notes& N() {
  static Notes n;
  return n;
}

std::string& DatabasePath() {
  static std::string path;
  return path;
}

// The session module: its own connection and the shop's datasets, open.
class ShopModule : public web::SessionModule {
 public:
  explicit ShopModule(web::Session&) : shop(DatabasePath()) {
    shop.groups.Open();
    shop.items.Open();
  }
  Shop shop;
};

const char* StateName(db::TDataSetState s) {
  switch (s) {
    case db::dsBrowse:
      return "browse";
    case db::dsEdit:
      return "edit";
    case db::dsInsert:
      return "insert";
    default:
      return "other";
  }
}

class ShopForm : public web::TUnimForm {
 public:
  ShopForm() {
    Shop& s = web::SessionModuleOf<ShopModule>().shop;
    SetCaption("Shop");
    auto* groups = new web::TUnimDBListGrid(this);
    groups->Name = "groups";
    groups->Columns.resize(1);
    groups->Columns[0].FieldName = "TEXT";
    groups->SetDataSource(&s.dsGroups);

    auto* items = new web::TUnimDBListGrid(this);
    items->Name = "items";
    items->Columns.resize(4);
    const char* fields[] = {"CODE1", "TEXT", "SALEPRICES", "html_text"};
    for (int i = 0; i < 4; ++i) items->Columns[i].FieldName = fields[i];
    items->SetDataSource(&s.dsItems);
    items->OnClick = [&s](web::TObject*) { Note(s, "tap"); };

    auto* text = new web::TUnimDBEdit(this);
    text->Name = "text";
    text->SetDataSource(&s.dsItems);
    text->SetDataField("TEXT");
    auto* price = new web::TUnimDBNumberEdit(this);
    price->Name = "price";
    price->SetDataSource(&s.dsItems);
    price->SetDataField("SALEPRICES");
    price->SetDecimals(2);
    auto* day = new web::TUnimDBDatePicker(this);
    day->Name = "day";
    day->SetDataSource(&s.dsItems);
    day->SetDataField("IDDATEWORK");

    auto* check = new web::TUnimButton(this);
    check->Name = "check";
    check->OnClick = [&s](web::TObject*) { Note(s, "check"); };
    auto* reread = new web::TUnimButton(this);
    reread->Name = "reread";
    reread->OnClick = [&s](web::TObject*) {
      s.trRead.Commit();  // the next read sees other connections' work
      N().Add(s.items.ReopenLocate("IDKEY") ? "found" : "lost");
    };
    auto* save = new web::TUnimButton(this);
    save->Name = "save";
    save->OnClick = [&s](web::TObject*) {
      s.items.Post();
      Note(s, "saved");
    };
  }

  // The handler's view of the current record.
  static void Note(Shop& s, const std::string& what) {
    N().Add(what + " " + s.items.FieldByName("CODE1").AsString() + " " +
            StateName(s.items.State()) + " " + s.items.FieldByName("TEXT").AsString() + " " +
            s.items.FieldByName("SALEPRICES").DisplayText() + " " +
            s.items.FieldByName("IDDATEWORK").AsString());
  }
};

class BoundForm : public ::testing::Test {
 protected:
  void SetUp() override {
    N().Clear();
    DatabasePath() = CreateShopDatabase();
    app.FrameworkFilesRoot = "/nonexistent/";
    app.BindAddress = "127.0.0.1";
    app.Port = 0;
    app.PollHold = std::chrono::milliseconds(300);
    app.RegisterSessionModule([](web::Session& s) -> std::unique_ptr<web::SessionModule> {
      return std::make_unique<ShopModule>(s);
    });
    app.RegisterLoginForm<ShopForm>();
    port = app.Start();
  }
  void TearDown() override { app.Stop(); }

  Page Open() {
    Page p(port);
    EXPECT_FALSE(p.WaitOp("show").is_null());
    return p;
  }
  void WaitIdle(Page& p) {
    long long upto = p.seq;
    p.WaitFor([&](const json& op) { return op["op"] == "idle" && op["upto"] >= upto; });
  }
  // The rows the page holds for a grid, and the row-set version it shows.
  static json Rows(Page& p, const std::string& grid) { return p.ListState(grid)["rows"]; }
  static long long RowSet(Page& p, const std::string& grid) {
    return p.ListState(grid)["rv"].get<long long>();
  }
  void Tap(Page& p, const std::string& grid, int row) {
    p.Event(p.IdOf(grid), "tap", {{"row", row}, {"v", RowSet(p, grid)}});
  }
  rtl::Variant Stored(int key, const std::string& column) {
    db::Database d;
    d.DatabaseName = DatabasePath();
    d.DBParams = {"user_name=SYSDBA", "password=masterkey", "lc_ctype=UTF8"};
    d.Open();
    return d.QueryValueWithParams("select " + column + " from COMMODITY where IDKEY = :k",
                                  {rtl::Variant(key)});
  }

  web::WebApplication app;
  unsigned short port = 0;
};

TEST_F(BoundForm, RowsArriveAsDisplayTextsAndOnlyTheSystemsMarkupIsMarkup) {
  Page p = Open();
  const std::string red = "<font color=\"#FF0000\">";
  EXPECT_EQ(Rows(p, "items"), json::parse(R"([
    ["S1", "Борщ", "45.5", "<font color=\"#FF0000\">Борщ</font>"],
    ["S2", "<b>&", "12", "<font color=\"#FF0000\">&lt;b&gt;&amp;</font>"],
    ["S3", "Юшка", "", "<font color=\"#FF0000\">Юшка</font>"]])"));
  EXPECT_EQ(p.Prop("items", "cur"), 0);
  // The page writes plain columns as text; only the flagged display field goes in as markup.
  json cols = p.Prop("items", "cols");
  ASSERT_EQ(cols.size(), 4u);
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(cols[i].contains("html")) << i;
  EXPECT_EQ(cols[3]["html"], true);
  // Inputs show the current record.
  EXPECT_EQ(p.Prop("text", "value"), "Борщ");
  EXPECT_EQ(p.Prop("price", "value"), "45.5");
  EXPECT_EQ(p.Prop("day", "value"), "2024-05-17");
}

TEST_F(BoundForm, ATapMovesTheCurrentRecordBeforeTheHandler) {
  Page p = Open();
  Tap(p, "items", 1);
  EXPECT_TRUE(N().WaitFor("tap S2 browse <b>& 12 ")) << N().All();
  json cur = p.WaitOp("cur");
  ASSERT_FALSE(cur.is_null());
  EXPECT_EQ(cur["cur"], 1);
  EXPECT_TRUE(p.WaitProp("text", "value", "<b>&"));
  EXPECT_TRUE(p.WaitProp("day", "value", ""));
}

TEST_F(BoundForm, TypedValuesReachTheFieldsBeforeTheHandlerAndOnlyChangesEdit) {
  Page p = Open();
  const std::string text = p.IdOf("text"), price = p.IdOf("price"), day = p.IdOf("day");
  const std::string check = p.IdOf("check");
  // What the page shows already: the dataset stays browsing.
  p.Event(check, "click", {}, {{text, "Борщ"}, {price, "45.5"}, {day, "2024-05-17"}});
  EXPECT_TRUE(N().WaitFor("check S1 browse Борщ 45.5 17/05/2024")) << N().All();
  p.Event(check, "click", {}, {{price, "45.50"}, {day, "2024-06-02"}});
  EXPECT_TRUE(N().WaitFor("check S1 edit Борщ 45.5 02/06/2024")) << N().All();
  p.Event(check, "click", {}, {{text, "Борщ <i>"}});
  EXPECT_TRUE(N().WaitFor("check S1 edit Борщ <i> 45.5 02/06/2024")) << N().All();
}

TEST_F(BoundForm, APostFromAHandlerReachesTheGridAndTheDatabase) {
  Page p = Open();
  const long long before = RowSet(p, "items");
  // The price edit takes two decimals: the typed 47.245 is stored and shown as 47.25.
  p.Event(p.IdOf("save"), "click", {}, {{p.IdOf("price"), "47.245"}, {p.IdOf("text"), "Суп"}});
  EXPECT_TRUE(N().WaitFor("saved S1 browse Суп 47.25 17/05/2024")) << N().All();
  EXPECT_TRUE(p.WaitProp("price", "value", "47.25"));
  // Only the changed row travels.
  json patch = p.WaitFor([&](const json& op) { return op["op"] == "lp" && op["v"] > before; });
  ASSERT_FALSE(patch.is_null());
  EXPECT_EQ(patch["ch"], json::parse(R"([[0, 1, [["S1", "Суп", "47.25",
                                           "<font color=\"#FF0000\">Суп</font>"]]]])"));
  EXPECT_EQ(Rows(p, "items")[1][1], "<b>&");
  EXPECT_EQ(Stored(9001, "TEXT").AsString(), "Суп");
  EXPECT_EQ(Stored(9001, "SALEPRICES").AsString(), "47.25");
}

TEST_F(BoundForm, AReopenLocateSendsOnlyTheChangedRowsAndKeepsTapsOnTheOthers) {
  Page p = Open();
  Tap(p, "items", 1);
  ASSERT_TRUE(N().WaitFor("tap S2 browse <b>& 12 ")) << N().All();
  const long long before = RowSet(p, "items");
  db::Database other;
  other.DatabaseName = DatabasePath();
  other.DBParams = {"user_name=SYSDBA", "password=masterkey", "lc_ctype=UTF8"};
  other.Open();
  other.ExecSQL("update COMMODITY set SALEPRICES = 13 where IDKEY = 9002");
  other.ExecSQL(
      "insert into COMMODITY (IDKEY, IDCOMMODITYTREE, CODE1, TEXT, IDCOLOR) "
      "values (9004, 900, 'S4', 'Чай', 0)");
  p.Click("reread");
  EXPECT_TRUE(N().WaitFor("found"));
  json patch = p.WaitFor([&](const json& op) { return op["op"] == "lp" && op["v"] > before; });
  ASSERT_FALSE(patch.is_null());
  EXPECT_EQ(patch["ch"], json::parse(R"([
    [1, 1, [["S2", "<b>&", "13", "<font color=\"#FF0000\">&lt;b&gt;&amp;</font>"]]],
    [3, 0, [["S4", "Чай", "", "<font color=\"#FF0000\">Чай</font>"]]]])"));
  EXPECT_EQ(patch["cur"], 1);
  EXPECT_EQ(Rows(p, "items").size(), 4u);
  // A tap sent before the patch arrived: on an unchanged row it counts, on the changed row it
  // is dropped.
  N().Clear();
  p.Event(p.IdOf("items"), "tap", {{"row", 1}, {"v", before}});
  p.Event(p.IdOf("items"), "tap", {{"row", 2}, {"v", before}});
  EXPECT_TRUE(N().WaitFor("tap S3 browse Юшка  ")) << N().All();
  EXPECT_EQ(N().All().find("tap S2"), std::string::npos) << N().All();
}

TEST_F(BoundForm, TheDetailGridFollowsItsMaster) {
  Page p = Open();
  const long long before = RowSet(p, "items");
  Tap(p, "groups", 1);
  // The detail's rows for another master are a new row set, sent whole.
  json rows = p.WaitFor([&](const json& op) { return op["op"] == "rows" && op["v"] > before; });
  ASSERT_FALSE(rows.is_null());
  EXPECT_EQ(rows["id"], p.IdOf("items"));
  EXPECT_EQ(rows["reset"], true);
  EXPECT_EQ(rows["rows"], json::parse(R"([
    ["W1", "Пиріг", "30", "<font color=\"#FF0000\">Пиріг</font>"],
    ["W2", "Торт", "80.25", "<font color=\"#FF0000\">Торт</font>"]])"));
  EXPECT_EQ(rows["cur"], 0);
  EXPECT_TRUE(p.WaitProp("text", "value", "Пиріг"));
  // A tap on the new rows reaches the detail's record.
  Tap(p, "items", 1);
  EXPECT_TRUE(N().WaitFor("tap W2 browse Торт 80.25 ")) << N().All();
}

TEST_F(BoundForm, ABadNumberGivesAnErrorBoxAndChangesNothing) {
  Page p = Open();
  const std::string price = p.IdOf("price"), check = p.IdOf("check");
  struct Case {
    const char* typed;
  } cases[] = {{"12,5"}, {"abc"}, {"1.2.3"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    N().Clear();
    p.Event(check, "click", {}, {{price, c.typed}});
    json box = p.WaitOp("msg");
    ASSERT_FALSE(box.is_null());
    // The click that carried the refused value does not run on the old one.
    EXPECT_EQ(N().All().find("check"), std::string::npos) << N().All();
    EXPECT_EQ(box["kind"], "error");
    EXPECT_NE(box["text"].get<std::string>().find(std::string("'") + c.typed + "'"),
              std::string::npos)
        << box["text"];
    // The page is told the field's value again.
    EXPECT_TRUE(p.WaitProp("price", "value", "45.5"));
    p.Event(box["id"], "answer", {{"btn", 0}});
  }
  N().Clear();
  p.Event(check, "click");
  EXPECT_TRUE(N().WaitFor("check S1 browse Борщ 45.5 17/05/2024")) << N().All();
  EXPECT_EQ(Stored(9001, "SALEPRICES").AsString(), "45.5");
}

}  // namespace
}  // namespace dbweb
