#pragma once
// What the order-screen suites share: a waiter on the order screen of a table, the back office's
// view of the data, and list cells without their markup.
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "DemoDb.h"
#include "WaiterHarness.h"
#include "common/Ucommon.h"
#include "platform/report/Printing.h"
#include "platform/db/Database.h"
#include "screens/waiter/UmdlSale.h"
#include "session/MainModule.h"
#include "session/MainModuleBill.h"

namespace waitertest {

inline const char* const kOlena = "5551234";  // edititem, cancelitem; no editprinted
inline const char* const kAndrii = "2222";    // every bill right
inline const char* const kAdmin = "adm9000";  // user of type 1
inline constexpr int kTable1 = 101, kTable2 = 102, kTable4 = 104;

// Probes the claim and opens the bill of the table and seat on the order screen, as a table tap
// does; false when the claim or the bill is not there.
inline bool OpenOrder(WaiterSession& s, int table, int seat = NoSeat) {
  const bool open = s.Run([&](TUniMainModule& m) {
    if (!m.CheckLockBill(BillOfTableSeat, table, seat)) return false;
    if (!mdlSale().OpenBill(BillOfTableSeat, table, seat)) return false;
    mdlSale().Show();
    return true;
  });
  return open && s.Front() == "mdlSale";
}

// The shipped templates beside the program and every print job into an empty spool folder,
// which is returned.
inline std::filesystem::path SpoolPrintJobs() {
  namespace fs = std::filesystem;
  const fs::path folder = fs::path(GetExeFileName()).parent_path();
  fs::remove_all(folder / "POSReports");
  fs::copy(fs::path(fixtures::RepoRoot()) / "reports/POSReports", folder / "POSReports",
           fs::copy_options::recursive);
  const fs::path spool = folder / "spool";
  fs::remove_all(spool);
  report::SetPrintBackend(std::make_shared<report::SpoolBackend>(spool.string()));
  return spool;
}

// The text of a cell, markup removed and entities read.
inline std::string Plain(const std::string& html) {
  std::string out;
  bool tag = false;
  for (char c : html) {
    if (c == '<') tag = true;
    else if (c == '>') tag = false;
    else if (!tag) out += c;
  }
  const std::pair<const char*, const char*> entities[] = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&#039;", "'"},
      {"&amp;", "&"}};
  for (auto [from, to] : entities)
    for (size_t p; (p = out.find(from)) != std::string::npos;) out.replace(p, strlen(from), to);
  return out;
}

// Plain texts of one column of a list.
inline std::vector<std::string> Column(const WaiterSession& s, const std::string& form,
                                const std::string& list, size_t column = 0) {
  std::vector<std::string> out;
  for (const auto& row : s.Rows(form, list)) out.push_back(Plain(row.at(column)));
  return out;
}

// The row of the list whose first column reads `text`; -1 when none.
inline int RowOf(const WaiterSession& s, const std::string& form, const std::string& list,
          const std::string& text) {
  const auto texts = Column(s, form, list);
  for (size_t i = 0; i < texts.size(); ++i)
    if (texts[i] == text) return static_cast<int>(i);
  return -1;
}

// One value of the database as text ("<null>" for Null), read by a connection of its own.
inline std::string Value(const std::string& database, const std::string& sql) {
  db::Database d;
  d.DatabaseName = database;
  d.DBParams = {"user_name=SYSDBA", "lc_ctype=UTF8"};
  d.Open();
  const rtl::Variant v = d.QueryValue(sql);
  return v.IsNull() ? "<null>" : v.AsString();
}

// Whether the page received a client call of `function`.
inline bool Called(const WaiterSession& s, const std::string& function) {
  for (const json& op : s.Ops())
    if (op["op"] == "js" && op.value("fn", "") == function) return true;
  return false;
}


// The operations of one kind the page received after the first `from` operations.
inline std::vector<json> OpsSince(const WaiterSession& s, size_t from, const std::string& kind) {
  std::vector<json> out;
  for (size_t i = from; i < s.Ops().size(); ++i)
    if (s.Ops()[i]["op"] == kind) out.push_back(s.Ops()[i]);
  return out;
}
}  // namespace waitertest