#include "session/MainModulePrint.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <stdexcept>

#include "common/UCommonDB.h"
#include "common/ULang.h"
#include "common/Ucommon.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/db/Retry.h"
#include "platform/rtl/Text.h"
#include "session/MainModule.h"

namespace {

struct FunctionDecl {
  const char* name;
  int params;
};

// Declared on every report object, in this order.
constexpr FunctionDecl kFunctions[] = {
    {"Interface_lang", 0},     {"GetRes", 1},
    {"GetCurrencyRes", 1},     {"GetCoinRes", 1},
    {"GetColumnName", 1},      {"GetColumnCheckName", 1},
    {"GetDataList", 1},        {"ReportFileName", 0},
    {"GetQueryParamValue", 2}, {"GetMonthNameUkr", 1},
    {"GetMonthName1Ukr", 1},   {"GenBarCode", 2},
    {"ColorFilter", 0},        {"ColorFilterEx", 1},
    {"ColorFilterBank", 1},    {"GenQRCode", 1},
    {"GetTableFieldValue", 2},
};

struct ResText {
  const char* key;
  const char* text;
};

// The language slot of the order and cancellation tickets' fixed words: Ukrainian, as the
// labels below.
constexpr int kTicketLang = 1;

// How often a print's claim on its rows is tried again while another transaction holds one of
// them (another print of the bill, a save's statements), each after db::ConflictBackoff, whose
// waits stop growing at the fourth: about 2.5 s in all, longer than a print takes.
constexpr int kClaimRepetitions = 12;
constexpr int kLongestBackoff = 4;

// The same texts in every language.
constexpr ResText kResTexts[] = {
    {"lmx_kas_place", "Офіціант"},
    {"vlm_pay_type", "Тип оплати"},
    {"lmx_d_amount_sale", "Сума продажу"},
    {"lmx_cash_s_pay", "До сплати"},
    {"vlm_res_nakoplenie6", "Бонусні бали"},
    {"lmx_cash_s_back", "Решта"},
    {"vlx_doclist_2", "Оплата"},
    {"lmx_bonuses", "Бонуси"},
    {"lmx_Gift_caption", "Подарунковий сертифікат"},
    {"lmx_f_discount", "Знижка"},
};

std::string ArgText(const std::vector<rtl::Variant>& args, size_t i) {
  return args.at(i).IsNull() ? std::string() : args.at(i).AsString();
}

// The rows of a template's query, read whole so that a data band can run over them.
class QueryRows : public report::ReportDataset {
 public:
  explicit QueryRows(db::Query& q) {
    for (const db::Field* f : q.Fields()) names_.push_back(f->FieldName());
    for (; !q.Eof(); q.Next()) {
      std::vector<rtl::Variant> row;
      row.reserve(q.Fields().size());
      for (const db::Field* f : q.Fields()) row.push_back(f->Value());
      rows_.push_back(std::move(row));
    }
  }
  bool Active() const override { return true; }
  void Open() override { pos_ = 0; }
  void First() override { pos_ = 0; }
  void Next() override {
    if (pos_ < rows_.size()) ++pos_;
  }
  bool Eof() const override { return pos_ >= rows_.size(); }
  std::optional<rtl::Variant> FieldValue(std::string_view name) const override {
    for (size_t i = 0; i < names_.size(); ++i) {
      if (!rtl::SameText(names_[i], name)) continue;
      if (Eof()) return rtl::Variant();
      return rows_[pos_][i];
    }
    return std::nullopt;
  }

 private:
  std::vector<std::string> names_;
  std::vector<std::vector<rtl::Variant>> rows_;
  size_t pos_ = 0;
};

// Template queries run on the session's own connection, in its reading transaction.
class SessionQueryRunner : public report::QueryRunner {
 public:
  SessionQueryRunner(db::Database& db, db::Transaction& tr) : db_(db), tr_(tr) {}
  std::unique_ptr<report::ReportDataset> RunQuery(
      const std::string& sql, const std::vector<report::QueryParam>& params) override {
    db::Query q(&db_, &tr_);
    q.SetSQL(sql);
    for (const report::QueryParam& p : params) q.ParamByName(p.name).SetValue(p.value);
    q.ExecQuery();
    auto rows = std::make_unique<QueryRows>(q);
    q.Close();
    return rows;
  }

