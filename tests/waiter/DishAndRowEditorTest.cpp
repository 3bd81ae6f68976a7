// Adding a dish from the menu list (at once or through the row editor), the row editor's
// inputs and rights, and cancelling a row with its reason and its cancellation ticket.
#include <gtest/gtest.h>

#include <filesystem>

#include "DemoDb.h"
#include "OrderScreen.h"
#include "common/ULang.h"
#include "common/Ucommon.h"
#include "platform/report/Printing.h"
#include "screens/waiter/UUnimBillrow.h"
#include "screens/waiter/UmdlSale.h"
#include "session/MainModule.h"

namespace waitertest {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

class Dish : public ::testing::Test {
 protected:
  void SetUp() override { Settings({{"ShowDialog", "0"}}); }
  void Settings(std::vector<std::pair<std::string, std::string>> extra) {
    extra.emplace_back("PaperWidth", "1");  // 80 mm
    shelltest::WriteSettings({.database = db, .extra = std::move(extra)});
  }
  // Tickets go to a spool folder; the templates lie beside the program.
  void Spooled() { spool = SpoolPrintJobs(); }
  void TearDown() override { report::SetPrintBackend(nullptr); }
  std::vector<fs::path> Jobs() const {
    std::vector<fs::path> out;
    if (fs::exists(spool))
      for (auto& e : fs::directory_iterator(spool)) out.push_back(e.path());
    return out;
  }
  std::string Rows(const std::string& sql) { return Value(db, sql); }
  // Taps a dish of the menu list by its name.
  void TapDish(WaiterSession& s, const std::string& name) {
    const int row = RowOf(s, "mdlSale", "mGrid", name);
    ASSERT_NE(row, -1) << name;
    s.Tap("mdlSale", "mGrid", row);
  }
  std::string NewestRow(const std::string& columns) {
    return Value(db, "select first 1 " + columns +
                         " from dealership03 d join invoice03 i on i.idkey = d.idinvoice03 "
                         "where i.xf_table = 104 and i.idsave = 0 order by d.idkey desc");
  }
  std::string db = fixtures::CreateDemoDatabase();
  fs::path spool;
};

TEST_F(Dish, TapSavesOneRowFilledFromTheDish) {
  WaiterSession s(kOlena);
  ASSERT_TRUE(OpenOrder(s, kTable4));
  const struct {
    const char* dish;
    std::string row;  // factor|box|price|expect|doc-before-discount|isgo|xf_print
  } cases[] = {
      {"Борщ український з пампушками", "1|1|85|85|0|0"},
      {"Шашлик зі свинини", "0.25|0.25|145|145|0|0"},
  };
  const std::string cols =
      "cast(d.quantityfactor as varchar(20)) || '|' || cast(d.quantitybox as varchar(20)) || '|' "
      "|| cast(d.saleprice as varchar(20)) || '|' || cast(d.salepriceexpect as varchar(20)) || "
      "'|' || d.isgo || '|' || d.xf_print";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dish);
    TapDish(s, c.dish);
    EXPECT_EQ(s.Front(), "mdlSale");
    EXPECT_EQ(s.Prop("mdlSale", "BillCarousel", "active"), 0);
    std::string row = NewestRow(cols);
    // Numbers come back with the column's scale.
    for (const char* zeros : {".000000", ".0000", ".000", ".00"})
      for (size_t p; (p = row.find(zeros)) != std::string::npos;) row.erase(p, strlen(zeros));
    for (size_t p; (p = row.find("0.250")) != std::string::npos;) row.replace(p, 5, "0.25");
    EXPECT_EQ(row, c.row);
  }
  // A second tap is a second row; the menu shows the summed quantity, marked.
  TapDish(s, "Борщ український з пампушками");
  EXPECT_EQ(Rows("select count(*) from dealership03 d join invoice03 i on i.idkey = "
                 "d.idinvoice03 where i.xf_table = 104 and d.idcommodity = 1001"),
            "2");
  const int borshch = RowOf(s, "mdlSale", "mGrid", "Борщ український з пампушками");
  const std::string priceqt = s.Rows("mdlSale", "mGrid")[borshch][1];
  EXPECT_NE(priceqt.find("2"), std::string::npos);
  EXPECT_NE(priceqt.find("<font"), std::string::npos) << priceqt;
  EXPECT_EQ(s.CurrentRow("mdlSale", "mGrid"), borshch);
  EXPECT_EQ(Column(s, "mdlSale", "bGrid").size(), 3u);
}

