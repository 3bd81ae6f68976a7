#pragma once
// Test doubles and PDF readers shared by the report tests and the report benchmark.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/report/ReportData.h"
#include "platform/rtl/Text.h"
#include "platform/rtl/Variant.h"

namespace report_test {

// Rows in memory. Reading a field of a closed dataset throws, as a real one would.
class MemoryDataset : public report::ReportDataset {
 public:
  MemoryDataset(std::vector<std::string> fields, std::vector<std::vector<rtl::Variant>> rows,
                bool active = true)
      : fields_(std::move(fields)), rows_(std::move(rows)), active_(active) {}

  bool Active() const override { return active_; }
  void Open() override {
    active_ = true;
    pos_ = 0;
    ++opens;
  }
  void Close() { active_ = false; }
  void First() override { pos_ = 0; }
  void Next() override { ++pos_; }
  bool Eof() const override { return pos_ >= rows_.size(); }
  void MoveTo(size_t row) { pos_ = row; }
  size_t Position() const { return pos_; }

  std::optional<rtl::Variant> FieldValue(std::string_view name) const override {
    if (!active_) throw std::runtime_error("dataset is closed");
    for (size_t i = 0; i < fields_.size(); ++i) {
      if (!rtl::SameText(fields_[i], name)) continue;
      if (Eof()) return rtl::Variant();
      return rows_[pos_][i];
    }
    return std::nullopt;
  }

  int opens = 0;

 private:
  std::vector<std::string> fields_;
  std::vector<std::vector<rtl::Variant>> rows_;
  bool active_;
  size_t pos_ = 0;
};

// Answers every statement with the rows that `answer` gives; remembers what it was asked.
class FakeQueryRunner : public report::QueryRunner {
 public:
  using Answer = std::function<std::unique_ptr<report::ReportDataset>(
      const std::string& sql, const std::vector<report::QueryParam>& params)>;
  explicit FakeQueryRunner(Answer answer) : answer_(std::move(answer)) {}

  std::unique_ptr<report::ReportDataset> RunQuery(
      const std::string& sql, const std::vector<report::QueryParam>& params) override {
    calls.push_back({sql, params});
    return answer_(sql, params);
  }

  struct Call {
    std::string sql;
    std::vector<report::QueryParam> params;
  };
  std::vector<Call> calls;

 private:
  Answer answer_;
};

// A folder of its own under the system's temporary folder, removed at the end.
class TempFolder {
 public:
  TempFolder() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "servanto-report-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Runs a command through the shell and returns what it wrote on its standard output.
inline std::string RunCommand(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) throw std::runtime_error("cannot run " + command);
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  const int rc = pclose(p);
  if (rc != 0) throw std::runtime_error(command + " failed with " + std::to_string(rc));
  return out;
}

inline void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary);
  f << bytes;
  if (!f) throw std::runtime_error("cannot write " + path.string());
}

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// poppler's reading of a PDF file: its text (lines as laid out), its word boxes, its fonts
// and its page size.
inline std::string PdfFileText(const std::filesystem::path& pdf) {
  return RunCommand("pdftotext -layout '" + pdf.string() + "' -");
}
inline std::string PdfFileInfo(const std::filesystem::path& pdf) {
  return RunCommand("pdfinfo '" + pdf.string() + "'");
}

class PdfDocument {
 public:
  explicit PdfDocument(const std::string& bytes) { WriteFile(dir_.Path() / "page.pdf", bytes); }
  std::filesystem::path File() const { return dir_.Path() / "page.pdf"; }
  std::string Text() const { return PdfFileText(File()); }
  std::string Info() const { return PdfFileInfo(File()); }
  std::string Fonts() const { return RunCommand("pdffonts '" + File().string() + "'"); }
  // "xMin yMin xMax yMax word" per word, in points from the top left corner.
  struct Word {
    double xMin, yMin, xMax, yMax;
    std::string text;
  };
  std::vector<Word> Words() const;
  // What zbarimg reads off the page rendered at 300 dpi ("CODE-128:123" lines).
  std::string Barcodes() const {
    RunCommand("pdftoppm -r 300 -gray -png -singlefile '" + File().string() + "' '" +
               (dir_.Path() / "page").string() + "'");
    return RunCommand("zbarimg --quiet '" + (dir_.Path() / "page.png").string() + "' || true");
  }

 private:
  TempFolder dir_;
};

inline std::vector<PdfDocument::Word> PdfDocument::Words() const {
  const std::string html = RunCommand("pdftotext -bbox '" + File().string() + "' -");
  std::vector<Word> words;
  size_t at = 0;
  while ((at = html.find("<word ", at)) != std::string::npos) {
    Word w{};
    const size_t end = html.find("</word>", at);
    const std::string tag = html.substr(at, end - at);
    const auto num = [&](const char* key) {
      const size_t k = tag.find(std::string(key) + "=\"");
      return std::stod(tag.substr(k + std::string(key).size() + 2));
    };
    w.xMin = num("xMin");
    w.yMin = num("yMin");
    w.xMax = num("xMax");
    w.yMax = num("yMax");
    w.text = tag.substr(tag.find('>') + 1);
    words.push_back(w);
    at = end;
  }
  return words;
}

// Width and height of the first page in mm, from pdfinfo's "Page size: W x H pts".
struct PageSize {
  double width, height;
};
inline PageSize PdfPageSize(const std::string& info) {
  const size_t k = info.find("Page size:");
  if (k == std::string::npos) throw std::runtime_error("no page size in pdfinfo output");
  double w = 0, h = 0;
  std::sscanf(info.c_str() + k, "Page size: %lf x %lf", &w, &h);
  return {w * 25.4 / 72, h * 25.4 / 72};
}

}  // namespace report_test