 private:
  db::Database& db_;
  db::Transaction& tr_;
};

const char* const kPrnMasterSQL =
    "Select cp.iddepot, cp.terminalname, cp.printername\n"
    "from xf_depot_term cp\n"
    "inner join CommodityTree a on a.idkey=cp.iddepot and a.idclass=1 and "
    "trim(cp.printername)<>'' and Upper(cp.terminalname)=Upper(?terminalname)\n"
    "order by 1";

const char* const kPrnSlaveSQL =
    "select dea.idkey,\n"
    "iif(dea.xf_item_array>0,trim(case when :IDLang=0 then 'Подача блюд' when :IDLang=1 then "
    "'Подача страв' when :IDLang=2 then 'Felszolgáló ételek' else 'Serving dishes' end)||' № '||"
    "dea.xf_item_array,'') as arrayname,\n"
    "dea.xf_item_array,\n"
    "iif(dea.isgo=2,case when :IDLang=0 then 'Отказ заказа' when :IDLang=1 then 'Скасування "
    "замовлення' when :IDLang=2 then 'Rendelés lemondása' else 'Cancel Request' end,\n"
    "case when :IDLang=0 then 'Заказ' when :IDLang=1 then 'Замовлення' when :IDLang=2 then "
    "'Rendelés' else 'Request' end) as PaperName,\n"
    "inv.username, com.Code1, com.Text, com.propertytext,\n"
    "dea.salepricedoc as SalePrice, dea.quantityfrom as Quantity,\n"
    "round(dea.salepricedoc*dea.quantity,2) as SaleAmount,\n"
    "dea.DESCRIPTION,\n"
    "coalesce(xt.text,'')||' '||iif(inv.xf_chair>0,case when :IDLang=0 then 'Место' when "
    ":IDLang=1 then 'Місце' when :IDLang=2 then 'Szék' else 'Chair' end||' '||"
    "cast(inv.xf_chair as varchar(3)),'') as tablename,\n"
    "dea.xf_print\n"
    "from dealership03 dea\n"
    "inner join Commodity Com on com.idkey=dea.idcommodity and @@FilterPrint%dea.isgo<>2 and "
    "dea.xf_print=0@\n"
    "inner join invoice03 inv on inv.idkey=dea.idinvoice03 and inv.idclass=1 and "
    "inv.idkey=:idkey\n"
    "left join xf_tables xt on xt.idkey=inv.xf_table\n"
    "inner join sp_getallchild(:iddepot,1) sp on sp.idcommoditytree=com.idcommoditytree";

const char* const kDepotPrintersSQL =
    "Select cp.IDKEY, f.TEXT, cp.iddepot, cp.terminalname, cp.printername\n"
    "from (Select a.idkey,a.text\n"
    "from CommodityTree a where a.idclass=1) f\n"
    "inner join xf_depot_term cp on cp.iddepot=f.idkey and "
    "Upper(cp.terminalname)=Upper(?terminalname)\n";

}  // namespace

// ---- TfrxDBDataset

db::DataSet& TfrxDBDataset::Data() const {
  if (!ds_) throw std::logic_error("report dataset " + UserName + " has no data");
  return *ds_;
}
bool TfrxDBDataset::Active() const {
  return ds_ && ds_->Active();
}
void TfrxDBDataset::Open() {
  Data().Open();
}
void TfrxDBDataset::First() {
  Data().First();
}
void TfrxDBDataset::Next() {
  Data().Next();
}
bool TfrxDBDataset::Eof() const {
  return Data().Eof();
}
std::optional<rtl::Variant> TfrxDBDataset::FieldValue(std::string_view name) const {
  const db::Field* f = Data().FindField(name);
  if (!f) return std::nullopt;
  return f->Value();
}

// ---- TSessionPrinting

