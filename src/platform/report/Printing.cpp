/*
 * Hands a finished PDF page to a printer through one of two backends. CupsBackend submits it to
 * the CUPS server as a job with a custom media size, and SpoolBackend writes it as a numbered file
 * in a folder. A process-wide slot guarded by a mutex holds the backend in use. ChoosePrintBackend
 * fills that slot from a command-line option or an environment variable, and CurrentPrintBackend
 * falls back to CUPS when nothing has been set.
 */
#include "platform/report/Printing.h"

#include <cups/cups.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string_view>

#include "platform/report/Template.h"

namespace report {

namespace {

// One decimal is kept and a trailing ".0" is dropped: 80.0 gives "80" and 57.5 gives "57.5". If
// to_chars fails, the result is empty.
std::string Millimetres(double v) {
  char buf[32];
  auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 1);
  std::string s(buf, ec == std::errc() ? p : buf);
  if (s.size() > 2 && s.compare(s.size() - 2, 2, ".0") == 0) s.resize(s.size() - 2);
  return s;
}

[[noreturn]] void CupsFail(const PrintJob& job, const char* step) {
  throw ReportError("Printer " + job.printer + ": " + step + ": " + cupsLastErrorString());
}

struct HttpCloser {
  void operator()(http_t* h) const { httpClose(h); }
};

}  // namespace

void CupsBackend::Submit(const PrintJob& job) {
  if (job.printer.empty()) throw ReportError("No printer name");
  // A connection of the job's own: libcups keeps its state per thread, and a connection
  // cached across jobs would outlive a restart of the print server.
  std::unique_ptr<http_t, HttpCloser> http(httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC,
                                                        cupsEncryption(), 1, 30000, nullptr));
  if (!http) CupsFail(job, "cannot reach the print server");

  cups_option_t* options = nullptr;
  int count = cupsAddOption("copies", "1", 0, &options);
  // A job 80 wide and 142.3 high gets the media "Custom.80x142.3mm".
  const std::string media =
      "Custom." + Millimetres(job.width) + "x" + Millimetres(job.height) + "mm";
  count = cupsAddOption("media", media.c_str(), count, &options);
  const int id = cupsCreateJob(http.get(), job.printer.c_str(), job.title.c_str(), count, options);
  cupsFreeOptions(count, options);
  // cupsCreateJob returns 0 when the server refuses the job.
  if (id == 0) CupsFail(job, "job refused");

  const char* name = job.printer.c_str();
  if (cupsStartDocument(http.get(), name, id, job.title.c_str(), CUPS_FORMAT_PDF, 1) !=
          HTTP_STATUS_CONTINUE ||
      cupsWriteRequestData(http.get(), job.pdf.data(), job.pdf.size()) != HTTP_STATUS_CONTINUE) {
    // The error text is saved before the cleanup calls, because those calls can replace the last
    // error. The job is then cancelled so that half a document is not printed.
    std::string why = cupsLastErrorString();
    cupsFinishDocument(http.get(), name);
    cupsCancelJob2(http.get(), name, id, 0);
    throw ReportError("Printer " + job.printer + ": sending the job failed: " + why);
  }
  if (cupsFinishDocument(http.get(), name) != IPP_STATUS_OK) CupsFail(job, "job not accepted");
}

SpoolBackend::SpoolBackend(std::string folder) : folder_(std::move(folder)) {}

void SpoolBackend::Submit(const PrintJob& job) {
  if (job.printer.empty()) throw ReportError("No printer name");
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::create_directories(folder_, ec);
  if (ec) throw ReportError("Spool folder " + folder_ + ": " + ec.message());

  std::string base;
  // Control characters, slashes and backslashes become '_', so the printer name cannot add path
  // components. "Kitchen/1" becomes "Kitchen_1".
  for (unsigned char c : job.printer) base += (c < 32 || c == '/' || c == '\\') ? '_' : char(c);
  // base has the same length as the non-empty printer name, so base[0] exists. Replacing a leading
  // dot keeps the file visible and prevents "..".
  if (base[0] == '.') base[0] = '_';

  // Written under a hidden name first, then linked to its final name: a reader never sees
  // half a file, and link() never replaces a file that is already there.
  std::string tmp = (fs::path(folder_) / ".spool-XXXXXX").string();
  const int fd = mkstemp(tmp.data());
  if (fd < 0) throw ReportError("Spool folder " + folder_ + ": " + std::strerror(errno));
  size_t done = 0;
  while (done < job.pdf.size()) {
    const ssize_t n = write(fd, job.pdf.data() + done, job.pdf.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int err = errno;
      close(fd);
      unlink(tmp.c_str());
      throw ReportError("Spool folder " + folder_ + ": " + std::strerror(err));
    }
    done += static_cast<size_t>(n);
  }
  if (close(fd) != 0) {
    const int err = errno;
    unlink(tmp.c_str());
    throw ReportError("Spool folder " + folder_ + ": " + std::strerror(err));
  }
  // The counter is shared by all SpoolBackend objects and threads, and it starts again at 1 with
  // each process. A number already taken in the folder gives EEXIST, and the loop tries the next
  // one, e.g. "Kitchen_1-000002.pdf".
  static std::atomic<unsigned> next{1};
  for (;;) {
    char number[16];
    std::snprintf(number, sizeof number, "%06u", next.fetch_add(1));
    const std::string target = (fs::path(folder_) / (base + "-" + number + ".pdf")).string();
    if (link(tmp.c_str(), target.c_str()) == 0) break;
    if (errno != EEXIST) {
      const int err = errno;
      unlink(tmp.c_str());
      throw ReportError("Spool folder " + folder_ + ": " + std::strerror(err));
    }
  }
  // After the link, the data remains under the final name, so removing the hidden name loses
  // nothing.
  unlink(tmp.c_str());
}

// Both "option value" and "option=value" forms are accepted, and the first match wins. The command
// line takes precedence over the environment, and an empty result means no spool folder. An option
// given as the last argument without a value is ignored.
std::string SpoolFolderFromCommandLine(int argc, const char* const argv[]) {
  const std::string_view option = kSpoolOption;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == option && i + 1 < argc) return argv[i + 1];
    if (a.size() > option.size() && a.substr(0, option.size()) == option && a[option.size()] == '=')
      return std::string(a.substr(option.size() + 1));
  }
  const char* env = std::getenv(kSpoolVariable);
  return env ? env : "";
}

namespace {

std::mutex backendMutex;
std::shared_ptr<PrintBackend>& BackendSlot() {
  static std::shared_ptr<PrintBackend> backend;
  return backend;
}

}  // namespace

void SetPrintBackend(std::shared_ptr<PrintBackend> backend) {
  std::lock_guard lock(backendMutex);
  BackendSlot() = std::move(backend);
}

std::shared_ptr<PrintBackend> CurrentPrintBackend() {
  std::lock_guard lock(backendMutex);
  // The CUPS default is created under the lock, so concurrent first callers all get the same
  // instance. The returned copy keeps the backend alive for its caller even if another thread
  // replaces the slot.
  if (!BackendSlot()) BackendSlot() = std::make_shared<CupsBackend>();
  return BackendSlot();
}

void ChoosePrintBackend(int argc, const char* const argv[]) {
  const std::string folder = SpoolFolderFromCommandLine(argc, argv);
  // An empty folder, whether the option or variable is missing or set to an empty value, selects
  // CUPS.
  if (folder.empty())
    SetPrintBackend(std::make_shared<CupsBackend>());
  else
    SetPrintBackend(std::make_shared<SpoolBackend>(folder));
}

}  // namespace report
