// The pre-bill through a real CUPS server: a cupsd of the test's own on loopback whose queue
// hands every job to a backend that copies it, its type, options and copies into a folder.
#include <cups/cups.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "CupsServer.h"
#include "PrintSession.h"
#include "platform/report/Printing.h"
#include "platform/report/Template.h"

namespace print_test {
namespace {

using fixtures::CupsServer;
using fixtures::Trimmed;
using report_test::ReadFile;
using ::testing::HasSubstr;

class CupsPrintTest : public PrintTest {
 protected:
  void SetUp() override {
    PrintTest::SetUp();
    ASSERT_TRUE(server_.Start());
    server_.AddCaptureQueue("Cash_desk");
    // libcups keeps its server per thread; the jobs run on this one.
    cupsSetServer(server_.Address().c_str());
    report::SetPrintBackend(std::make_shared<report::CupsBackend>());
  }
  void TearDown() override {
    cupsSetServer(nullptr);
    PrintTest::TearDown();
  }
  CupsServer server_;
};

TEST_F(CupsPrintTest, PreBillReachesThePrinterQueueAsOneReceiptPage) {
  TestSession s(database_);
  s.PaperWidth = 1;
  s.POSSetting->Printer1 = "Cash_desk";
  s.OpenBill(5001);

  s.printing->PrintReport(PrintPreBill, 0);

  const std::string job = server_.WaitForJob();
  ASSERT_FALSE(job.empty()) << server_.Log();
  EXPECT_EQ(Trimmed(ReadFile(job + ".type")), "application/pdf");
  EXPECT_EQ(Trimmed(ReadFile(job + ".copies")), "1");
  const auto size = report_test::PdfPageSize(report_test::PdfFileInfo(job + ".data"));
  EXPECT_NEAR(size.width, 80, 0.1);
  const std::string options = ReadFile(job + ".options");
  EXPECT_THAT(options, HasSubstr("media=Custom.80x"));
  // The media height is the page's, in mm with at most one decimal.
  const size_t at = options.find("media=Custom.80x");
  ASSERT_NE(at, std::string::npos);
  EXPECT_NEAR(std::stod(options.substr(at + 16)), size.height, 0.06);
  EXPECT_THAT(Squeeze(report_test::PdfFileText(job + ".data")), Shows("Капучино"));
  EXPECT_EQ(QueryText(database_, "select xf_print1 from invoice03 where idkey = 5001"), "1");
}

TEST_F(CupsPrintTest, PrinterUnknownToCupsReachesTheCallerAndTheBillStaysClaimed) {
  TestSession s(database_);
  s.POSSetting->Printer1 = "No_such_printer";
  s.OpenBill(5001);
  try {
    s.printing->PrintReport(PrintPreBill, 0);
    FAIL() << "no error for a printer CUPS does not know";
  } catch (const report::ReportError& e) {
    EXPECT_THAT(e.what(), HasSubstr("No_such_printer"));
  }
  EXPECT_TRUE(ClaimedElsewhere(database_, 5001));
  EXPECT_EQ(QueryText(database_, "select xf_print1 from invoice03 where idkey = 5001"), "0");
}

}  // namespace
}  // namespace print_test