TSessionPrinting::TSessionPrinting(TPrintingLinks links)
    : l_(std::move(links)), PrintTr_(&l_.webdatabase), queryTr_(&l_.TrRead) {
  // A snapshot: the rows a print claimed are the rows its tickets list, whatever other
  // sessions add meanwhile. No wait: a held row is tried again after a pause.
  PrintTr_.Name = "PrintTr";
  PrintTr_.TRParams = {"write", "concurrency", "nowait"};
  auto setUp = [this](db::TpFIBDataSet& ds, const char* name, const char* sql) {
    ds.Name = name;
    ds.SetDatabase(&l_.webdatabase);
    ds.SetTransaction(&l_.TrRead);
    ds.SetUpdateTransaction(&l_.TrWrite);
    ds.SetSelectSQL(sql);
  };
  setUp(l_.xf_prn_master, "xf_prn_master", kPrnMasterSQL);
  setUp(l_.xf_prn_slave, "xf_prn_slave", kPrnSlaveSQL);
  setUp(l_.xf_depot_printers, "xf_depot_printers", kDepotPrintersSQL);

  db::TpFIBDataSet& dp = l_.xf_depot_printers;
  dp.InsertSQL =
      "insert into XF_DEPOT_TERM (IDKEY, IDDEPOT, TERMINALNAME, PRINTERNAME)\n"
      "values (:IDKEY, :IDDEPOT, :TERMINALNAME, :PRINTERNAME)";
  dp.UpdateSQL =
      "update XF_DEPOT_TERM set IDKEY = :IDKEY, IDDEPOT = :IDDEPOT, TERMINALNAME = "
      ":TERMINALNAME, PRINTERNAME = :PRINTERNAME\n"
      "where IDKEY = :OLD_IDKEY";
  dp.DeleteSQL = "delete from XF_DEPOT_TERM where IDKEY = :OLD_IDKEY";
  dp.RefreshSQL = std::string(kDepotPrintersSQL) + "where cp.IDKEY = :OLD_IDKEY";
  dp.SetGenerator("GLOBALGEN", "IDKEY");
  l_.DSxf_depot_printers.Name = "DSxf_depot_printers";
  l_.DSxf_depot_printers.SetDataSet(&dp);

  l_.frxOptions.UserName = "frxOptions";
  l_.frxOptions.SetDataSet(&l_.Company);
  l_.fr_xf_prn_master.UserName = "Master_print";
  l_.fr_xf_prn_master.SetDataSet(&l_.xf_prn_master);
}

const TPOSSetting& TSessionPrinting::Setting() const {
  if (!l_.POSSetting) throw std::logic_error("printing: the session has no settings");
  return *l_.POSSetting;
}

std::string TSessionPrinting::ReportsFolder() const {
  switch (l_.PaperWidth) {
    case 0:
      return GetExeFolder() + "POSReports/" + "56/";
    case 1:
      return GetExeFolder() + "POSReports/" + "80/";
    default:
      return std::string();
  }
}

std::unique_ptr<report::Report> TSessionPrinting::CreateReport() {
  auto r = std::make_unique<report::Report>();
  for (const FunctionDecl& f : kFunctions) r->AddFunction(f.name, f.params);
  return r;
}

bool TSessionPrinting::PrintReportFile(const std::string& FileName,
                                       const std::string& PrinterName) {
  const std::string folder = ReportsFolder();
  const std::string path = folder + FileName;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    WriteLog("File does not exists " + folder + FileName);
    return false;
  }
  std::unique_ptr<report::Report> r = CreateReport();
  r->SetGetValueHandler([this](std::string_view name) { return ReportGetValue(name); });
  r->SetUserFunctionHandler([this](std::string_view name, const std::vector<rtl::Variant>& args) {
    return ReportUserFunction(name, args);
  });
  r->BindDataset(l_.frxOptions.UserName, &l_.frxOptions);
  r->BindDataset(l_.fr_xf_prn_master.UserName, &l_.fr_xf_prn_master);
  SessionQueryRunner queries(l_.webdatabase, *queryTr_);
  r->SetQueryRunner(&queries);
  r->LoadFromFile(path);
  r->SetPrinterName(PrinterName);
  if (!r->PrepareReport()) {
    WriteLog("Can not prepare " + FileName);
    return false;
  }
  r->Print();
  return true;
}

