// Guest bills: the report folder, the pre-bill with its mark and claim, the final bill, what
// templates may ask of the session, and the failures of a job.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "DemoDb.h"
#include "PrintSession.h"
#include "common/Ucommon.h"
#include "platform/report/Printing.h"
#include "platform/report/Template.h"

namespace print_test {
namespace {

using ::testing::AllOf;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

using Strings = std::vector<std::string>;

// Reads the pre-bill mark with its own query, separately from the session's Doctitle field, which
// some tests check as well.
std::string XfPrint1(const std::string& database, int bill) {
  return QueryText(database,
                   "select xf_print1 from invoice03 where idkey = " + std::to_string(bill));
}

// Page width in mm of a printed PDF job; it shows which width folder the template was read from.
double PageWidthMm(const fs::path& pdf) {
  return report_test::PdfPageSize(report_test::PdfFileInfo(pdf)).width;
}

class PrintReportTest : public PrintTest {};

// Widths 0 and 1 map to the 56 and 80 folders under the program folder; any other value, such as 2
// or -1, gives an empty folder.
TEST_F(PrintReportTest, ReportFolderFollowsThePaperWidth) {
  TestSession s(database_);
  const std::string exe = Folder().string() + "/";
  const struct {
    int width;
    std::string folder;
  } cases[] = {{0, exe + "POSReports/56/"}, {1, exe + "POSReports/80/"}, {2, ""}, {-1, ""}};
  for (const auto& c : cases) {
    s.PaperWidth = c.width;
    EXPECT_EQ(s.printing->ReportsFolder(), c.folder) << "paper width " << c.width;
  }
}

TEST_F(PrintReportTest, PreBillPrintsOnTheFirstPrinterMarksTheBillAndClaimsItAgain) {
  TestSession s(database_);
  s.OpenBill(5001);
  // OpenBill claims the bill for the session, and from outside the bill shows as claimed
  // elsewhere.
  ASSERT_TRUE(ClaimedElsewhere(database_, 5001));

  s.printing->PrintReport(PrintPreBill, 0);

  // The pre-bill goes to Printer1 only; Printer2 gets nothing.
  const auto jobs = Jobs("Cash desk");
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_THAT(Flat(jobs[0]),
              AllOf(Shows("ПОПЕРЕДНІЙ РАХУНОК № 5001"), Shows("Борщ український з пампушками"),
                    Shows("Капучино"), Shows("230.00")));
  EXPECT_THAT(Jobs("Cash desk 2"), IsEmpty());
  // The claim is let go for the mark, which updates the claimed row, and taken again.
  EXPECT_EQ(s.claims, (Strings{"release", "take"}));
  EXPECT_TRUE(ClaimedElsewhere(database_, 5001));
  EXPECT_EQ(XfPrint1(database_, 5001), "1");
  EXPECT_EQ(s.Doctitle().FieldByName("XF_PRINT1").AsInteger(), 1);
  // A successful pre-bill writes nothing to the log.
  EXPECT_THAT(LogMessages(), IsEmpty());
}

// Which kinds print where, and which touch the bill.
TEST_F(PrintReportTest, KindsWithoutTheirPrinterOrUnknownDoNothing) {
  // An empty printedOn means no job is expected; an empty claims list means the claim was never
  // released. A pre-bill without Printer1, or a final bill without Printer2, prints nothing. The
  // final bill goes to Printer2 and neither marks nor releases the bill. Kinds 0 and 3 are
  // ignored.
  const struct {
    int kind;
    std::string printer1, printer2;
    std::string printedOn;  // empty: nothing printed
    Strings claims;
    std::string xfPrint1;
  } cases[] = {
      {PrintPreBill, "", "Cash desk 2", "", {}, "0"},
      {PrintFinalBill, "Cash desk", "", "", {}, "0"},
      {PrintFinalBill, "Cash desk", "Cash desk 2", "Cash desk 2", {}, "0"},
      {0, "Cash desk", "Cash desk 2", "", {}, "0"},
      {3, "Cash desk", "Cash desk 2", "", {}, "0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("kind " + std::to_string(c.kind) + " printers '" + c.printer1 + "' '" +
                 c.printer2 + "'");
    // A fresh database and an empty spool for each case, so no mark or job from an earlier case
    // carries over.
    database_ = fixtures::CreateDemoDatabase("UTF8");
    fs::remove_all(Spool());
    TestSession s(database_);
    s.POSSetting->Printer1 = c.printer1;
    s.POSSetting->Printer2 = c.printer2;
    s.OpenBill(5001);

    s.printing->PrintReport(c.kind, 0);

    if (c.printedOn.empty()) {
      EXPECT_THAT(Jobs(), IsEmpty());
    } else {
      const auto jobs = Jobs(c.printedOn);
      ASSERT_EQ(jobs.size(), 1u);
      // The job on printedOn must be the only one in the spool.
      EXPECT_EQ(Jobs().size(), 1u);
      EXPECT_THAT(Flat(jobs[0]), Shows("РАХУНОК № 5001"));
    }
    EXPECT_EQ(s.claims, c.claims);
    EXPECT_TRUE(ClaimedElsewhere(database_, 5001));
    EXPECT_EQ(XfPrint1(database_, 5001), c.xfPrint1);
  }
}

TEST_F(PrintReportTest, MissingPreBillTemplateIsLoggedAndTheBillIsMarkedAnyway) {
  // A new TestSession reads from the 56 folder, so removing this file is enough to make the
  // pre-bill template missing.
  fs::remove(Folder() / "POSReports/56/POSSale.fr3");
  TestSession s(database_);
  s.OpenBill(5001);
  ASSERT_EQ(s.Doctitle().FieldByName("XF_PRINT1").AsInteger(), 0);

  s.printing->PrintReport(PrintPreBill, 0);

  // The log line gives the full path of the missing template. Even so, the bill is marked, and the
  // claim is released and taken again.
  EXPECT_THAT(LogMessages(), ElementsAre("File does not exists " + Folder().string() +
                                         "/POSReports/56/POSSale.fr3"));
  EXPECT_THAT(Jobs(), IsEmpty());
  EXPECT_EQ(XfPrint1(database_, 5001), "1");
  EXPECT_EQ(s.Doctitle().FieldByName("XF_PRINT1").AsInteger(), 1);
  EXPECT_EQ(s.claims, (Strings{"release", "take"}));
  EXPECT_TRUE(ClaimedElsewhere(database_, 5001));
}

// Without a bill in the header the pre-bill has nothing to read or mark: it is logged as not
// prepared and the call ends quietly with the claim asked back.
TEST_F(PrintReportTest, PreBillWithoutAnOpenBillMarksNothing) {
  TestSession s(database_);
  s.printing->PrintReport(PrintPreBill, 0);
  EXPECT_THAT(Jobs(), IsEmpty());
  // The message names only the template file.
  EXPECT_THAT(LogMessages(), ElementsAre("Can not prepare POSSale.fr3"));
  EXPECT_EQ(s.claims, (Strings{"release", "take"}));
  // The count is compared with the untouched demo database, so no row has gained the mark.
  EXPECT_EQ(QueryText(database_, "select count(*) from invoice03 where xf_print1 = 1"),
            QueryText(fixtures::DemoDatabasePath(),
                      "select count(*) from invoice03 where xf_print1 = 1"));
}

TEST_F(PrintReportTest, TemplateComesFromTheFolderOfThePaperWidth) {
  for (const auto& [width, mm] : {std::pair{0, 56.0}, std::pair{1, 80.0}}) {
    TestSession s(database_);
    s.PaperWidth = width;
    s.OpenBill(5001);
    s.printing->PrintReport(PrintFinalBill, 0);
    // The spool is not cleared between the two passes, so the pass's own job is the last one.
    const auto jobs = Jobs("Cash desk 2");
    ASSERT_FALSE(jobs.empty());
    EXPECT_NEAR(PageWidthMm(jobs.back()), mm, 0.1) << "paper width " << width;
  }
}

// An unknown width gives an empty folder, so the template name is resolved against the current
// directory; the test moves into work for the print and back afterwards.
TEST_F(PrintReportTest, UnknownPaperWidthReadsTheTemplateFromTheWorkingFolder) {
  fs::create_directories(Folder() / "work");
  report_test::WriteFile(Folder() / "work/Sale.fr3",
                         "<report width=\"56\"><band><text>Working folder "
                         "[GetTableFieldValue('Doctitle', 'IDKEY')]</text></band></report>");
  const fs::path before = fs::current_path();
  fs::current_path(Folder() / "work");
  TestSession s(database_);
  s.PaperWidth = 2;
  s.OpenBill(5001);
  s.printing->PrintReport(PrintFinalBill, 0);
  // The working directory is restored before the checks, so a failed check does not leave the test
  // in work.
  fs::current_path(before);

  const auto jobs = Jobs("Cash desk 2");
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_THAT(Flat(jobs[0]), Shows("Working folder 5001"));
}

// What a template receives for the two variables and the 17 functions.
TEST_F(PrintReportTest, TemplatesReceiveTheSessionsVariablesAndFunctionAnswers) {
  WriteTemplate("Sale.fr3", R"(<report width="80"><band>
    <text>company=[frxOptions."TEXT"]</text>
    <text>IDLANG=[IDLANG] lang=[Язык_отчета] [idlang]</text>
    <text>res=[GetRes('LMX_KAS_PLACE')]|[GetRes('lmx_f_discount')]|[GetRes('no_such_key')]|</text>
    <text>colours=[ColorFilter()]|[ColorFilterEx(2)]|[ColorFilterEx(7)]|</text>
    <text>bank=[ColorFilterBank(1)]|[ColorFilterBank('2')]|[ColorFilterBank(3)]|</text>
    <text>unknown=[GetQueryParamValue('NoSuchComponent', 'x')]|[GetTableFieldValue('NoSuchComponent', 'x')]|[GetQueryParamValue('TrRead', 'x')]|</text>
    <text>doc=[GetTableFieldValue('doctitle', 'xf_table')]|[GetQueryParamValue('DocInside', 'IDKEY')]|[GetTableFieldValue('Company', 'OP16')]</text>
    <text>none=[Interface_lang()][GetCurrencyRes('a')][GetCoinRes('a')][GetColumnName('a')][GetColumnCheckName('a')][GetDataList(1)][ReportFileName()][GetMonthNameUkr(1)][GetMonthName1Ukr(1)][GenBarCode(1, 'a')][GenQRCode('a')]|</text>
  </band></report>)",
                "80");
  TestSession s(database_);
  s.PaperWidth = 1;
  s.POSSetting->CurrentLang = 0;
  s.POSSetting->ReportLang = 2;
  s.POSTerminalColor1 = "1,3";
  s.POSTerminalColor2 = "2";
  s.OpenBill(5001);