TEST_F(Dish, DishWithoutPriceAndEmptyList) {
  shelltest::Arrange(db).Sql("update commodity set saleprices = null where idkey = 1003");
  WaiterSession s(kOlena);
  ASSERT_TRUE(OpenOrder(s, kTable4));
  TapDish(s, "Крем-суп грибний");
  EXPECT_EQ(NewestRow("cast(d.saleprice as integer) || '|' || d.idcommodity"), "0|1003");
  EXPECT_TRUE(s.TakeTexts().empty());

  // A search without results empties the list: a tap there adds nothing.
  s.Type("mdlSale", "SearchText", "немає такої страви", "keyup", 13);
  ASSERT_TRUE(s.Rows("mdlSale", "mGrid").empty());
  s.Tap("mdlSale", "mGrid", 0);
  EXPECT_EQ(Rows("select count(*) from dealership03 d join invoice03 i on i.idkey = "
                 "d.idinvoice03 where i.xf_table = 104"),
            "1");
  EXPECT_TRUE(s.TakeTexts().empty());
}

// A back office without the demo's insert trigger: the row still reaches the kitchen.
TEST_F(Dish, NewRowIsNotYetSentWithoutTheDatabasesTrigger) {
  shelltest::Arrange(db).Sql("alter trigger DEALERSHIP03_BI inactive");
  Spooled();
  WaiterSession s(kOlena);
  ASSERT_TRUE(OpenOrder(s, kTable4));
  TapDish(s, "Солянка м'ясна збірна");
  EXPECT_EQ(NewestRow("d.xf_print"), "0");
  s.TitleButton("mdlSale", 3);
  s.Tap("mdlSale", "bGrid", RowOf(s, "mdlSale", "bGrid", "Солянка м'ясна збірна"));
  ASSERT_EQ(s.Front(), "UnimBillrow");
  s.Click("UnimBillrow", "UnimBitBtn2");
  const size_t log = shelltest::LogSize();
  EXPECT_TRUE(s.Run([](TUniMainModule& m) { return m.ServiceBillPrn(ServiceOrder, -1); }));
  const auto jobs = Jobs();
  ASSERT_EQ(jobs.size(), 1u) << ::testing::PrintToString(shelltest::LogMessagesSince(log));
}

TEST_F(Dish, EditorOpensOnTheNewRowAndCancelLeavesNoRow) {
  Settings({{"ShowDialog", "1"}});
  WaiterSession s(kOlena);
  ASSERT_TRUE(OpenOrder(s, kTable4));
  const size_t from = s.Ops().size();
  TapDish(s, "Борщ український з пампушками");
  ASSERT_EQ(s.Front(), "UnimBillrow");
  EXPECT_EQ(s.Prop("UnimBillrow", "UnimBitBtn3", "hidden"), true);
  const auto focus = OpsSince(s, from, "focus");
  ASSERT_FALSE(focus.empty());
  EXPECT_EQ(focus.back()["id"], s.Id("UnimBillrow", "UnimDBNumberEdit2"));
  EXPECT_EQ(focus.back()["select"], true);
  EXPECT_EQ(s.Prop("UnimBillrow", "UnimDBEdit2", "value"), "Борщ український з пампушками");

  s.Click("UnimBillrow", "UnimBitBtn2");
  EXPECT_EQ(s.Front(), "mdlSale");
  EXPECT_EQ(Rows("select count(*) from dealership03 d join invoice03 i on i.idkey = "
                 "d.idinvoice03 where i.xf_table = 104"),
            "0");
  EXPECT_TRUE(s.Rows("mdlSale", "bGrid").empty());
}