void TSessionPrinting::PrintReport(int aIndex, int /*AValue*/) {
  const TPOSSetting& s = Setting();
  if (aIndex == PrintPreBill) {
    if (s.Printer1.empty()) return;
    // The mark below updates the header row that the claim holds.
    l_.LockRecord(CurrentBill, true);
    // The bill is claimed again on every way out, also when printing fails.
    struct Retake {
      TSessionPrinting* self;
      ~Retake() { self->l_.LockRecord(CurrentBill, false); }
    } retake{this};
    PrintReportFile("POSSale.fr3", s.Printer1);
    db::TpFIBDataSet& doc = l_.Doctitle;
    if (doc.Active() && !doc.FieldByName("IDKEY").IsNull()) {
      // Another session's save holds the header a moment: the mark waits it out as a save does,
      // and a header held through every try raises its lock conflict (the pre-bill printed,
      // unmarked). Other failures are not reported; the header shows what the database holds.
      try {
        db::RetryOnConflict(TBillEngine::kConflictRepetitions, [&] {
          l_.webdatabase.ExecSQL("Update Invoice03 set XF_PRINT1=1 where idkey=?idkey",
                                 {doc.FieldByName("IDKEY").Value()});
        });
      } catch (const db::DbError& e) {
        if (e.IsLockConflict()) throw;
      }
      if (l_.TrWrite.InTransaction()) l_.TrWrite.Commit();
      doc.Refresh();
    }
  } else if (aIndex == PrintFinalBill) {
    if (s.Printer2.empty()) return;
    PrintReportFile("Sale.fr3", s.Printer2);
  }
}

template <class F>
void TSessionPrinting::ClaimRetrying(F&& unit) {
  for (int n = 1;; ++n) {
    try {
      unit();
      return;
    } catch (const db::DbError& e) {
      PrintTr_.Rollback();
      if (!e.IsLockConflict() || n > kClaimRepetitions) throw;
    }
    db::ConflictBackoff(std::min(n, kLongestBackoff));
  }
}

std::optional<rtl::Variant> TSessionPrinting::ReportGetValue(std::string_view VarName) const {
  std::optional<rtl::Variant> value;
  if (rtl::SameText(VarName, "IDLANG")) value = rtl::Variant(Setting().ReportLang);
  if (rtl::SameText(VarName, "Язык_отчета")) value = rtl::Variant(1);
  return value;
}

db::DataSet* TSessionPrinting::FindDataSet(std::string_view name) const {
  for (db::DataSet* ds : l_.webdatabase.DataSets())
    if (rtl::SameText(ds->Name, name)) return ds;
  return nullptr;
}

std::optional<rtl::Variant> TSessionPrinting::ReportUserFunction(
    std::string_view MethodName, const std::vector<rtl::Variant>& Params) const {
  const auto is = [&](const char* name) { return rtl::SameText(MethodName, name); };
  if (is("GetRes")) {
    const std::string key = ArgText(Params, 0);
    for (const ResText& r : kResTexts)
      if (rtl::SameText(key, r.key)) return rtl::Variant(r.text);
    return rtl::Variant("");
  }
  if (is("GetQueryParamValue")) {
    db::DataSet* ds = FindDataSet(ArgText(Params, 0));
    if (!ds) return rtl::Variant(0);
    const std::string name = ArgText(Params, 1);
    db::Param* p = ds->FindParam(name);
    if (!p) throw db::DbError(ds->Name + ": Parameter '" + name + "' not found");
    return p->Value();
  }
  if (is("GetTableFieldValue")) {
    db::DataSet* ds = FindDataSet(ArgText(Params, 0));
    if (!ds) return std::nullopt;
    return ds->FieldByName(ArgText(Params, 1)).Value();
  }
  if (is("ColorFilter")) return rtl::Variant(l_.POSTerminalColor1);
  if (is("ColorFilterEx")) return rtl::Variant(l_.POSTerminalColor2);
  if (is("ColorFilterBank")) {
    switch (Params.at(0).AsInteger()) {
      case 1:
        return rtl::Variant(l_.POSTerminalColor1);
      case 2:
        return rtl::Variant(l_.POSTerminalColor2);
      default:
        return std::nullopt;
    }
  }
  return std::nullopt;
}

