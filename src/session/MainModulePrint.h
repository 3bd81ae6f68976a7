#pragma once
// Report printing of a session: the guest pre-bill and final bill, the kitchen and bar
// tickets routed by menu group, and what templates may ask of the session (two report
// datasets, two variables, 17 functions, queries on the working connection).
//
// The printing works only with the session's components that it is given, so a job never
// reads another session's data or connection.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/DataSet.h"
#include "platform/db/DataSource.h"
#include "platform/db/Database.h"
#include "platform/db/Transaction.h"
#include "platform/report/Report.h"
#include "platform/report/ReportData.h"
#include "platform/rtl/Variant.h"

struct TPOSSetting;

// PrintReport kinds.
constexpr int PrintPreBill = 1;
constexpr int PrintFinalBill = 2;

// ServiceBillPrn modes; any other value prints nothing.
constexpr int ServiceOrder = 0;
constexpr int ServiceCancelRow = 1;
constexpr int ServiceCancelBill = 3;

// A session dataset as templates see it, under the name `UserName`. The data source is
// never closed by a job: a dataset the engine opened stays open.
class TfrxDBDataset : public report::ReportDataset {
 public:
  std::string UserName;
  void SetDataSet(db::DataSet* ds) { ds_ = ds; }
  db::DataSet* DataSet() const { return ds_; }

  bool Active() const override;
  void Open() override;
  void First() override;
  void Next() override;
  bool Eof() const override;
  std::optional<rtl::Variant> FieldValue(std::string_view name) const override;

 private:
  db::DataSet& Data() const;
  db::DataSet* ds_ = nullptr;
};

// The session's components and fields the printing works with. The settings record is
// read through its owner, since the session may replace it.
struct TPrintingLinks {
  db::TpFIBDatabase& webdatabase;
  db::TpFIBTransaction& TrRead;
  db::TpFIBTransaction& TrWrite;
  db::TpFIBDataSet& Company;
  // The open bill; its rows are read from the database, never from the session's list.
  db::TpFIBDataSet& Doctitle;
  // Set up by the printing: the routes, the rows of one route, the route list kept for
  // maintenance and the two report datasets.
  db::TpFIBDataSet& xf_prn_master;
  db::TpFIBDataSet& xf_prn_slave;
  db::TpFIBDataSet& xf_depot_printers;
  db::DataSource& DSxf_depot_printers;
  TfrxDBDataset& frxOptions;
  TfrxDBDataset& fr_xf_prn_master;
  const std::unique_ptr<TPOSSetting>& POSSetting;
  const int& PaperWidth;
  const std::string& POSTerminalColor1;
  const std::string& POSTerminalColor2;
  // The bill claim: (bill id or -1 for the bill of Doctitle, release).
  std::function<void(int, bool)> LockRecord;
};

class TSessionPrinting {
 public:
  // Sets up the datasets of the links.
  explicit TSessionPrinting(TPrintingLinks links);
  TSessionPrinting(const TSessionPrinting&) = delete;
  TSessionPrinting& operator=(const TSessionPrinting&) = delete;

  // The folder of the templates for the configured paper width, with its trailing "/";
  // empty for an unknown width (templates are then looked for in the working folder).
  std::string ReportsFolder() const;
  // Prints one template of the report folder on the printer; true when the job was printed.
  // A missing file and a failed preparation are only logged (false); loading and printing
  // errors reach the caller.
  bool PrintReportFile(const std::string& FileName, const std::string& PrinterName);
  // PrintPreBill or PrintFinalBill of the bill open in Doctitle; other kinds do nothing.
  void PrintReport(int aIndex, int AValue);
  // Order or cancellation tickets of the open bill on the printers routed for their groups:
  // the bill's rows of the mode as the database holds them, claimed against every other print,
  // and marked (sent, or the kitchen told of the cancellation) exactly when their tickets
  // printed. True when every ticket with rows was printed (no rows, no routes: nothing failed).
  // A claim that other transactions' locks kept out through every try raises their lock
  // conflict, with nothing printed or marked.
  bool ServiceBillPrn(int AIdx, int aIDKey);

  // Called when a call's tickets have printed, before their rows are marked: tests hold a print
  // there while another session works on the same bill.
  std::function<void()> TicketsPrinted;

  // What templates ask while a job is prepared.
  std::optional<rtl::Variant> ReportGetValue(std::string_view VarName) const;
  std::optional<rtl::Variant> ReportUserFunction(std::string_view MethodName,
                                                 const std::vector<rtl::Variant>& Params) const;
  // A report object with the script functions declared; the caller owns it.
  static std::unique_ptr<report::Report> CreateReport();

 private:
  db::DataSet* FindDataSet(std::string_view name) const;
  const TPOSSetting& Setting() const;
  // Runs a claim again while another transaction holds one of its rows.
  template <class F>
  void ClaimRetrying(F&& unit);

  TPrintingLinks l_;
  // The transaction of a ticket print: its claim, its reads and its marks.
  db::Transaction PrintTr_;
  // The transaction of the templates' queries.
  db::Transaction* queryTr_;
};
