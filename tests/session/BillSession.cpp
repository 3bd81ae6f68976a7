#include "BillSession.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "DemoDb.h"
#include "common/UCommonDB.h"
#include "common/Ucommon.h"

namespace billtest {

namespace {

const std::string& LogFile() {
  static const std::string path = [] {
    SetExeFileNameForTesting(fixtures::TempPath("servanto"));
    return GetLogFileName();
  }();
  return path;
}

}  // namespace

BillSession::BillSession(const std::string& database, int user, int lang_,
                         const std::string& charset)
    : WaiterSession(database, user, charset, [this] { return lang; }), lang(lang_) {
  // The session's log goes to the temporary folder, never beside the test program.
  LogFile();
}

void BillSession::OpenBill(int bill, int table, int seat) {
  TBillEngine& b = Bill();
  b.Doctitle.Close();
  if (bill == BillOfTableSeat) {
    b.Doctitle.ParamByName("HowOpen").SetAsString(
        " and inv.xf_table=:xf_table and inv.XF_CHAIR=:XF_CHAIR");
  } else {
    b.Doctitle.ParamByName("HowOpen").SetAsString(
        " and inv.IDKey=:IDBill and inv.xf_table=:xf_table and inv.XF_CHAIR=:XF_CHAIR");
    b.Doctitle.ParamByName("idbill").SetAsInteger(bill);
  }
  b.Doctitle.ParamByName("xf_table").SetAsInteger(table);
  b.Doctitle.ParamByName("xf_chair").SetAsInteger(seat);
  b.Doctitle.ParamByName("idCashjornal")
      .SetAsInteger(xc_cashjornal.FieldByName("idkey").AsInteger());
  ReopenDataSets({&b.Doctitle, &b.DocInside}, false);
  if (!b.Doctitle.FieldByName("idkey").IsNull())
    b.xf_groups.ParamByName("idinvoice").SetValue(b.Doctitle.FieldByName("idkey").Value());
  b.xf_menu.ParamByName("cashplace").SetAsString("KASSA 1");
  b.xf_menu.ParamByName("WhereSearch").SetAsString("");
  b.xf_menu.ParamByName("idkey").SetAsInteger(-1);
  b.xf_menu.ParamByName("IDViewType").SetAsInteger(0);
  ReopenDataSets({&b.xf_menu}, false);
}

void BillSession::AppendDish(int commodity) {
  TBillEngine& b = Bill();
  if (!b.xf_menu.Locate("IDKEY", rtl::Variant(commodity)))
    throw std::runtime_error("dish " + std::to_string(commodity) + " is not on the menu");
  b.DocInside.Append();
  b.FillBillRow(b.DocInside, b.xf_menu);
}

void BillSession::AddDish(int commodity) {
  AppendDish(commodity);
  Bill().DocInside.Post();
}

bool BillSession::SaveBill(int idsavetype, std::string* error, int idminus) {
  TBillEngine& b = Bill();
  b.PostHeader(false);
  try {
    b.CloseBill(idsavetype, idminus);
    return true;
  } catch (const std::exception& e) {
    if (DocTr.Active()) DocTr.Rollback();
    if (error) *error = e.what();
    return false;
  }
}

void BillSession::CloseOrderScreen() {
  Bill().LockRecord(Bill().Doctitle.FieldByName("IDKey").AsInteger(), true);
}

rtl::Variant BillSession::BillKey() const {
  return engine->Doctitle.Active() ? engine->Doctitle.FieldByName("IDKEY").Value() : rtl::Variant();
}

rtl::Variant BillSession::Value(const std::string& sql) {
  return webdatabase.QueryValue(sql);
}

std::unique_ptr<db::Database> BackOffice(const std::string& database) {
  auto d = std::make_unique<db::Database>();
  d->DatabaseName = database;
  d->DBParams = {"user_name=SYSDBA", "password=masterkey", "lc_ctype=UTF8"};
  d->Open();
  return d;
}

size_t LogSize() {
  std::error_code ec;
  const auto n = std::filesystem::file_size(LogFile(), ec);
  return ec ? 0 : static_cast<size_t>(n);
}

std::string LogSince(size_t from) {
  std::ifstream in(LogFile(), std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return from < all.size() ? all.substr(from) : std::string();
}

}  // namespace billtest