// The comment goes to XF_DESCRIPTIOM, which the back office and the order ticket read.
TEST_F(Dish, QuantityAndCommentSavedThroughTheEditorReachTheOrderTicket) {
  Settings({{"ShowDialog", "1"}});
  Spooled();
  WaiterSession s(kOlena);
  ASSERT_TRUE(OpenOrder(s, kTable4));
  TapDish(s, "Борщ український з пампушками");
  s.Type("UnimBillrow", "UnimDBNumberEdit2", "1.5", "change");
  s.Type("UnimBillrow", "UnimDBMemo1", "без сметани", "change");
  s.Click("UnimBillrow", "UnimBitBtn1");
  EXPECT_EQ(s.Front(), "mdlSale");
  EXPECT_EQ(NewestRow("cast(d.quantityfactor as numeric(9,2)) || '|' || d.xf_descriptiom"),
            "1.50|без сметани");
  EXPECT_TRUE(s.Run([](TUniMainModule& m) { return m.ServiceBillPrn(ServiceOrder, -1); }));
  const auto jobs = Jobs();
  ASSERT_EQ(jobs.size(), 1u);
  const std::string text = Value(db, "select 1 from rdb$database");  // keeps the attachment
  (void)text;
  std::string pdf;
  {
    const std::string cmd = "pdftotext -layout '" + jobs[0].string() + "' -";
    FILE* p = popen(cmd.c_str(), "r");
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) pdf.append(buf, n);
    pclose(p);
  }
  EXPECT_NE(pdf.find("без сметани"), std::string::npos) << pdf;
}

// ---- the row editor

class RowEditor : public Dish {
 protected:
  // Opens the editor on the unsent cappuccino of bill 5001 (table 1).
  void OpenCappuccino(WaiterSession& s) {
    ASSERT_TRUE(OpenOrder(s, kTable1));
    s.Tap("mdlSale", "bGrid", RowOf(s, "mdlSale", "bGrid", "Капучино"));
    ASSERT_EQ(s.Front(), "UnimBillrow");
  }
};