  s.printing->PrintReport(PrintFinalBill, 0);

  ASSERT_THAT(LogMessages(), IsEmpty());
  const auto jobs = Jobs("Cash desk 2");
  ASSERT_EQ(jobs.size(), 1u);
  const std::string text = Text(jobs[0]);
  // IDLANG gives the report language 2, and the lower-case idlang reads the same variable.
  EXPECT_THAT(text, HasSubstr("IDLANG=2 lang=1 2"));
  EXPECT_THAT(text, HasSubstr("res=Офіціант|Знижка||"));
  // ColorFilter gives terminal colour 1; ColorFilterEx gives colour 2 for both arguments, 2 and 7.
  EXPECT_THAT(text, HasSubstr("colours=1,3|2|2|"));
  // ColorFilterBank 1 and '2' give the two colour lists; 3 gives an empty answer.
  EXPECT_THAT(text, HasSubstr("bank=1,3|2||"));
  // When the name matches nothing, GetQueryParamValue answers 0 and GetTableFieldValue answers
  // empty.
  EXPECT_THAT(text, HasSubstr("unknown=0||0|"));
  EXPECT_THAT(text, HasSubstr("doc=101|5001|1"));
  // Each of the eleven functions without an answer prints nothing.
  EXPECT_THAT(text, HasSubstr("none=|"));
  EXPECT_THAT(text, HasSubstr("company=ТОВ «Смачна хата»"));
}

TEST_F(PrintReportTest, FunctionAnswersAsTheHandlerGivesThem) {
  TestSession s(database_);
  s.POSTerminalColor1 = "1";
  s.POSTerminalColor2 = "2,4";
  using rtl::Variant;
  // A missing answer (nullopt) is not the same as an empty string: "lmx_kas_place " with a
  // trailing space finds no key but still answers "".
  const struct {
    std::string name;
    std::vector<Variant> args;
    std::optional<std::string> answer;  // nothing: no answer
  } cases[] = {
      {"GetRes", {Variant("Vlm_Pay_Type")}, "Тип оплати"},
      {"getres", {Variant("lmx_gift_caption")}, "Подарунковий сертифікат"},
      {"GetRes", {Variant("lmx_kas_place ")}, ""},
      {"ColorFilter", {}, "1"},
      {"ColorFilterEx", {Variant(2)}, "2,4"},
      {"ColorFilterBank", {Variant(1)}, "1"},
      {"ColorFilterBank", {Variant(0)}, std::nullopt},
      {"GetQueryParamValue", {Variant("nothing"), Variant("x")}, "0"},
      {"GetTableFieldValue", {Variant("nothing"), Variant("x")}, std::nullopt},
      {"Interface_lang", {}, std::nullopt},
      {"GenQRCode", {Variant("x")}, std::nullopt},
      {"NotDeclared", {}, std::nullopt},
  };
  for (const auto& c : cases) {
    // Function names match without case for ASCII letters, as "getres" shows.
    const std::optional<Variant> v = s.printing->ReportUserFunction(c.name, c.args);
    ASSERT_EQ(v.has_value(), c.answer.has_value()) << c.name;
    if (v) {
      EXPECT_EQ(v->AsString(), *c.answer) << c.name;
    }
  }
  // Only the two known variables have values.
  EXPECT_FALSE(s.printing->ReportGetValue("OtherVariable").has_value());
  // Only ASCII letters compare without case.
  EXPECT_FALSE(s.printing->ReportGetValue("ЯЗЫК_ОТЧЕТА").has_value());
}

// A preparation that fails is logged by the file's name only; nothing is printed and the
// caller goes on.
TEST_F(PrintReportTest, TemplatesThatCannotBePreparedAreLoggedAndNotPrinted) {
  const struct {
    const char* what;
    const char* band;
  } cases[] = {
      {"undeclared function", "<text>[NoSuchFunction()]</text>"},
      {"wrong argument count", "<text>[GetRes()]</text>"},
      {"unknown field of a session dataset",
       "<text>[GetTableFieldValue('Doctitle', 'NOPE')]</text>"},
      {"unknown parameter of a session dataset",
       "<text>[GetQueryParamValue('Doctitle', 'NOPE')]</text>"},
      {"unknown report dataset", "<text>[Rows.\"TEXT\"]</text>"},
      {"bank colour of a text", "<text>[ColorFilterBank('first')]</text>"},
  };
  TestSession s(database_);
  s.OpenBill(5001);
  for (const auto& c : cases) {
    WriteTemplate("Sale.fr3", std::string("<report><band>") + c.band + "</band></report>");
    s.printing->PrintReport(PrintFinalBill, 0);
    EXPECT_THAT(LogMessages(), Contains("Can not prepare Sale.fr3")) << c.what;
    EXPECT_THAT(Jobs(), IsEmpty()) << c.what;
    // Removing the log file keeps each case's check to its own message.
    fs::remove(GetLogFileName());
  }

  // A failing query inside the template is a preparation failure too.
  WriteTemplate("Sale.fr3", R"(<report>
    <query name="Q"><sql>select no_such_column from invoice03</sql></query>
    <band><text>[Q."X"]</text></band></report>)");
  s.printing->PrintReport(PrintFinalBill, 0);
  EXPECT_THAT(LogMessages(), ElementsAre("Can not prepare Sale.fr3"));
  EXPECT_THAT(Jobs(), IsEmpty());
}

// Loading and printing errors end the job and reach the caller; the pre-bill still leaves
// the bill claimed, and a bill that was not printed is not marked.
TEST_F(PrintReportTest, LoadAndPrintErrorsReachTheCallerAndTheBillStaysClaimed) {
  // A backend that throws ReportError for every job it is given, as a printer out of paper does.
  class Refusing : public report::PrintBackend {
   public:
    void Submit(const report::PrintJob& job) override {
      throw report::ReportError("printer " + job.printer + " is out of paper");
    }
  };
  const struct {
    const char* what;
    bool brokenFile;
  } cases[] = {{"template that is not XML", true}, {"printer that refuses", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh database and a fresh copy of the report folder for each case, so the broken template
    // of the first case is gone in the second.
    database_ = fixtures::CreateDemoDatabase("UTF8");
    fs::remove_all(Folder() / "POSReports");
    fs::copy(fs::path(fixtures::RepoRoot()) / "reports/POSReports", Folder() / "POSReports",
             fs::copy_options::recursive);
    if (c.brokenFile) WriteTemplate("POSSale.fr3", "<report><band>");
    if (!c.brokenFile) report::SetPrintBackend(std::make_shared<Refusing>());
    TestSession s(database_);
    s.OpenBill(5001);

    EXPECT_THROW(s.printing->PrintReport(PrintPreBill, 0), report::ReportError);

    // The claim is released and taken back even when the job throws. The mark stays 0 because
    // nothing printed, and nothing is logged because the error goes to the caller.
    EXPECT_EQ(s.claims, (Strings{"release", "take"}));
    EXPECT_TRUE(ClaimedElsewhere(database_, 5001));
    EXPECT_EQ(XfPrint1(database_, 5001), "0");
    EXPECT_THAT(LogMessages(), IsEmpty());
  }
}

// Two sessions print at the same time, each on its own connection and bill.
TEST_F(PrintReportTest, ParallelSessionsPrintOnlyTheirOwnBills) {
  // Each session has its own Printer2, so every job on Desk A must carry only bill 5001's rows,
  // and every job on Desk B only bill 5003's.
  TestSession a(database_), b(database_);
  a.POSSetting->Printer2 = "Desk A";
  b.POSSetting->Printer2 = "Desk B";
  a.OpenBill(5001);
  b.OpenBill(5003);
  constexpr int kJobs = 6;
  std::atomic<int> failures{0};
  // Exceptions are counted inside the thread rather than let out, since an exception leaving a
  // std::thread function ends the program.
  auto run = [&failures](TestSession& s) {
    try {
      for (int i = 0; i < kJobs; ++i) s.printing->PrintReport(PrintFinalBill, 0);
    } catch (const std::exception&) {
      ++failures;
    }
  };
  std::thread ta(run, std::ref(a)), tb(run, std::ref(b));
  ta.join();
  tb.join();
  ASSERT_EQ(failures, 0);

  ASSERT_EQ(Jobs("Desk A").size(), static_cast<size_t>(kJobs));
  ASSERT_EQ(Jobs("Desk B").size(), static_cast<size_t>(kJobs));
  for (const auto& job : Jobs("Desk A"))
    EXPECT_THAT(Flat(job), AllOf(Shows("№ 5001"), Shows("Капучино"), Not(Shows("Котлета"))));
  for (const auto& job : Jobs("Desk B"))
    EXPECT_THAT(Flat(job),
                AllOf(Shows("№ 5003"), Shows("Котлета по-київськи"), Not(Shows("Капучино"))));
}

// The route list kept for maintenance: the routes of the terminal with their group names;
// a new route takes its key from the generator.
TEST_F(PrintReportTest, RouteListShowsTheTerminalsRoutesAndAddsNewOnes) {
  TestSession s(database_);
  db::DataSet& routes = s.xf_depot_printers;
  // The terminal name is set before Open; Kassa 1 selects three routes.
  routes.ParamByName("terminalname").SetAsString("Kassa 1");
  routes.Open();
  Strings seen;
  for (routes.First(); !routes.Eof(); routes.Next())
    seen.push_back(routes.FieldByName("IDKEY").AsString() + " " +
                   routes.FieldByName("TEXT").AsString() + " " +
                   routes.FieldByName("PRINTERNAME").AsString());
  // Sorted so the check does not depend on the order the rows come back in.
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (Strings{"1 Кухня Kitchen", "2 Бар Bar", "3 Салати    "}));

  routes.Append();
  // Append gives the new row its key before Post, so the key can be used afterwards to read the
  // row back.
  const int key = routes.FieldByName("IDKEY").AsInteger();
  EXPECT_GE(key, 10000);
  routes.FieldByName("IDDEPOT").SetAsInteger(12);
  routes.FieldByName("TERMINALNAME").SetAsString("kassa 1");
  routes.FieldByName("PRINTERNAME").SetAsString("Grill");
  routes.Post();
  // Committing TrWrite makes the new row visible to QueryText's own query.
  s.TrWrite.Commit();
  EXPECT_EQ(QueryText(database_,
                      "select printername from xf_depot_term where idkey = " + std::to_string(key)),
            "Grill");
}

}  // namespace
}  // namespace print_test
