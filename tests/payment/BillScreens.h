#pragma once
// What the bill-menu suites share: a demo database copy of the test's own, two printers whose
// jobs go to a spool folder with the shipped templates beside the program, the rights of a
// user set per case, and taps on the bill menu's items.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "DemoDb.h"
#include "OrderScreen.h"
#include "common/ULang.h"
#include "common/Ucommon.h"
#include "platform/report/Printing.h"
#include "screens/waiter/UmdlSale.h"

namespace waitertest {

namespace fs = std::filesystem;

inline const char* const kGuestPrinter = "Guest";  // the pre-bill
inline const char* const kFinalPrinter = "Final";  // the final bill
inline const std::string kBillRight =
    "lmxresource.lmx_ff_users_r_chapter1lmxresource.lmx_ff_users_r_";

class BillScreens : public ::testing::Test {
 protected:
  void SetUp() override {
    Settings();
    Spooled();
  }
  void TearDown() override { report::SetPrintBackend(nullptr); }
  void Settings(std::vector<std::pair<std::string, std::string>> extra = {}) {
    extra.emplace_back("Vlm_Printer1", kGuestPrinter);
    extra.emplace_back("Vlm_Printer2", kFinalPrinter);
    shelltest::WriteSettings({.database = db, .extra = std::move(extra)});
  }
  // The templates beside the program (56 mm), jobs into an empty spool folder.
  void Spooled() { spool = SpoolPrintJobs(); }
  fs::path Template(const std::string& name) const {
    return fs::path(GetExeFileName()).parent_path() / "POSReports/56" / name;
  }
  // Spooled jobs of one printer (all for ""), by file name.
  std::vector<std::string> Jobs(const std::string& printer = "") const {
    std::vector<std::string> out;
    if (fs::exists(spool))
      for (auto& e : fs::directory_iterator(spool)) {
        const std::string name = e.path().filename().string();
        if (printer.empty() || name.rfind(printer + "-", 0) == 0) out.push_back(name);
      }
    std::sort(out.begin(), out.end());
    return out;
  }
  // The printers of the spooled jobs, one per job, in the order of their names.
  std::vector<std::string> Printers() const {
    std::vector<std::string> out;
    for (const std::string& job : Jobs()) out.push_back(job.substr(0, job.rfind('-')));
    return out;
  }
  // The rights list of a user: the keys given (each a full key, or a bill right's last part).
  void SetRights(const std::string& user, const std::vector<std::string>& keys) {
    std::string list;
    for (const std::string& k : keys)
      list += (k.rfind("lmxresource.", 0) == 0 ? k : kBillRight + k) + "\r\n";
    shelltest::Arrange(db).Sql("update userprivilage set privilagelist = ? where username = ?",
                               {rtl::Variant(list), rtl::Variant(user)});
  }
  std::string Sql(const std::string& sql) { return Value(db, sql); }

  std::string db = fixtures::CreateDemoDatabase();
  fs::path spool;
};

// Opens the bill menu and taps the item of a MenuId. Hidden items cannot be tapped: call the
// handler (`BillmenuClick(mdlSale().BillmenuItem(4))`) for those.
inline void MenuTap(WaiterSession& s, int menuId) {
  const int byIndex[] = {5, 0, 1, 2, 3, 4, 6, 10, 7};
  s.TitleButton("mdlSale", 1);
  for (int i = 0; i < 9; ++i)
    if (byIndex[i] == menuId) return s.Click("mdlSale", "UnimMenuItem" + std::to_string(i + 1));
  ADD_FAILURE() << "no bill menu item with MenuId " << menuId;
}

inline bool MenuOpen(const WaiterSession& s) {
  return s.Prop("mdlSale", "Billmenu", "hidden").is_null();
}

// The refusal text of a rights key as the session shows it.
inline std::string Refusal(WaiterSession& s, const std::string& key) {
  return s.Run([&](TUniMainModule&) {
    const std::string full = key.rfind("lmxresource.", 0) == 0 ? key : kBillRight + key;
    return LangText("accessdenide") + " [" + LangText(full) + "]";
  });
}

}  // namespace waitertest
