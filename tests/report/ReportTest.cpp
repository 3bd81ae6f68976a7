/*
 * Runs report::Report from start to finish. A template is loaded from XML text or a file, datasets
 * are bound by name, and host handlers answer variables and declared functions. Template queries
 * run through a QueryRunner. PrepareReport either lays out the page or returns false with
 * PrepareError, and the result is read back through poppler (text, word boxes in points, fonts,
 * page size) and zbarimg. Tests bind data and set handlers before LoadFromText and PrepareReport,
 * then call ExportPdf or Print. Printing goes to a spool folder or to the backend chosen at
 * start-up, and a final test runs jobs on several threads at once.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <thread>

#include "ReportFixture.h"
#include "platform/report/Canvas.h"
#include "platform/report/Expression.h"
#include "platform/report/Printing.h"
#include "platform/report/Report.h"

namespace {

using report::Report;
using report::ReportError;
using report_test::FakeQueryRunner;
using report_test::MemoryDataset;
using report_test::PdfDocument;
using report_test::TempFolder;
using rtl::Variant;
using ::testing::HasSubstr;
using ::testing::Not;

// pdftotext word boxes are in points. With 72 points to the inch and 25.4 mm to the inch, 1 pt is
// about 0.353 mm, and 3.2 mm is about 9.07 pt.
constexpr double kMmPerPoint = 25.4 / 72;

// On a failed preparation it records a non-fatal failure and returns empty text, so the caller's
// HasSubstr checks also fail instead of the test aborting. On success it exports the PDF and
// returns poppler's layout text.
std::string PreparedText(Report& r) {
  if (!r.PrepareReport()) {
    ADD_FAILURE() << r.PrepareError();
    return {};
  }
  return PdfDocument(r.ExportPdf()).Text();
}

// A single company row, bound as "frxOptions" in several tests and used to check queries refused
// under that name.
MemoryDataset CompanyRow() {
  return MemoryDataset({"NAME", "ADDRESS"},
                       {{Variant("Кав'ярня «Ліхтар»"), Variant("вул. Липова, 3")}});
}

// Row i holds "Страва i", QUANTITY Scaled{i*1000,3} (i.000) and AMOUNT Scaled{i*2550,2} (i *
// 25.50). For example, row 2 has quantity 2.000 and amount 51.00, which print as "2" and "51"
// without a format. A count of 0 gives a dataset that is at Eof at once.
MemoryDataset BillRows(int count) {
  std::vector<std::vector<Variant>> rows;
  for (int i = 1; i <= count; ++i)
    rows.push_back({Variant("Страва " + std::to_string(i)), Variant(rtl::Scaled{i * 1000, 3}),
                    Variant(rtl::Scaled{i * 2550, 2})});
  return MemoryDataset({"TEXT", "QUANTITY", "AMOUNT"}, std::move(rows));
}

// --- Bands -------------------------------------------------------------------------------

TEST(ReportBandsTest, TitleOnceDataBandPerRowInOrderThenFooter) {
  // The template writes the dataset as "rows" and a field as "text" while the binding is "Rows"
  // and the field "TEXT", so both names match ignoring ASCII case. Quantities 1.000 to 3.000 print
  // as "1" to "3". The band without a dataset prints once, which the search after the title's
  // position checks.
  MemoryDataset company = CompanyRow();
  MemoryDataset rows = BillRows(3);
  Report r;
  r.BindDataset("frxOptions", &company);
  r.BindDataset("Rows", &rows);
  r.LoadFromText(R"(<report width="80">
    <band><text align="center">[frxOptions."NAME"]</text></band>
    <band dataset="rows"><text>#[Rows."text"] x [Rows."QUANTITY"]</text></band>
    <band><text>Кінець</text></band>
  </report>)",
                 "bill.xml");
  const std::string text = PreparedText(r);
  const size_t title = text.find("Кав'ярня «Ліхтар»");
  const size_t row1 = text.find("#Страва 1 x 1");
  const size_t row2 = text.find("#Страва 2 x 2");
  const size_t row3 = text.find("#Страва 3 x 3");
  const size_t end = text.find("Кінець");
  ASSERT_NE(title, std::string::npos) << text;
  ASSERT_NE(end, std::string::npos) << text;
  EXPECT_LT(title, row1);
  EXPECT_LT(row1, row2);
  EXPECT_LT(row2, row3);
  EXPECT_LT(row3, end);
  EXPECT_EQ(text.find("Кав'ярня", title + 1), std::string::npos) << "title printed twice";
}

TEST(ReportBandsTest, VisibleConditionIsCheckedForEachRow) {
  // The visible condition is evaluated on every row. QUANTITY >= 2 and <> 3 keeps rows 2 and 4 of
  // 1 to 4. &gt; and &lt; are XML escapes inside the attribute. A band whose condition is never
  // true prints nothing at all.
  MemoryDataset rows = BillRows(4);
  Report r;
  r.BindDataset("Rows", &rows);
  r.LoadFromText(R"(<report>
    <band dataset="Rows" visible='Rows."QUANTITY" &gt;= 2 and Rows."QUANTITY" &lt;&gt; 3'>
      <text>[Rows."TEXT"]</text>
    </band>
    <band visible="1 = 2"><text>never</text></band>
  </report>)",
                 "t.xml");
  const std::string text = PreparedText(r);
  EXPECT_THAT(text, Not(HasSubstr("Страва 1")));
  EXPECT_THAT(text, HasSubstr("Страва 2"));
  EXPECT_THAT(text, Not(HasSubstr("Страва 3")));
  EXPECT_THAT(text, HasSubstr("Страва 4"));
  EXPECT_THAT(text, Not(HasSubstr("never")));
}

TEST(ReportBandsTest, EmptyDatasetPrintsOnlyTheOtherBands) {
  // With no rows the data band prints nothing, yet the bands before and after it still appear.
  MemoryDataset rows = BillRows(0);
  Report r;
  r.BindDataset("Rows", &rows);
  r.LoadFromText(R"(<report>
    <band><text>Замовлення</text></band>
    <band dataset="Rows"><text>row [Rows."TEXT"]</text></band>
    <band><text>Разом</text></band>
  </report>)",
                 "t.xml");
  const std::string text = PreparedText(r);
  EXPECT_THAT(text, HasSubstr("Замовлення"));
  EXPECT_THAT(text, HasSubstr("Разом"));
  EXPECT_THAT(text, Not(HasSubstr("row")));
}

TEST(ReportBandsTest, ClosedBoundDatasetsAreOpenedOnUseAndLeftOpen) {
  // Only the dataset the template reads is opened, exactly once (MemoryDataset counts each Open
  // call). Preparation leaves it open, and the unreferenced one stays closed.
  MemoryDataset used = CompanyRow();
  used.Close();
  MemoryDataset unused = CompanyRow();
  unused.Close();
  Report r;
  r.BindDataset("frxOptions", &used);
  r.BindDataset("Other", &unused);
  r.LoadFromText(R"(<report><band><text>[frxOptions."ADDRESS"]</text></band></report>)", "t.xml");
  EXPECT_THAT(PreparedText(r), HasSubstr("вул. Липова, 3"));
  EXPECT_TRUE(used.Active());
  EXPECT_EQ(used.opens, 1);
  EXPECT_FALSE(unused.Active());
}

TEST(ReportBandsTest, ExpressionsReadTheCurrentRowWithoutMovingIt) {
  // The ticket's route dataset stands on the route being printed.
  MemoryDataset routes({"IDDEPOT", "PRINTERNAME"},
                       {{Variant(1), Variant("Kitchen")}, {Variant(7), Variant("Bar")}});
  // MoveTo(1) places the dataset on its second row. A band with no dataset attribute must read
  // that row as it stands, and the position must still be 1 after preparation.
  routes.MoveTo(1);
  Report r;
  r.BindDataset("Master_print", &routes);
  r.LoadFromText(
      R"(<report><band><text>Route [Master_print."iddepot"] [Master_print."printername"]</text></band></report>)",
      "t.xml");
  const std::string text = PreparedText(r);
  EXPECT_THAT(text, HasSubstr("Route 7 Bar"));
  EXPECT_THAT(text, Not(HasSubstr("Kitchen")));
  EXPECT_EQ(routes.Position(), 1u);
}

// --- Variables and functions ---------------------------------------------------------------

TEST(ReportVariablesTest, HostAnswersOverrideTemplateValuesAndNamesIgnoreAsciiCase) {
  // The handler's IDLANG (2) wins over the template's value 0, and Title is computed from it, so
  // it becomes "Рахунок 2". [title] finds Title ignoring case. The handler is asked with the
  // spelling written in the template ("IdLang"), which the final check confirms.
  std::vector<std::string> asked;
  Report r;
  r.SetGetValueHandler([&](std::string_view name) -> std::optional<Variant> {
    asked.emplace_back(name);
    if (rtl::SameText(name, "IDLANG")) return Variant(2);
    if (name == "Язык_отчета") return Variant(1);
    return std::nullopt;
  });
  r.LoadFromText(R"(<report>
    <variable name="IDLANG" value="0"/>
    <variable name="Title" value="'Рахунок ' + idlang"/>
    <band><text>[Title]|[IdLang]|[Язык_отчета]|[title]</text></band>
  </report>)",
                 "t.xml");
  EXPECT_THAT(PreparedText(r), HasSubstr("Рахунок 2|2|1|Рахунок 2"));
  EXPECT_NE(std::find(asked.begin(), asked.end(), "IdLang"), asked.end());
}

TEST(ReportVariablesTest, AVariableNobodyKnowsFailsThePreparation) {
  // The handler answers nullopt and the template declares no such variable, so preparation fails
  // and names the variable.
  Report r;
  r.SetGetValueHandler([](std::string_view) { return std::optional<Variant>(); });
  r.LoadFromText(R"(<report><band><text>[NoSuchVariable]</text></band></report>)", "t.xml");
  EXPECT_FALSE(r.PrepareReport());
  EXPECT_THAT(r.PrepareError(), HasSubstr("NoSuchVariable"));
}

TEST(ReportVariablesTest, AVariableThatRefersToItselfFails) {
  // A reads B and B reads "a", which is A ignoring case, so the loop is found and reported instead
  // of recursing.
  Report r;
  r.LoadFromText(R"(<report><variable name="A" value="B + 1"/><variable name="B" value="a"/>
                    <band><text>[A]</text></band></report>)",
                 "t.xml");
  EXPECT_FALSE(r.PrepareReport());
  EXPECT_THAT(r.PrepareError(), HasSubstr("refers to itself"));
}

// Records each host call's name and its arguments as display text.
struct CallLog {
  std::string name;
  std::vector<std::string> args;
};

TEST(ReportFunctionsTest, DeclaredFunctionsAreAnsweredByTheHost) {
  // AddFunction declares a name and its argument count. Templates may call it in any case (getres,
  // GETTABLEFIELDVALUE), but the handler receives the declared spelling. 42.00 + 1 prints as "43".
  // A nullopt answer reads as Null, which prints empty ("lang=|"). Exactly three calls show that
  // each placeholder calls its function once.
  std::vector<CallLog> calls;
  Report r;
  r.AddFunction("GetRes", 1);
  r.AddFunction("GetTableFieldValue", 2);
  r.AddFunction("Interface_lang", 0);
  r.SetUserFunctionHandler(
      [&](std::string_view name, const std::vector<Variant>& args) -> std::optional<Variant> {
        CallLog c{std::string(name), {}};
        for (const auto& a : args) c.args.push_back(report::DisplayText(a, {}));
        calls.push_back(c);
        if (name == "GetRes") return Variant("Офіціант");
        if (name == "GetTableFieldValue") return Variant(rtl::Scaled{4200, 2});
        return std::nullopt;  // no answer
      });
  r.LoadFromText(R"(<report><band>
    <text>[getres('lmx_kas_place')]: [GETTABLEFIELDVALUE('Doctitle', 'IDKEY') + 1]</text>
    <text>lang=[Interface_lang()]|</text>
  </band></report>)",
                 "t.xml");
  const std::string text = PreparedText(r);
  EXPECT_THAT(text, HasSubstr("Офіціант: 43"));
  EXPECT_THAT(text, HasSubstr("lang=|"));
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].name, "GetRes");
  EXPECT_EQ(calls[0].args, std::vector<std::string>{"lmx_kas_place"});
  EXPECT_EQ(calls[1].name, "GetTableFieldValue");
  EXPECT_EQ(calls[1].args, (std::vector<std::string>{"Doctitle", "IDKEY"}));
  EXPECT_EQ(calls[2].name, "Interface_lang");
}

TEST(ReportFunctionsTest, BadCallsFailBeforeAnyDataIsRead) {
  const struct {
    const char* expr;
    const char* error;
  } cases[] = {
      {"Undeclared(1)", "unknown function Undeclared"},
      {"GetRes()", "takes 1 argument"},
      {"GetRes('a', 'b')", "takes 1 argument"},
      {"NoSet.\"X\"", "unknown dataset NoSet"},
  };
  for (const auto& c : cases) {
    // Each case has a query and a valid GetRes('x') ahead of the bad expression. The error must
    // appear while neither the query runner nor the handler has been called, so every expression
    // is checked before any data is read. The runner and report are rebuilt for each case.
    SCOPED_TRACE(c.expr);
    FakeQueryRunner runner([](const std::string&, const std::vector<report::QueryParam>&) {
      return std::make_unique<MemoryDataset>(std::vector<std::string>{"A"},
                                             std::vector<std::vector<Variant>>{});
    });
    int answered = 0;
    Report r;
    r.AddFunction("GetRes", 1);
    r.SetQueryRunner(&runner);
    r.SetUserFunctionHandler([&](std::string_view, const std::vector<Variant>&) {
      ++answered;
      return std::optional<Variant>();
    });
    r.LoadFromText(std::string(R"(<report><query name="Q"><sql>select 1</sql></query>
      <band><text>[GetRes('x')]</text><text>[)") +
                       c.expr + "]</text></band></report>",
                   "t.xml");
    EXPECT_FALSE(r.PrepareReport());
    EXPECT_THAT(r.PrepareError(), HasSubstr(c.error));
    EXPECT_TRUE(runner.calls.empty());
    EXPECT_EQ(answered, 0);
  }
}

TEST(ReportFunctionsTest, AHandlerThatThrowsFailsThePreparation) {
  // An exception from the handler does not escape PrepareReport. It returns false, and the
  // handler's message appears in PrepareError.
  Report r;
  r.AddFunction("GetTableFieldValue", 2);
  r.SetUserFunctionHandler(
      [](std::string_view, const std::vector<Variant>&) -> std::optional<Variant> {
        throw std::runtime_error("Field 'NOPE' not found");
      });
  r.LoadFromText(
      R"(<report><band><text>[GetTableFieldValue('Doctitle', 'NOPE')]</text></band></report>)",
      "t.xml");
  EXPECT_FALSE(r.PrepareReport());
  EXPECT_THAT(r.PrepareError(), HasSubstr("Field 'NOPE' not found"));
}

// --- Queries inside a template ---------------------------------------------------------------

TEST(ReportQueryTest, RunsTheTemplatesQueryWithItsParametersAndPrintsItsRows) {
  // SQL containing "dealership03" gets BillRows(2). Any other statement gets one TOTAL row of
  // 76.50.
  FakeQueryRunner runner([](const std::string& sql, const std::vector<report::QueryParam>&) {
    if (sql.find("dealership03") != std::string::npos) {
      auto rows = BillRows(2);
      return std::make_unique<MemoryDataset>(std::move(rows));
    }
    return std::make_unique<MemoryDataset>(
        std::vector<std::string>{"TOTAL"},
        std::vector<std::vector<Variant>>{{Variant(rtl::Scaled{7650, 2})}});
  });
  Report r;
  r.AddFunction("GetTableFieldValue", 2);
  r.SetUserFunctionHandler(
      [](std::string_view, const std::vector<Variant>& a) -> std::optional<Variant> {
        if (report::DisplayText(a[1], {}) == "IDKEY") return Variant(1001);
        return std::nullopt;
      });
  r.SetGetValueHandler([](std::string_view n) -> std::optional<Variant> {
    if (rtl::SameText(n, "IDLANG")) return Variant(1);
    return std::nullopt;
  });
  r.SetQueryRunner(&runner);
  // CDATA keeps "<>" unescaped, and the SQL reaches the runner verbatim with its :idkey marker.
  // Parameters are passed in template order: idkey from the function handler (1001) and idlang
  // from the variable handler (1). The data band prints amounts without a format (25.5, 51), while
  // the footer's "0.00" prints 76.50. Exactly two runner calls show that each query runs once.
  r.LoadFromText(R"T(<report>
    <query name="Rows">
      <sql><![CDATA[select * from dealership03 where idinvoice03 = :idkey and isgo <> 2]]></sql>
      <param name="idkey" value="GetTableFieldValue('Doctitle', 'IDKEY')"/>
      <param name="idlang" value="IDLANG"/>
    </query>
    <query name="Sum">
      <sql>select sum(amount) total from x where id = :id</sql>
      <param name="id" value="Rows.&quot;QUANTITY&quot;"/>
    </query>
    <band dataset="Rows"><text>[Rows."TEXT"] [Rows."AMOUNT"]</text></band>
    <band><text format="0.00">Разом [Sum."TOTAL"]</text></band>
  </report>)T",
                 "t.xml");
  const std::string text = PreparedText(r);
  EXPECT_THAT(text, HasSubstr("Страва 1 25.5"));
  EXPECT_THAT(text, HasSubstr("Страва 2 51"));
  EXPECT_THAT(text, HasSubstr("Разом 76.50"));
  ASSERT_EQ(runner.calls.size(), 2u);
  EXPECT_EQ(runner.calls[0].sql,
            "select * from dealership03 where idinvoice03 = :idkey and isgo <> 2");
  ASSERT_EQ(runner.calls[0].params.size(), 2u);
  EXPECT_EQ(runner.calls[0].params[0].name, "idkey");
  EXPECT_EQ(runner.calls[0].params[0].value, Variant(1001));
  EXPECT_EQ(runner.calls[0].params[1].value, Variant(1));
  // The second query reads the first one on its first row.
  EXPECT_EQ(runner.calls[1].params[0].value, Variant(rtl::Scaled{1000, 3}));
}

TEST(ReportQueryTest, QueryProblemsFailThePreparation) {
  // The cases are: a runner exception surfaces through PrepareError; without a runner there is no
  // connection; a query named like a bound dataset ignoring case (FRXOPTIONS against frxOptions)
  // is refused; two query names differing only in case clash; and query A reading B, declared
  // after it, is refused because queries run in the order declared.
  const struct {
    const char* name;
    bool withRunner;
    const char* body;
    const char* error;
  } cases[] = {
      {"the statement fails", true,
       R"(<query name="Q"><sql>select broken</sql></query><band><text>x</text></band>)",
       "Dynamic SQL Error"},
      {"no connection", false,
       R"(<query name="Q"><sql>select 1</sql></query><band><text>x</text></band>)",
       "no connection"},
      {"name of a bound dataset", true,
       R"(<query name="FRXOPTIONS"><sql>select 1</sql></query><band><text>x</text></band>)",
       "name of a bound dataset"},
      {"declared twice", true,
       R"(<query name="Q"><sql>select 1</sql></query><query name="q"><sql>select 2</sql></query>
          <band><text>x</text></band>)",
       "declared twice"},
      {"used before it has run", true,
       R"(<query name="A"><sql>select 1</sql><param name="p" value="B.&quot;X&quot;"/></query>
          <query name="B"><sql>select 2</sql></query><band><text>x</text></band>)",
       "used before it has run"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeQueryRunner runner(
        [](const std::string& sql,
           const std::vector<report::QueryParam>&) -> std::unique_ptr<report::ReportDataset> {
          if (sql == "select broken") throw std::runtime_error("Dynamic SQL Error");
          return std::make_unique<MemoryDataset>(std::vector<std::string>{"X"},
                                                 std::vector<std::vector<Variant>>{{Variant(1)}});
        });
    MemoryDataset company = CompanyRow();
    Report r;
    r.BindDataset("frxOptions", &company);
    if (c.withRunner) r.SetQueryRunner(&runner);
    r.LoadFromText(std::string("<report>") + c.body + "</report>", "t.xml");
    EXPECT_FALSE(r.PrepareReport());
    EXPECT_THAT(r.PrepareError(), HasSubstr(c.error));
  }
}

// --- Loading and preparation failures --------------------------------------------------------

TEST(ReportFailureTest, ABrokenTemplateIsNotPreparedAndPrintsNothing) {
  // The error names the template and the bad text. After the failure, Prepared is false, ExportPdf
  // and Print both throw, and the spool folder stays empty.
  TempFolder spool;
  report::SpoolBackend backend(spool.Path().string());
  Report r;
  r.SetPrinterName("Kitchen");
  r.LoadFromText(R"(<report><band><text>Total [1 + ]</text></band></report>)", "POSSale.xml");
  EXPECT_FALSE(r.PrepareReport());
  EXPECT_THAT(r.PrepareError(), HasSubstr("POSSale.xml"));
  EXPECT_THAT(r.PrepareError(), HasSubstr("1 + "));
  EXPECT_FALSE(r.Prepared());
  EXPECT_THROW(r.ExportPdf(), ReportError);
  EXPECT_THROW(r.Print(backend), ReportError);
  EXPECT_TRUE(std::filesystem::is_empty(spool.Path()));
}

TEST(ReportFailureTest, AFailedPreparationClearsTheEarlierPage) {
  // The second preparation fails after the first succeeded. ExportPdf must then throw rather than
  // hand back the earlier page.
  bool fail = false;
  Report r;
  r.SetGetValueHandler([&](std::string_view) -> std::optional<Variant> {
    if (fail) throw std::runtime_error("gone");
    return Variant(1);
  });
  r.LoadFromText(R"(<report><band><text>[X]</text></band></report>)", "t.xml");
  ASSERT_TRUE(r.PrepareReport());
  fail = true;
  EXPECT_FALSE(r.PrepareReport());
  EXPECT_THROW(r.ExportPdf(), ReportError);
}

TEST(ReportFailureTest, TemplatesThatCannotBeLoadedRaise) {
  // Each case throws from LoadFromText, before any preparation. Widths are checked against the
  // printable width, which is the paper less 4 mm on each side. On 56 mm paper that is 48 mm, so
  // 30 + 20 = 50 is too wide, and a 48 mm text leaves nothing for its unsized neighbour. A width
  // outside a row is refused.
  const struct {
    const char* name;
    const char* xml;
  } cases[] = {
      {"not XML", "<report><band>"},
      {"empty file", ""},
      {"other root", "<html/>"},
      {"unknown element", "<report><page/></report>"},
      {"unknown item", "<report><band><picture/></band></report>"},
      {"unknown attribute", R"(<report><band><text colour="red">x</text></band></report>)"},
      {"bad number", R"(<report width="eighty"/>)"},
      {"bad flag", R"(<report><band><text bold="very">x</text></band></report>)"},
      {"bad align", R"(<report><band><text align="middle">x</text></band></report>)"},
      {"width outside a row", R"(<report><band><text width="10">x</text></band></report>)"},
      {"row wider than the paper",
       R"(<report width="56"><band><row><text width="30">a</text><text width="20">b</text></row></band></report>)"},
      {"row leaves no room",
       R"(<report width="56"><band><row><text width="48">a</text><text>b</text></row></band></report>)"},
      {"row inside a row", "<report><band><row><row/></row></band></report>"},
      {"query without sql", R"(<report><query name="Q"/></report>)"},
      {"nameless variable", R"(<report><variable value="1"/></report>)"},
      {"barcode without type", "<report><band><barcode>1</barcode></band></report>"},
      {"text outside a band", "<report>hello</report>"},
      {"margins too wide", R"(<report width="56" left="26" right="26"/>)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Report r;
    EXPECT_THROW(r.LoadFromText(c.xml, "bad.xml"), ReportError);
  }
}

TEST(ReportFailureTest, AMissingFileRaisesWithItsPath) {
  // The missing path appears in the error. Once the file is written, the same Report loads it, and
  // Name() is the file name without its folder.
  TempFolder dir;
  const std::string path = (dir.Path() / "POSSale.fr3").string();
  Report r;
  try {
    r.LoadFromFile(path);
    FAIL() << "no error";
  } catch (const ReportError& e) {
    EXPECT_THAT(e.what(), HasSubstr(path));
  }
  report_test::WriteFile(path, "<report><band><text>ok</text></band></report>");
  r.LoadFromFile(path);
  EXPECT_EQ(r.Name(), "POSSale.fr3");
  EXPECT_TRUE(r.PrepareReport());
}

// --- Page layout -----------------------------------------------------------------------------

const PdfDocument::Word* FindWord(const std::vector<PdfDocument::Word>& words,
                                  const std::string& w) {
  // Returns the first word whose text matches exactly, or nullptr when none does.
  for (const auto& x : words)
    if (x.text == w) return &x;
  return nullptr;
}

TEST(ReportLayoutTest, PaperWidthsMarginsAndAlignment) {
  // Checked for 56 and 80 mm paper. Left text starts at the 4 mm margin, a centred word's midpoint
  // sits at half the paper, and right-aligned text ends at width - 4. Inside a row, the fixed 15
  // mm right-aligned column also ends at width - 4, on the same line as the dish. The page height
  // must equal PageHeight.
  for (const double width : {56.0, 80.0}) {
    SCOPED_TRACE(width);
    Report r;
    r.LoadFromText(R"(<report width=")" + std::to_string(static_cast<int>(width)) + R"(">
      <band>
        <text>Ліворуч</text>
        <text align="center">Центр</text>
        <text align="right">Праворуч</text>
        <row><text>Борщ</text><text width="15" align="right">95.00</text></row>
      </band></report>)",
                   "t.xml");
    ASSERT_TRUE(r.PrepareReport()) << r.PrepareError();
    EXPECT_DOUBLE_EQ(r.PageWidth(), width);
    PdfDocument pdf(r.ExportPdf());
    const auto size = report_test::PdfPageSize(pdf.Info());
    EXPECT_NEAR(size.width, width, 0.1);
    EXPECT_NEAR(size.height, r.PageHeight(), 0.1);
    const auto words = pdf.Words();
    const auto* left = FindWord(words, "Ліворуч");
    const auto* center = FindWord(words, "Центр");
    const auto* right = FindWord(words, "Праворуч");
    const auto* dish = FindWord(words, "Борщ");
    const auto* price = FindWord(words, "95.00");
    ASSERT_TRUE(left && center && right && dish && price);
    // Printable width: the paper less 4 mm on each side.
    EXPECT_NEAR(left->xMin * kMmPerPoint, 4, 0.6);
    EXPECT_NEAR((center->xMin + center->xMax) / 2 * kMmPerPoint, width / 2, 0.6);
    EXPECT_NEAR(right->xMax * kMmPerPoint, width - 4, 0.6);
    EXPECT_NEAR(price->xMax * kMmPerPoint, width - 4, 0.6);
    EXPECT_NEAR(dish->yMin, price->yMin, 0.5);  // one line of a row
    EXPECT_LT(left->yMax, center->yMin + 0.5);
  }
}

TEST(ReportLayoutTest, PageHeightFollowsTheContent) {
  auto heightFor = [](int rowCount) {
    MemoryDataset rows = BillRows(rowCount);
    Report r;
    r.BindDataset("Rows", &rows);
    r.LoadFromText(R"(<report width="80" top="2" bottom="4">
      <band dataset="Rows"><text>[Rows."TEXT"]</text></band></report>)",
                   "t.xml");
    EXPECT_TRUE(r.PrepareReport());
    PdfDocument pdf(r.ExportPdf());
    return report_test::PdfPageSize(pdf.Info()).height;
  };
  // With no rows the page is the margins alone, 2 + 4 = 6 mm. Each row adds the same height, so 20
  // rows add ten times what 2 rows add.
  const double empty = heightFor(0), two = heightFor(2), twenty = heightFor(20);
  EXPECT_NEAR(empty, 6, 0.1);  // the top and bottom margins alone
  EXPECT_GT(two, empty + 5);
  EXPECT_NEAR(twenty - empty, (two - empty) * 10, 0.5);
}

TEST(ReportLayoutTest, LongTextWrapsInsideThePrintableWidth) {
  // On 56 mm paper the printable right edge is 56 - 4 = 52 mm, and 52.3 allows a small tolerance.
  // Lines are counted by distinct rounded yMin values.
  const std::string sentence =
      "Суп-пюре з печериць та вершків, подається з грінками та зеленню, порція велика";
  for (const bool wrap : {true, false}) {
    SCOPED_TRACE(wrap);
    Report r;
    r.LoadFromText(std::string(R"(<report width="56"><band><text wrap=")") + (wrap ? "yes" : "no") +
                       R"(">)" + sentence + "</text></band></report>",
                   "t.xml");
    ASSERT_TRUE(r.PrepareReport()) << r.PrepareError();
    PdfDocument pdf(r.ExportPdf());
    const auto words = pdf.Words();
    std::set<long> lines;
    for (const auto& w : words) {
      EXPECT_LE(w.xMax * kMmPerPoint, 52.3) << w.text;
      lines.insert(std::lround(w.yMin));
    }
    // Wrapped text spans more than two lines and keeps its last word. Unwrapped text stays on one
    // line, and its last word does not appear.
    if (wrap) {
      EXPECT_GT(lines.size(), 2u);
      for (const char* w : {"Суп-пюре", "грінками", "велика"}) EXPECT_TRUE(FindWord(words, w)) << w;
    } else {
      EXPECT_EQ(lines.size(), 1u);
      EXPECT_FALSE(FindWord(words, "велика"));
    }
  }
}

TEST(ReportLayoutTest, FontSizeBoldAndFamilyReachThePdf) {
  // The report sets the default family and size, and each item may override them. pdffonts lists
  // the embedded base names. Text at 16 pt should be about twice the height of text at 8 pt.
  Report r;
  r.LoadFromText(R"(<report font="DejaVu Sans Mono" size="8"><band>
    <text>small</text>
    <text size="16" bold="yes" font="DejaVu Sans">BIG</text>
    <text italic="yes" font="DejaVu Serif">slanted</text>
  </band></report>)",
                 "t.xml");
  ASSERT_TRUE(r.PrepareReport()) << r.PrepareError();
  PdfDocument pdf(r.ExportPdf());
  const std::string fonts = pdf.Fonts();
  EXPECT_THAT(fonts, HasSubstr("DejaVuSansMono"));
  EXPECT_THAT(fonts, HasSubstr("DejaVuSans-Bold"));
  EXPECT_THAT(fonts, HasSubstr("DejaVuSerif-Italic"));
  const auto words = pdf.Words();
  const auto* small = FindWord(words, "small");
  const auto* big = FindWord(words, "BIG");
  ASSERT_TRUE(small && big);
  EXPECT_NEAR((big->yMax - big->yMin) / (small->yMax - small->yMin), 2, 0.3);
}

TEST(ReportLayoutTest, LinesAndEmptyTextsTakeRoom) {
  Report r;
  r.LoadFromText(R"(<report><band>
    <text>top</text><line/><line dashed="yes"/><text></text><text>bottom</text>
  </band></report>)",
                 "t.xml");
  // Two rules of 1.6 mm each make 3.2 mm, about 9.07 pt. Adding the line of "top" itself and the
  // empty text gives two line heights, checked within 2 pt.
  ASSERT_TRUE(r.PrepareReport()) << r.PrepareError();
  const auto words = PdfDocument(r.ExportPdf()).Words();
  const auto* top = FindWord(words, "top");
  const auto* bottom = FindWord(words, "bottom");
  ASSERT_TRUE(top && bottom);
  const double lineHeight = top->yMax - top->yMin;
  // Two rules of 1.6 mm and one empty line between the two words.
  EXPECT_NEAR(bottom->yMin - top->yMin, 2 * lineHeight + 3.2 / kMmPerPoint, 2);
}

// --- Barcodes and rich text ------------------------------------------------------------------

TEST(ReportObjectsTest, BarcodesDecodeToTheirData) {
  // The page is rendered at 300 dpi and read by zbarimg. Code 128 also prints its data as a text
  // line under the bars, which pdftotext finds. The QR symbol's data comes from a text template
  // and includes Cyrillic text. EAN-13 with text="no" is still decoded.
  MemoryDataset bill({"IDKEY"}, {{Variant(int64_t{2024000123})}});
  Report r;
  r.BindDataset("Doctitle", &bill);
  r.LoadFromText(R"(<report width="56"><band>
    <barcode type="code128" height="12">[Doctitle."IDKEY"]</barcode>
    <barcode type="QRCode" module="0.8">Рахунок [Doctitle."IDKEY"]</barcode>
    <barcode type="ean13" text="no">4820000000017</barcode>
  </band></report>)",
                 "t.xml");
  ASSERT_TRUE(r.PrepareReport()) << r.PrepareError();
  PdfDocument pdf(r.ExportPdf());
  const std::string codes = pdf.Barcodes();
  EXPECT_THAT(codes, HasSubstr("CODE-128:2024000123"));
  EXPECT_THAT(codes, HasSubstr("QR-Code:Рахунок 2024000123"));
  EXPECT_THAT(codes, HasSubstr("EAN-13:4820000000017"));
  EXPECT_THAT(pdf.Text(), HasSubstr("2024000123"));  // the text line under the bars
}

TEST(ReportObjectsTest, BarcodeProblems) {
  const struct {
    const char* body;
    bool prepared;
  } cases[] = {
      {R"(<barcode type="ean13">48200A</barcode>)", false},
      {R"(<barcode type="ean13">1234</barcode>)", false},
      {R"(<barcode type="aztec-ish">1</barcode>)", false},
      {R"(<barcode type="code128">[Missing()]</barcode>)", true},  // no data: no symbol
  };
  // LoadFromText must accept each case; only preparation decides. EAN-13 data with a letter or too
  // few digits and an unknown type fail. Missing has no handler, so it yields Null, and the empty
  // code128 prepares without drawing a symbol.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    Report r;
    r.AddFunction("Missing", 0);
    r.LoadFromText(std::string("<report><band>") + c.body + "<text>after</text></band></report>",
                   "t.xml");
    EXPECT_EQ(r.PrepareReport(), c.prepared) << r.PrepareError();
  }
}

TEST(ReportObjectsTest, RichTextKeepsItsMarkupAndEscapesValues) {
  // Markup written in the template becomes bold, underline and italic, but the "<b>" inside the
  // dataset value is printed literally. The fonts list must show the bold and oblique faces. An
  // unknown tag inside rich text fails preparation.
  MemoryDataset bill({"NOTE"}, {{Variant("<b>Tom & Jerry</b>")}});
  Report r;
  r.BindDataset("Doctitle", &bill);
  r.LoadFromText(R"(<report><band>
    <rich>
      <b>Знижка</b> <u>10%</u> — <i>[Doctitle."NOTE"]</i>
    </rich>
  </band></report>)",
                 "t.xml");
  ASSERT_TRUE(r.PrepareReport()) << r.PrepareError();
  PdfDocument pdf(r.ExportPdf());
  EXPECT_THAT(pdf.Text(), HasSubstr("Знижка 10% — <b>Tom & Jerry</b>"));
  const std::string fonts = pdf.Fonts();
  EXPECT_THAT(fonts, HasSubstr("DejaVuSans-Bold "));
  EXPECT_THAT(fonts, HasSubstr("DejaVuSans-Oblique"));

  Report bad;
  bad.LoadFromText(R"(<report><band><rich><blink>x</blink></rich></band></report>)", "t.xml");
  EXPECT_FALSE(bad.PrepareReport());
  EXPECT_THAT(bad.PrepareError(), HasSubstr("rich text"));
}

TEST(ReportObjectsTest, InvalidUtf8InTheDataPrintsAsAReplacementCharacter) {
  // The byte \xff is not valid UTF-8. It must print as U+FFFD in both plain and rich text while
  // the rest of the value stays.
  MemoryDataset bill({"NOTE"}, {{Variant("Кава\xff з молоком")}});
  Report r;
  r.BindDataset("Doctitle", &bill);
  r.LoadFromText(R"(<report><band>
    <text>text: [Doctitle."NOTE"]</text>
    <rich>rich: <b>[Doctitle."NOTE"]</b></rich>
  </band></report>)",
                 "t.xml");
  ASSERT_TRUE(r.PrepareReport()) << r.PrepareError();
  const std::string text = PdfDocument(r.ExportPdf()).Text();
  EXPECT_THAT(text, HasSubstr("text: Кава\uFFFD з молоком"));
  EXPECT_THAT(text, HasSubstr("rich: Кава\uFFFD з молоком"));
}

// --- Printing --------------------------------------------------------------------------------

std::vector<std::string> FilesIn(const std::filesystem::path& dir) {
  // Names are sorted so that the order of the results does not depend on the directory iterator.
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ReportPrintTest, SpoolWritesOnePdfPerJobNamedAfterThePrinter) {
  // The spool path spool/jobs does not exist beforehand, so the backend must create it. "/" in the
  // printer name becomes "_" in the file name. The test relies on sorted names following print
  // order, since files[0] must hold "first".
  TempFolder dir;
  const auto spool = dir.Path() / "spool" / "jobs";
  report::SpoolBackend backend(spool.string());
  for (const char* text : {"first", "second"}) {
    Report r;
    r.SetPrinterName("Kitchen/Hot");
    r.LoadFromText(std::string("<report><band><text>") + text + "</text></band></report>", "t.xml");
    ASSERT_TRUE(r.PrepareReport());
    r.Print(backend);
  }
  const auto files = FilesIn(spool);
  ASSERT_EQ(files.size(), 2u);
  EXPECT_THAT(files[0], ::testing::MatchesRegex("Kitchen_Hot-[0-9]+\\.pdf"));
  EXPECT_THAT(files[1], ::testing::MatchesRegex("Kitchen_Hot-[0-9]+\\.pdf"));
  EXPECT_THAT(report_test::PdfFileText(spool / files[0]), HasSubstr("first"));
  EXPECT_THAT(report_test::PdfFileText(spool / files[1]), HasSubstr("second"));
}

TEST(ReportPrintTest, PrintingErrorsReachTheCaller) {
  // Print throws before preparation and with an empty printer name. It also throws when the spool
  // path is an existing regular file, not a folder.
  TempFolder dir;
  report::SpoolBackend backend(dir.Path().string());
  Report r;
  r.LoadFromText("<report><band><text>x</text></band></report>", "t.xml");
  r.SetPrinterName("Bar");
  EXPECT_THROW(r.Print(backend), ReportError);  // not prepared
  ASSERT_TRUE(r.PrepareReport());
  r.SetPrinterName("");
  EXPECT_THROW(r.Print(backend), ReportError);
  report_test::WriteFile(dir.Path() / "file", "");
  report::SpoolBackend blocked((dir.Path() / "file").string());
  r.SetPrinterName("Bar");
  EXPECT_THROW(r.Print(blocked), ReportError);
}

TEST(ReportPrintTest, SpoolFolderComesFromTheCommandLineOrTheEnvironment) {
  // The option may be given as "=value" or as a separate argument, and it wins over the
  // environment. The environment is used only when the option is absent. A longer option name such
  // as --print-spoolx is not taken, and an option without a value gives empty. The variable is
  // unset at the end so later tests start clean.
  const struct {
    std::vector<const char*> args;
    const char* env;
    const char* want;
  } cases[] = {
      {{"servanto", "--print-spool=/tmp/a"}, nullptr, "/tmp/a"},
      {{"servanto", "--print-spool", "/tmp/b"}, "/tmp/env", "/tmp/b"},
      {{"servanto"}, "/tmp/env", "/tmp/env"},
      {{"servanto", "--print-spoolx=/tmp/c"}, nullptr, ""},
      {{"servanto", "--print-spool"}, nullptr, ""},
      {{"servanto"}, nullptr, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    if (c.env)
      setenv(report::kSpoolVariable, c.env, 1);
    else
      unsetenv(report::kSpoolVariable);
    EXPECT_EQ(report::SpoolFolderFromCommandLine(static_cast<int>(c.args.size()), c.args.data()),
              c.want);
  }
  unsetenv(report::kSpoolVariable);
}

TEST(ReportPrintTest, PrintUsesTheBackEndChosenAtStartUp) {
  // ChoosePrintBackend sets a process-wide backend that Print() without an argument uses. It is
  // reset with SetPrintBackend(nullptr) before the assertions, so a failing check does not leave
  // it set for other tests.
  TempFolder dir;
  const std::string option = "--print-spool=" + dir.Path().string();
  const char* argv[] = {"servanto", option.c_str()};
  report::ChoosePrintBackend(2, argv);
  Report r;
  r.SetPrinterName("Bar");
  r.LoadFromText("<report><band><text>chosen</text></band></report>", "t.xml");
  ASSERT_TRUE(r.PrepareReport());
  r.Print();
  report::SetPrintBackend(nullptr);
  const auto files = FilesIn(dir.Path());
  ASSERT_EQ(files.size(), 1u);
  EXPECT_THAT(report_test::PdfFileText(dir.Path() / files[0]), HasSubstr("chosen"));
}

// --- Parallel jobs ---------------------------------------------------------------------------

TEST(ReportParallelTest, JobsOnDifferentThreadsSeeOnlyTheirOwnData) {
  // Fonts are initialised once before the threads start. 8 threads times 4 jobs give ids 0 to 31,
  // each with its own dataset and handler. The trailing "x" keeps "session1x" from matching inside
  // "session12x". Each job writes only its own slot of pdfs and errors, and assertions run on the
  // main thread after every join.
  report::InitFonts();
  constexpr int kThreads = 8, kJobs = 4;
  std::vector<std::string> pdfs(kThreads * kJobs);
  std::vector<std::string> errors(kThreads * kJobs);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int j = 0; j < kJobs; ++j) {
        const int id = t * kJobs + j;
        MemoryDataset own({"TOKEN"}, {{Variant("session" + std::to_string(id) + "x")}});
        Report r;
        r.BindDataset("Master_print", &own);
        r.AddFunction("Token", 0);
        r.SetUserFunctionHandler([id](std::string_view, const std::vector<Variant>&) {
          return std::optional<Variant>(Variant("fn" + std::to_string(id) + "x"));
        });
        r.LoadFromText(R"(<report><band><text>[Master_print."TOKEN"] [Token()]</text>
          <barcode type="code128">[Master_print."TOKEN"]</barcode></band></report>)",
                       "t.xml");
        if (r.PrepareReport())
          pdfs[id] = r.ExportPdf();
        else
          errors[id] = r.PrepareError();
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int id = 0; id < kThreads * kJobs; ++id) {
    SCOPED_TRACE(id);
    ASSERT_EQ(errors[id], "");
    const std::string text = PdfDocument(pdfs[id]).Text();
    EXPECT_THAT(text,
                HasSubstr("session" + std::to_string(id) + "x fn" + std::to_string(id) + "x"));
    for (int other = 0; other < kThreads * kJobs; ++other) {
      if (other == id) continue;
      EXPECT_THAT(text, Not(HasSubstr("session" + std::to_string(other) + "x")));
    }
  }
}

}  // namespace
