// Printing through a real CUPS server: a cupsd of the test's own on loopback, with its own
// configuration folder and a queue whose backend copies every job into a folder.
#include <cups/cups.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>

#include "CupsServer.h"
#include "ReportFixture.h"
#include "platform/report/Printing.h"
#include "platform/report/Report.h"

namespace {

using fixtures::CupsServer;
using fixtures::Trimmed;
using report_test::ReadFile;
using ::testing::HasSubstr;

class CupsPrintTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.Start());
    server_.AddCaptureQueue("Kitchen_1");
    // libcups keeps its server per thread; the back end reads it for each job.
    cupsSetServer(server_.Address().c_str());
  }
  void TearDown() override { cupsSetServer(nullptr); }

  CupsServer server_;
};

TEST_F(CupsPrintTest, APdfJobReachesTheQueueWithItsFormatMediaAndOneCopy) {
  report::Report r;
  r.SetPrinterName("Kitchen_1");
  r.LoadFromText(R"(<report width="80"><band>
    <text align="center" bold="yes">Замовлення</text>
    <text>Борщ український x 2</text>
  </band></report>)",
                 "POSService.fr3");
  ASSERT_TRUE(r.PrepareReport()) << r.PrepareError();
  report::CupsBackend backend;
  r.Print(backend);

  const std::string job = server_.WaitForJob();
  ASSERT_FALSE(job.empty()) << server_.Log();
  const std::string data = ReadFile(job + ".data");
  ASSERT_EQ(data.substr(0, 5), "%PDF-");
  EXPECT_THAT(report_test::PdfFileText(job + ".data"), HasSubstr("Борщ український x 2"));
  EXPECT_EQ(Trimmed(ReadFile(job + ".type")), "application/pdf");
  EXPECT_EQ(Trimmed(ReadFile(job + ".copies")), "1");
  const auto size = report_test::PdfPageSize(report_test::PdfFileInfo(job + ".data"));
  EXPECT_NEAR(size.width, 80, 0.1);
  char media[64];
  std::snprintf(media, sizeof media, "media=Custom.80x%.1fmm", r.PageHeight());
  std::string want = media;
  if (want.size() > 4 && want.compare(want.size() - 4, 4, ".0mm") == 0)
    want.replace(want.size() - 4, 4, "mm");
  EXPECT_THAT(ReadFile(job + ".options"), HasSubstr(want));
}

TEST_F(CupsPrintTest, SubmitFailuresReachTheCaller) {
  report::Report r;
  r.LoadFromText("<report><band><text>x</text></band></report>", "Sale.fr3");
  ASSERT_TRUE(r.PrepareReport());
  report::CupsBackend backend;

  r.SetPrinterName("NoSuchPrinter");
  try {
    r.Print(backend);
    FAIL() << "no error for a missing printer";
  } catch (const report::ReportError& e) {
    EXPECT_THAT(e.what(), HasSubstr("NoSuchPrinter"));
  }

  // A server that does not answer at all.
  cupsSetServer(("127.0.0.1:" + std::to_string(fixtures::FreeLoopbackPort())).c_str());
  r.SetPrinterName("Kitchen_1");
  EXPECT_THROW(r.Print(backend), report::ReportError);
}

}  // namespace
