#pragma once
// Where prepared pages go: a printer's CUPS queue by name, or a spool folder of PDF files
// for tests and machines without printers. The back end is chosen once at start-up.
#include <memory>
#include <string>

namespace report {

struct PrintJob {
  std::string printer;
  std::string title;
  std::string pdf;    // one page
  double width = 0;   // mm of the page
  double height = 0;  // mm of the page
};

class PrintBackend {
 public:
  virtual ~PrintBackend() = default;
  // Hands one job over, one copy, without any dialog; raises ReportError when it fails.
  virtual void Submit(const PrintJob& job) = 0;
};

// Submits the PDF to the CUPS queue of the printer's name on the server that libcups is
// set up for (CUPS_SERVER, client.conf), with copies 1 and the page's size as the media.
// The queue and its driver turn the PDF into what the device needs.
class CupsBackend : public PrintBackend {
 public:
  void Submit(const PrintJob& job) override;
};

// Writes each job as "<printer>-<number>.pdf" into a folder (created when missing). The
// number makes the name unique and grows with each job; characters that cannot stand in a
// file name become "_".
class SpoolBackend : public PrintBackend {
 public:
  explicit SpoolBackend(std::string folder);
  void Submit(const PrintJob& job) override;
  const std::string& Folder() const { return folder_; }

 private:
  std::string folder_;
};

// The option and variable that choose the spool back end.
inline constexpr const char* kSpoolOption = "--print-spool";
inline constexpr const char* kSpoolVariable = "SERVANTO_PRINT_SPOOL";

// The spool folder of "--print-spool=DIR" or "--print-spool DIR" on the command line or,
// failing that, of the environment variable SERVANTO_PRINT_SPOOL; empty when neither.
std::string SpoolFolderFromCommandLine(int argc, const char* const argv[]);

// Start-up: the spool back end for that folder, or CUPS.
void ChoosePrintBackend(int argc, const char* const argv[]);
void SetPrintBackend(std::shared_ptr<PrintBackend> backend);
// The chosen back end; CUPS when none was chosen.
std::shared_ptr<PrintBackend> CurrentPrintBackend();

}  // namespace report