// The rows a call prints are decided in the database, not from the session's lists: in one
// snapshot transaction the call locks the bill's rows of its mode, prints their tickets from
// that snapshot, marks exactly the rows whose tickets printed and commits. Another print of the
// same bill meets the locks and tries again once this one has ended, when the rows are marked
// and no longer its to print; rows added meanwhile are not in the snapshot and stay for the next
// print; a print that dies with its connection leaves its rows unmarked.
bool TSessionPrinting::ServiceBillPrn(int AIdx, int aIDKey) {
  db::TpFIBDataSet& head = l_.Doctitle;
  if (!head.Active() || head.FieldByName("IDKEY").IsNull()) return true;
  const int bill = head.FieldByName("IDKEY").AsInteger();
  const TPOSSetting& s = Setting();

  std::string filter;
  const char* templ = nullptr;
  int mark = 0;  // what a printed row's XF_PRINT becomes
  switch (AIdx) {
    case ServiceOrder:
      filter = "dea.isgo<>2 and dea.xf_print=0";
      templ = "POSService.fr3";
      mark = 1;
      break;
    case ServiceCancelRow:
      filter = "dea.isgo=2 and dea.xf_print=1 and dea.idkey=" + std::to_string(aIDKey);
      templ = "POSCancel.fr3";
      mark = 2;
      break;
    case ServiceCancelBill:
      filter = "dea.isgo=2 and dea.xf_print=1 ";
      templ = "POSCancelBill.fr3";
      mark = 2;
      break;
    default:
      break;
  }

  db::TpFIBDataSet& master = l_.xf_prn_master;
  db::TpFIBDataSet& slave = l_.xf_prn_slave;
  // The routes, the rows and the templates' queries read the claim's snapshot; afterwards the
  // datasets are closed and read in TrRead again, and an unfinished claim is rolled back (its
  // rows stay unmarked), on every way out.
  struct Restore {
    TSessionPrinting* self;
    ~Restore() {
      CloseDataSetList({&self->l_.xf_prn_master, &self->l_.xf_prn_slave});
      self->l_.xf_prn_master.SetTransaction(&self->l_.TrRead);
      self->l_.xf_prn_slave.SetTransaction(&self->l_.TrRead);
      self->queryTr_ = &self->l_.TrRead;
      try {
        self->PrintTr_.Rollback();
      } catch (const std::exception& e) {
        WriteLog(e.what());
      }
    }
  } restore{this};

  std::vector<int> claimed;
  bool billHasRows = true;
  ClaimRetrying([&] {
    PrintTr_.Rollback();
    PrintTr_.StartTransaction();
    claimed.clear();
    if (templ) {
      db::Query claim(&l_.webdatabase, &PrintTr_);
      claim.SetSQL("select dea.idkey from dealership03 dea where dea.idinvoice03=" +
                   std::to_string(bill) + " and " + filter + " for update with lock");
      claim.ExecQuery();
      for (; !claim.Eof(); claim.Next()) claimed.push_back(claim.FieldByName("IDKEY").AsInteger());
    }
    if (claimed.empty()) {
      db::Query any(&l_.webdatabase, &PrintTr_);
      any.SetSQL("select first 1 dea.idkey from dealership03 dea where dea.idinvoice03=" +
                 std::to_string(bill));
      any.ExecQuery();
      billHasRows = !any.Eof();
    }
  });
  // A bill without any row has nothing to say to the kitchen.
  if (!billHasRows) return true;

  master.SetTransaction(&PrintTr_);
  slave.SetTransaction(&PrintTr_);
  queryTr_ = &PrintTr_;
  master.ParamByName("terminalname").SetAsString(s.CurrentNetID);
  if (!ReopenDataSets({&master}, false))
    throw db::DbError(master.Name + ": the printer routes cannot be opened");
  master.First();

  // Rows on a route whose ticket did not print stay unmarked for the next print; rows on no
  // route of this terminal have no ticket to wait for.
  std::set<int> printedRows, failedRows;
  auto markAndCommit = [&](bool all) {
    db::Query q(&l_.webdatabase, &PrintTr_);
    q.SetSQL("update dealership03 set xf_print=:mark where idkey=:idkey");
    for (int key : claimed) {
      if (failedRows.count(key) || (!all && !printedRows.count(key))) continue;
      q.ParamByName("mark").SetAsInteger(mark);
      q.ParamByName("idkey").SetAsInteger(key);
      q.ExecQuery();
    }
    PrintTr_.Commit();
  };

  // A route without rows has nothing to print; it does not count as a failure.
  bool printed = true;
  while (!master.Eof()) {
    if (templ) slave.ParamByName("FilterPrint").SetAsString(filter);
    // The kitchen reads the ticket, not the waiter who sent it: its fixed words are those of
    // the labels (Ukrainian), whatever language the sending phone shows.
    slave.ParamByName("IDLang").SetAsInteger(kTicketLang);
    slave.ParamByName("IDKey").SetAsInteger(bill);
    slave.ParamByName("IDDepot").SetValue(master.FieldByName("iddepot").Value());
    if (!ReopenDataSets({&slave}, false))
      throw db::DbError(slave.Name + ": the rows of a printer route cannot be opened");
    std::vector<int> rows;
    for (slave.First(); !slave.Eof(); slave.Next())
      rows.push_back(slave.FieldByName("IDKEY").AsInteger());
    slave.First();
    const std::string printer = master.FieldByName("printername").AsString();
    if (rows.empty()) {
      WriteLog("No data for printing  " + master.FieldByName("iddepot").AsString() + " Printer " +
               printer);
    } else if (templ) {
      bool ok = false;
      try {
        ok = PrintReportFile(templ, printer);
      } catch (...) {
        // The tickets printed before stay told; this route's rows and those of the routes
        // after it wait for the next print.
        failedRows.insert(rows.begin(), rows.end());
        try {
          if (!printedRows.empty()) markAndCommit(false);
        } catch (const std::exception& e) {
          WriteLog(e.what());
        }
        throw;
      }
      (ok ? printedRows : failedRows).insert(rows.begin(), rows.end());
      if (!ok) printed = false;
    }
    master.Next();
  }
  if (!printedRows.empty() && TicketsPrinted) TicketsPrinted();
  if (templ) markAndCommit(true);
  return printed;
}