TEST_F(RowEditor, SaveOnlyFocusesTheQuantityWhenTheRowCannotBeSaved) {
  const struct {
    const char* what;
    const char* row;
    json quantity;
  } cases[] = {
      {"quantity 0", "Капучино", "0"},
      {"negative quantity", "Капучино", "-1"},
      {"empty quantity", "Капучино", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WaiterSession s(kOlena);
    ASSERT_TRUE(OpenOrder(s, kTable1));
    s.Tap("mdlSale", "bGrid", RowOf(s, "mdlSale", "bGrid", c.row));
    ASSERT_EQ(s.Front(), "UnimBillrow");
    s.Type("UnimBillrow", "UnimDBNumberEdit2", c.quantity, "change");
    const size_t from = s.Ops().size();
    s.Click("UnimBillrow", "UnimBitBtn1");
    EXPECT_EQ(s.Front(), "UnimBillrow");
    const auto focus = OpsSince(s, from, "focus");
    ASSERT_FALSE(focus.empty());
    EXPECT_EQ(focus.back()["id"], s.Id("UnimBillrow", "UnimDBNumberEdit2"));
    EXPECT_TRUE(s.TakeTexts().empty());
    EXPECT_EQ(Rows("select cast(quantityfactor as integer) from dealership03 where idkey = 5102"),
              "1");
    s.Click("UnimBillrow", "UnimBitBtn2");
    s.Close("mdlSale");
  }
}

TEST_F(RowEditor, UnchangedRowSavesNothingAndCancelCloses) {
  WaiterSession s(kOlena);
  OpenCappuccino(s);
  s.Click("UnimBillrow", "UnimBitBtn1");
  EXPECT_EQ(s.Front(), "UnimBillrow");
  s.Click("UnimBillrow", "UnimBitBtn2");
  EXPECT_EQ(s.Front(), "mdlSale");
}

TEST_F(RowEditor, PostErrorKeepsTheDialogOpenWithTheDatabasesMessage) {
  shelltest::Arrange a(db);
  a.Sql("create exception TOO_MANY 'Забагато порцій'");
  a.Sql(
      "create trigger DEALERSHIP03_NO999 for dealership03 before update as begin "
      "if (new.quantityfactor = 999) then exception TOO_MANY; end");
  WaiterSession s(kOlena);
  OpenCappuccino(s);
  s.Type("UnimBillrow", "UnimDBNumberEdit2", "999", "change");
  s.Click("UnimBillrow", "UnimBitBtn1");
  EXPECT_EQ(s.Front(), "UnimBillrow");
  const Strings texts = s.TakeTexts();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_NE(texts[0].find("Забагато порцій"), std::string::npos) << texts[0];
  s.Answer(mrOk);
  // The row is still pending: a corrected quantity saves.
  s.Type("UnimBillrow", "UnimDBNumberEdit2", "3", "change");
  s.Click("UnimBillrow", "UnimBitBtn1");
  EXPECT_EQ(s.Front(), "mdlSale");
  EXPECT_EQ(Rows("select cast(quantityfactor as integer) from dealership03 where idkey = 5102"),
            "3");
}

TEST_F(RowEditor, RightsDecideWhatMayBeChanged) {
  const struct {
    const char* what;
    const char* user;
    int row;          // 5102 unsent cappuccino, 5101 sent borshch
    bool preBill;     // XF_PRINT1 set on bill 5001
    const char* extraRights;
    bool quantity, comment;
  } cases[] = {
      {"user of type 1", kAdmin, 5102, true, "", true, true},
      {"Олена, unsent row", kOlena, 5102, false, "", true, true},
      {"Олена after the pre-bill", kOlena, 5102, true, "", false, false},
      {"sent row, editprinted without edititem", "7777", 5101, false, "", false, true},
  };
  shelltest::Arrange a(db);
  // A waiter who may change sent rows but not quantities.
  a.Sql(
      "insert into USERPRIVILAGE (IDKEY, USERNAME, PRIVILAGELIST, TEXT, IDPASSWORD, IDACTIVE, "
      "USERTYPE) values (31, 'sent', 'lmxresource.vlm_res_kassalmxresource.vlm_res_mw_sale' || "
      "ascii_char(13) || 'lmxresource.lmx_ff_users_r_chapter1lmxresource.lmx_ff_users_r_"
      "editprinted' || ascii_char(13), 'Олена Коваль', '7777', 0, 0)");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    a.Sql(std::string("update invoice03 set xf_print1 = ") + (c.preBill ? "1" : "0") +
          " where idkey = 5001");
    WaiterSession s(c.user);
    ASSERT_TRUE(OpenOrder(s, kTable1));
    s.Run([&](TUniMainModule& m) {
      m.DocInside.Locate("IDKEY", rtl::Variant(c.row));
      UnimBillrow().UnimBitBtn3->SetVisible(true);
      UnimBillrow().ShowModal([](int) {});
    });
    ASSERT_EQ(s.Front(), "UnimBillrow");
    EXPECT_EQ(s.Prop("UnimBillrow", "UnimDBNumberEdit2", "ro").is_null(), c.quantity);
    EXPECT_EQ(s.Prop("UnimBillrow", "UnimDBMemo1", "ro").is_null(), c.comment);
    s.Click("UnimBillrow", "UnimBitBtn2");
    s.Close("mdlSale");
  }
}

// ---- cancelling a row

TEST_F(RowEditor, BlankReasonOrCancelKeepsTheRow) {
  for (int button : {mrOk, mrCancel}) {
    WaiterSession s(kOlena);
    const std::string question = s.Run([](TUniMainModule&) { return LangText("CANCELITEM"); });
    OpenCappuccino(s);
    s.Click("UnimBillrow", "UnimBitBtn3");
    auto boxes = s.TakeBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, question);
    s.Answer(button, button == mrOk ? "  \n " : "причина");
    EXPECT_EQ(s.Front(), "UnimBillrow");
    EXPECT_EQ(Rows("select isgo from dealership03 where idkey = 5102"), "0");
    s.Click("UnimBillrow", "UnimBitBtn2");
    s.Close("mdlSale");
  }
}

