#pragma once
// A session's printing against its own copy of the demo database: the connection with its
// transactions, the company row, the open bill (header and rows), the bill claim, the
// settings, and the shipped templates beside a program folder of the test's own. Printed
// jobs go to a spool folder as PDF files.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ReportFixture.h"
#include "WaiterSession.h"
#include "platform/db/DataSet.h"
#include "platform/db/DataSource.h"
#include "session/MainModule.h"
#include "session/MainModulePrint.h"

namespace print_test {

namespace fs = std::filesystem;

// One waiter's session with the printing on top.
class TestSession : public billtest::WaiterSession {
 public:
  explicit TestSession(const std::string& database);
  ~TestSession();

  // Opens a bill of today's shift by its key, as the open-bills screen does: header and rows,
  // and the claim the header's rules take.
  void OpenBill(int idkey);

  db::DataSet xf_prn_master;
  db::DataSet xf_prn_slave;
  db::DataSet xf_depot_printers;
  db::DataSource DSxf_depot_printers;
  TfrxDBDataset frxOptions;
  TfrxDBDataset fr_xf_prn_master;
  std::unique_ptr<TPOSSetting> POSSetting;
  int PaperWidth = 0;
  std::string POSTerminalColor1;
  std::string POSTerminalColor2;
  // The printing's calls of the claim: "release" or "take".
  std::vector<std::string> claims;

  std::unique_ptr<TSessionPrinting> printing;
  db::DataSet& Doctitle() { return engine->Doctitle; }
};

// Whether another connection's no-wait update of the bill header meets a lock.
bool ClaimedElsewhere(const std::string& database, int bill);
// One value of a one-value query on a connection of its own.
std::string QueryText(const std::string& database, const std::string& sql);
void ExecSql(const std::string& database, const std::string& sql);

// A program folder with the shipped templates, the log and a spool folder, set up for each
// test: the program's paths point into it and printing goes to its spool folder.
class PrintTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  fs::path Folder() const { return dir_.Path(); }
  fs::path Spool() const { return dir_.Path() / "spool"; }
  // The messages of the log, without date and time.
  std::vector<std::string> LogMessages() const;
  // Spooled jobs of a printer, oldest first; all jobs for an empty name.
  std::vector<fs::path> Jobs(const std::string& printer = "") const;
  static std::string Text(const fs::path& pdf) { return report_test::PdfFileText(pdf); }
  // The text without any white space, so that checks do not depend on where lines wrap.
  static std::string Flat(const fs::path& pdf);
  // Writes a template of the test's own into the folder of the paper width.
  void WriteTemplate(const std::string& name, const std::string& xml, const char* width = "56");

  std::string database_;

 private:
  report_test::TempFolder dir_;
};

// The text without any white space.
std::string Squeeze(const std::string& text);
// Matches a flat text that shows `words`, white space ignored.
inline auto Shows(const std::string& words) {
  return ::testing::HasSubstr(Squeeze(words));
}

}  // namespace print_test