// ---- TUniMainModule

void TUniMainModule::PrintReport(int aIndex, int AValue) {
  try {
    Printing->PrintReport(aIndex, AValue);
  } catch (const db::DbError& e) {
    // Other sessions held the header through every try of the pre-bill's mark.
    if (!e.IsLockConflict()) throw;
    WriteLog(e.what());
    session_.ShowMessage(LangText("prebillnotmarked"), [](int) {});
  }
}

bool TUniMainModule::ServiceBillPrn(int AIdx, int aIDKey) {
  try {
    return Printing->ServiceBillPrn(AIdx, aIDKey);
  } catch (const db::DbError& e) {
    // Another session kept the rows through every try: nothing printed, nothing marked.
    if (!e.IsLockConflict()) throw;
    WriteLog(e.what());
    session_.ShowMessage(LangText("ticketsbusy"), [](int) {});
    return false;
  }
}

void TUniMainModule::CreatePrinting() {
  Printing = std::make_unique<TSessionPrinting>(
      TPrintingLinks{webdatabase, TrRead, TrWrite, Company, Doctitle, xf_prn_master,
                     xf_prn_slave, xf_depot_printers, DSxf_depot_printers, frxOptions,
                     fr_xf_prn_master, POSSetting, PaperWidth, POSTerminalColor1, POSTerminalColor2,
                     [this](int id, bool unlock) { LockRecord(id, unlock); }});
}