TEST_F(RowEditor, ReasonIsStoredWithoutQuotesAndCutToWholeCharacters) {
  std::string sixty;
  for (int i = 0; i < 60; ++i) sixty += (i % 2 ? "б" : "а");
  std::string fifty;
  for (int i = 0; i < 50; ++i) fifty += (i % 2 ? "б" : "а");
  const struct {
    std::string typed, stored;
  } cases[] = {
      {sixty, fifty},
      {"пере'дум'ав", "передумав"},
      {"гість\nпередумав", "гість\nпередумав"},
      {std::string(49, 'x') + "ї'x", std::string(49, 'x') + "ї"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    shelltest::Arrange(db).Sql("update dealership03 set isgo = 0, xf_reason = null where idkey = 5102");
    WaiterSession s(kOlena);
    OpenCappuccino(s);
    s.Click("UnimBillrow", "UnimBitBtn3");
    s.Answer(mrOk, c.typed);
    EXPECT_EQ(s.Front(), "mdlSale");
    EXPECT_EQ(Rows("select isgo || '|' || xf_reason from dealership03 where idkey = 5102"),
              "2|" + c.stored);
    EXPECT_EQ(RowOf(s, "mdlSale", "bGrid", "Капучино"), -1);
    s.Close("mdlSale");
  }
  EXPECT_EQ(CancelReason(sixty), fifty);
}

// A sent row is cancelled with a ticket to its kitchen; it is marked as told only when the
// ticket printed. The order screen opens only unsent rows, so the editor is driven directly.
TEST_F(RowEditor, SentRowIsMarkedToldOnlyWhenItsCancellationTicketPrinted) {
  for (bool withTemplate : {true, false}) {
    SCOPED_TRACE(withTemplate ? "with POSCancel.fr3" : "without POSCancel.fr3");
    shelltest::Arrange(db).Sql(
        "update dealership03 set isgo = 0, xf_print = 1, xf_reason = null where idkey = 5101");
    Spooled();
    const fs::path cancel = fs::path(GetExeFileName()).parent_path() / "POSReports/80/POSCancel.fr3";
    if (!withTemplate) fs::remove(cancel);
    const size_t log = shelltest::LogSize();
    WaiterSession s(kAndrii);
    ASSERT_TRUE(OpenOrder(s, kTable1));
    s.Run([](TUniMainModule& m) {
      m.DocInside.Locate("IDKEY", rtl::Variant(5101));
      UnimBillrow().UnimBitBtn3->SetVisible(true);
      UnimBillrow().ShowModal([](int r) { EXPECT_EQ(r, mrOk); });
    });
    s.Click("UnimBillrow", "UnimBitBtn3");
    s.Answer(mrOk, "гість пішов");
    EXPECT_EQ(s.Front(), "mdlSale");
    EXPECT_EQ(Rows("select isgo || '|' || xf_reason || '|' || xf_print from dealership03 "
                   "where idkey = 5101"),
              withTemplate ? "2|гість пішов|2" : "2|гість пішов|1");
    EXPECT_EQ(Jobs().size(), withTemplate ? 1u : 0u);
    const auto lines = shelltest::LogMessagesSince(log);
    const std::string missing = "File does not exists " + cancel.string();
    EXPECT_EQ(std::find(lines.begin(), lines.end(), missing) != lines.end(), !withTemplate);
    s.Close("mdlSale");
  }
}

TEST_F(RowEditor, CancellingNeedsTheRightsOfTheRow) {
  shelltest::Arrange(db).Sql("update invoice03 set xf_print1 = 1 where idkey = 5001");
  WaiterSession s(kOlena);
  OpenCappuccino(s);
  // Without EDITAFTERPRINTINVOICE the delete is refused without a message.
  s.Click("UnimBillrow", "UnimBitBtn3");
  EXPECT_TRUE(s.TakeBoxes().empty());
  EXPECT_EQ(s.Front(), "UnimBillrow");
  EXPECT_EQ(Rows("select isgo from dealership03 where idkey = 5102"), "0");
}

}  // namespace
}  // namespace waitertest
