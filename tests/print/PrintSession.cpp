/*
 * Gives the printing tests a waiter session on a demo database, with terminal settings and the
 * links the printing reads. The claim callback records each call and passes it to the engine. Free
 * helpers open their own connection per call so they see only committed data and can meet the
 * session's locks. PrintTest builds a fresh database and program folder per test, routes print
 * jobs into a spool folder, and reads back the log and spooled PDFs.
 */
#include "PrintSession.h"

#include <algorithm>
#include <fstream>
#include <regex>

#include "DemoDb.h"
#include "common/UCommonDB.h"
#include "common/Ucommon.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/report/Printing.h"

namespace print_test {

namespace {

// Connection options used by every helper connection here, so they all use the WIN1251 character
// set.
std::vector<std::string> Params() {
  return {"user_name=SYSDBA", "lc_ctype=WIN1251"};
}

void Connect(db::Database& d, const std::string& database) {
  d.DatabaseName = database;
  d.DBParams = Params();
  d.Open();
}

}  // namespace

TestSession::TestSession(const std::string& database)
    : WaiterSession(database, billtest::kOlena, "WIN1251",
                    [this] { return POSSetting->CurrentLang; }) {
  POSSetting = std::make_unique<TPOSSetting>();
  POSSetting->CurrentLang = 1;
  POSSetting->CurrentNetID = "kassa 1";
  POSSetting->Printer1 = "Cash desk";
  POSSetting->Printer2 = "Cash desk 2";
  POSSetting->ReportLang = 1;

  // The links bind the printing to this session's datasets and settings, so tests change
  // POSSetting or PaperWidth after construction and the printing sees the new values.
  printing = std::make_unique<TSessionPrinting>(TPrintingLinks{
      webdatabase, TrRead, TrWrite, Company, engine->Doctitle, xf_prn_master,
      xf_prn_slave, xf_depot_printers, DSxf_depot_printers, frxOptions, fr_xf_prn_master,
      POSSetting, PaperWidth, POSTerminalColor1, POSTerminalColor2, [this](int id, bool unlock) {
        // Recorded before the engine call, so a claim that fails still appears in claims.
        claims.push_back(unlock ? "release" : "take");
        engine->LockRecord(id, unlock);
      }});
}

TestSession::~TestSession() {
  // As the session module ends: datasets and transactions end with the connection, then the
  // printing goes before the engine it reads.
  webdatabase.Close();
  printing.reset();
}

void TestSession::OpenBill(int idkey) {
  // Table and seat are read first because the header's filter needs all three values to match the
  // bill.
  const std::string where = " where idkey = " + std::to_string(idkey);
  const rtl::Variant table = webdatabase.QueryValue("select xf_table from invoice03" + where);
  const rtl::Variant seat = webdatabase.QueryValue("select xf_chair from invoice03" + where);
  db::DataSet& doc = engine->Doctitle;
  doc.Close();
  doc.ParamByName("HowOpen").SetAsString(
      " and inv.IDKey=:IDBill and inv.xf_table=:xf_table and inv.XF_CHAIR=:XF_CHAIR");
  doc.ParamByName("IDBill").SetAsInteger(idkey);
  doc.ParamByName("xf_table").SetValue(table);
  doc.ParamByName("xf_chair").SetValue(seat);
  doc.ParamByName("idCashjornal").SetAsInteger(billtest::kShift);
  // Reopening fails for a statement error; an empty result means the bill is not in shift kShift.
  if (!ReopenDataSets({&doc, &engine->DocInside}, false))
    throw std::runtime_error("bill " + std::to_string(idkey) + " cannot be opened");
  if (doc.FieldByName("IDKEY").IsNull())
    throw std::runtime_error("bill " + std::to_string(idkey) + " is not open in the shift");
}

bool ClaimedElsewhere(const std::string& database, int bill) {
  db::Database other;
  Connect(other, database);
  db::Transaction tr(&other);
  // With nowait, a lock held by another transaction raises an error at once instead of waiting.
  tr.TRParams = {"read_committed", "rec_version", "nowait"};
  db::Query q(&other, &tr);
  // The no-op update takes a row lock, so any DbError it raises is read as a lock held elsewhere.
  q.SetSQL("update invoice03 set idkey = idkey where idkey = :idkey");
  q.ParamByName("idkey").SetAsInteger(bill);
  bool locked = false;
  try {
    q.ExecQuery();
  } catch (const db::DbError&) {
    locked = true;
  }
  // Rolling back drops this connection's own lock so it cannot block the session afterwards.
  if (tr.InTransaction()) tr.Rollback();
  other.Close();
  return locked;
}

std::string QueryText(const std::string& database, const std::string& sql) {
  db::Database other;
  Connect(other, database);
  const rtl::Variant v = other.QueryValue(sql);
  other.Close();
  return v.IsNull() ? "<null>" : v.AsString();
}

void ExecSql(const std::string& database, const std::string& sql) {
  db::Database other;
  Connect(other, database);
  other.ExecSQL(sql);
  other.Close();
}

void PrintTest::SetUp() {
  // Templates are copied recursively so each test may overwrite them without touching the
  // repository.
  database_ = fixtures::CreateDemoDatabase("UTF8");
  fs::copy(fs::path(fixtures::RepoRoot()) / "reports" / "POSReports", Folder() / "POSReports",
           fs::copy_options::recursive);
  // The program file name points into the test folder, so the log and template paths resolve
  // there.
  SetExeFileNameForTesting((Folder() / "servanto").string());
  report::SetPrintBackend(std::make_shared<report::SpoolBackend>(Spool().string()));
}

void PrintTest::TearDown() {
  report::SetPrintBackend(nullptr);
  SetExeFileNameForTesting("");
}

std::vector<std::string> PrintTest::LogMessages() const {
  std::vector<std::string> out;
  std::ifstream f(GetLogFileName());
  std::string line;
  while (std::getline(f, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // "date TAB time TAB message"
    const size_t a = line.find('\t');
    // Drops the date and time fields: "d\tt\tmsg" gives "msg"; a line with fewer than two tabs is
    // kept whole.
    const size_t b = a == std::string::npos ? a : line.find('\t', a + 1);
    out.push_back(b == std::string::npos ? line : line.substr(b + 1));
  }
  return out;
}

std::string Squeeze(const std::string& text) {
  std::string out;
  for (char ch : text)
    if (ch != ' ' && ch != '\n' && ch != '\t' && ch != '\f' && ch != '\r') out += ch;
  return out;
}

std::string PrintTest::Flat(const fs::path& pdf) {
  return Squeeze(Text(pdf));
}

std::vector<fs::path> PrintTest::Jobs(const std::string& printer) const {
  std::vector<fs::path> jobs;
  if (!fs::exists(Spool())) return jobs;
  // The printer name is escaped so its characters match literally, and the dash before the number
  // keeps "Kitchen" from matching the jobs of "Kitchen 2".
  const std::regex name(
      printer.empty()
          ? std::string(".*-[0-9]+\\.pdf")
          : std::regex_replace(printer, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)") +
                "-[0-9]+\\.pdf");
  for (const auto& e : fs::directory_iterator(Spool()))
    if (std::regex_match(e.path().filename().string(), name)) jobs.push_back(e.path());
  std::sort(jobs.begin(), jobs.end());
  return jobs;
}

void PrintTest::WriteTemplate(const std::string& name, const std::string& xml, const char* width) {
  // The width folder is created first because a test may write into a width with no shipped
  // templates.
  fs::create_directories(Folder() / "POSReports" / width);
  report_test::WriteFile(Folder() / "POSReports" / width / name, xml);
}

}  // namespace print_test
