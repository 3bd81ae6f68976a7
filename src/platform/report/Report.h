#pragma once
// A report job: a template loaded from its file, prepared against the host's datasets,
// variables and functions into one continuous receipt page, and printed by printer name.
//
// A Report object belongs to one job on one thread: created, loaded, prepared, printed and
// freed by its caller. Objects share nothing, so jobs of different sessions run in parallel;
// datasets, handlers and the query runner are the ones bound to this object only.
//
// Failures: loading and printing raise ReportError; a preparation that fails (a bad
// expression, an unknown name, a failing query or handler, bad barcode data or markup)
// returns false with the reason in PrepareError(), and nothing is printed.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/report/Printing.h"
#include "platform/report/ReportData.h"
#include "platform/report/Template.h"
#include "platform/rtl/Variant.h"

namespace report {

// Asked for every report variable a template reads (names as the template writes them); a
// value overrides the template's own variable of that name, nothing leaves it to the
// template.
using GetValueHandler = std::function<std::optional<rtl::Variant>(std::string_view name)>;

// Answers a call of a declared function (the name as declared, the arguments first to last);
// nothing means no answer: the call gives an empty value.
using UserFunctionHandler = std::function<std::optional<rtl::Variant>(
    std::string_view name, const std::vector<rtl::Variant>& args)>;

class Report {
 public:
  Report();
  ~Report();
  Report(const Report&) = delete;
  Report& operator=(const Report&) = delete;

  // Declares a function that templates may call with exactly `paramCount` arguments; names
  // compare without regard to ASCII case. IIF is built in.
  void AddFunction(std::string name, int paramCount);
  void SetGetValueHandler(GetValueHandler handler);
  void SetUserFunctionHandler(UserFunctionHandler handler);
  // Makes `dataset` (not owned) readable under `name` (ASCII case ignored). A closed one is
  // opened when the template first uses it and is left open.
  void BindDataset(std::string name, ReportDataset* dataset);
  // Runs the template's queries; a template with queries fails to prepare without one.
  void SetQueryRunner(QueryRunner* runner);

  // Read the template anew; raise ReportError on a file that cannot be read or is not a
  // template. The job is named after the file name without its folder.
  void LoadFromFile(const std::string& path);
  void LoadFromText(std::string_view xml, std::string name);
  const std::string& Name() const;

  void SetPrinterName(std::string name);
  const std::string& PrinterName() const;

  // Clears any earlier result and lays the page out.
  bool PrepareReport();
  const std::string& PrepareError() const;
  bool Prepared() const;
  // Size of the prepared page in mm.
  double PageWidth() const;
  double PageHeight() const;

  // The prepared page as a PDF document; raises ReportError when nothing is prepared.
  std::string ExportPdf() const;
  // One copy on the printer of PrinterName(), through the start-up back end or the given
  // one; raises ReportError when nothing is prepared or the back end fails.
  void Print();
  void Print(PrintBackend& backend);

 private:
  struct Impl;
  std::unique_ptr<Impl> d_;
};

}  // namespace report
