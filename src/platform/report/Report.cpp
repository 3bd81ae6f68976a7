/*
 * Implements Report on top of a Job that exists only for one preparation. The setters fill a
 * ReportState, and PrepareReport then has a Job compile every expression in the loaded template,
 * run the template's queries in declaration order and lay the bands out onto a new Canvas. Job is
 * also the ExpressionScope: during evaluation it resolves fields through datasets, variables
 * through the host handler and then the template, and calls through the user function handler. Any
 * exception in preparation becomes PrepareError. The resulting page feeds PageWidth, PageHeight,
 * ExportPdf and Print.
 */
#include "platform/report/Report.h"

#include <glib.h>

#include <algorithm>
#include <filesystem>

#include "platform/report/Barcode.h"
#include "platform/report/Canvas.h"
#include "platform/report/Expression.h"
#include "platform/rtl/Text.h"

namespace report {

using rtl::Variant;

namespace {

// A function declared through AddFunction; Check rejects a call whose argument count differs from
// paramCount.
struct Function {
  std::string name;
  int paramCount;
};

struct NamedDataset {
  std::string name;
  ReportDataset* dataset;
};

// The value goes through rtl::SanitizeUtf8 before glib escapes it, so data from a field is always
// shown as text and never read as markup. glib allocates the escaped copy, which is why it is
// copied and freed.
std::string EscapeMarkup(const std::string& value) {
  const std::string text = rtl::SanitizeUtf8(value);
  char* e = g_markup_escape_text(text.data(), static_cast<gssize>(text.size()));
  std::string s(e);
  g_free(e);
  return s;
}

// What a report object holds between its calls.
struct ReportState {
  std::vector<Function> functions;
  GetValueHandler getValue;
  UserFunctionHandler userFunction;
  std::vector<NamedDataset> bound;
  QueryRunner* queryRunner = nullptr;

  std::optional<Template> tmpl;
  std::string name;
  std::string printer;

  std::unique_ptr<Canvas> page;
  std::string prepareError;
};

// item points into the template held in ReportState::tmpl. text serves Text and Barcode items,
// rich holds one template per text run of a Rich item, and cells holds a Row's compiled cells.
struct CompiledItem {
  const Item* item;
  TextTemplate text;
  std::vector<TextTemplate> rich;
  std::vector<CompiledItem> cells;
};

struct CompiledBand {
  const Band* band;
  std::optional<Expression> visible;
  std::vector<CompiledItem> items;
};

// One preparation: the compiled template, the query results it owns and the page it lays out.
class Job : public ExpressionScope {
 public:
  // Holds references only, so the template and the state must outlive the job; Impl::Prepare keeps
  // the job on its stack.
  Job(ReportState& r, const Template& t) : r_(r), t_(t) {}

  // Parses everything before any data is read, so a bad name fails the preparation before any
  // query runs. queryParams_[i] and queries_[i] line up with t_.queries[i].
  void Compile() {
    for (const auto& v : t_.variables) {
      variables_.push_back({&v, Expression::Parse(v.value), false});
      Check(variables_.back().expr);
    }
    for (const auto& q : t_.queries) {
      // queries_ holds only the queries already compiled, so this finds the second of two queries
      // whose names match under rtl::SameText.
      for (const auto& [other, ds] : queries_)
        if (rtl::SameText(other, q.name))
          throw ExpressionError("query " + q.name + " is declared twice");
      for (const auto& b : r_.bound)
        if (rtl::SameText(b.name, q.name))
          throw ExpressionError("query " + q.name + " has the name of a bound dataset");
      std::vector<Expression> params;
      for (const auto& p : q.params) {
        params.push_back(Expression::Parse(p.second));
        Check(params.back());
      }
      queryParams_.push_back(std::move(params));
      // The dataset stays null until RunQueries fills it; Use refuses a query whose slot is still
      // null.
      queries_.emplace_back(q.name, nullptr);
    }
    for (const auto& b : t_.bands) {
      CompiledBand cb{&b, std::nullopt, {}};
      if (!b.dataset.empty() && !Known(b.dataset))
        throw ExpressionError("unknown dataset " + b.dataset);
      if (!b.visible.empty()) {
        cb.visible = Expression::Parse(b.visible);
        Check(*cb.visible);
      }
      for (const auto& item : b.items) cb.items.push_back(CompileItem(item));
      bands_.push_back(std::move(cb));
    }
  }

  // Runs queries in declaration order, with this job as the scope. A parameter may therefore read
  // a variable or the current row of an earlier query, but reading a later query throws "used
  // before it has run". The runner is checked per query, so a template without queries needs none.
  void RunQueries() {
    for (size_t i = 0; i < t_.queries.size(); ++i) {
      const Query& q = t_.queries[i];
      if (!r_.queryRunner)
        throw ExpressionError("query " + q.name + ": no connection to run it on");
      std::vector<QueryParam> params;
      for (size_t k = 0; k < q.params.size(); ++k)
        params.push_back({q.params[k].first, queryParams_[i][k].Evaluate(*this)});
      std::unique_ptr<ReportDataset> ds = r_.queryRunner->RunQuery(q.sql, params);
      if (!ds) throw ExpressionError("query " + q.name + " gave no result");
      if (!ds->Active()) ds->Open();
      queries_[i].second = std::move(ds);
    }
  }

  // canvas_ is set only while bands are drawn. Bands are drawn in template order: a band without a
  // dataset once, and a data band once per row from First until Eof. Later bands that read the
  // same dataset find its cursor past the last row.
  std::unique_ptr<Canvas> Layout() {
    auto page = std::make_unique<Canvas>(t_.width, t_.left, t_.right, t_.top);
    canvas_ = page.get();
    for (const auto& b : bands_) {
      if (b.band->dataset.empty()) {
        DrawBand(b);
        continue;
      }
      ReportDataset& ds = Use(b.band->dataset);
      for (ds.First(); !ds.Eof(); ds.Next()) DrawBand(b);
    }
    canvas_ = nullptr;
    return page;
  }

  // Use opens a closed bound dataset on first read; a field the dataset lacks is an error, not an
  // empty value.
  Variant Field(std::string_view dataset, std::string_view field) override {
    std::optional<Variant> v = Use(dataset).FieldValue(field);
    if (!v)
      throw ExpressionError("dataset " + std::string(dataset) + " has no field \"" +
                            std::string(field) + "\"");
    return *std::move(v);
  }

  // A value from the host handler wins. Otherwise the template variable is evaluated afresh on
  // every read. busy catches cycles: with a = b and b = a, reading a marks it busy, b reads a
  // again and throws. The catch clears busy so that a failed evaluation does not leave the
  // variable marked.
  Variant Variable(std::string_view name) override {
    if (r_.getValue)
      if (std::optional<Variant> v = r_.getValue(name)) return *std::move(v);
    for (auto& v : variables_) {
      if (!rtl::SameText(v.decl->name, name)) continue;
      if (v.busy) throw ExpressionError("variable " + v.decl->name + " refers to itself");
      v.busy = true;
      Variant value;
      try {
        value = v.expr.Evaluate(*this);
      } catch (...) {
        v.busy = false;
        throw;
      }
      v.busy = false;
      return value;
    }
    throw ExpressionError("unknown variable " + std::string(name));
  }

  // Compile already refused undeclared names. Without a handler, or when the handler has no
  // answer, the call yields an empty Variant. The handler gets the name as declared, not as the
  // template spells it.
  Variant Call(std::string_view name, const std::vector<Variant>& args) override {
    const Function* f = FindFunction(name);
    if (!f || !r_.userFunction) return Variant();
    std::optional<Variant> v = r_.userFunction(f->name, args);
    return v ? *std::move(v) : Variant();
  }

 private:
  struct CompiledVariable {
    const report::Variable* decl;
    Expression expr;
    bool busy;
  };

  // When a name was added twice, the first declaration is the one found.
  const Function* FindFunction(std::string_view name) const {
    for (const auto& f : r_.functions)
      if (rtl::SameText(f.name, name)) return &f;
    return nullptr;
  }

  // Query names come from the template rather than queries_, so this works in Compile before any
  // query has run.
  bool Known(std::string_view dataset) const {
    for (const auto& q : t_.queries)
      if (rtl::SameText(q.name, dataset)) return true;
    for (const auto& b : r_.bound)
      if (rtl::SameText(b.name, dataset)) return true;
    return false;
  }

  // Refuses calls of undeclared functions and reads of unknown datasets before any data
  // is read, as a script engine refuses to compile them.
  void Check(const Expression& e) const {
    e.ForEachCall([&](const std::string& name, size_t argc) {
      const Function* f = FindFunction(name);
      if (!f) throw ExpressionError("unknown function " + name);
      if (static_cast<size_t>(f->paramCount) != argc)
        throw ExpressionError("function " + f->name + " takes " + std::to_string(f->paramCount) +
                              " argument(s), not " + std::to_string(argc));
    });
    e.ForEachDataset([&](const std::string& name) {
      if (!Known(name)) throw ExpressionError("unknown dataset " + name);
    });
  }

  void Check(const TextTemplate& t) const {
    t.ForEachExpression([&](const Expression& e) { Check(e); });
  }

  // Recurses into Row cells, and the loader allows only one level of rows. A Line has no text to
  // compile.
  CompiledItem CompileItem(const Item& item) {
    CompiledItem ci{&item, {}, {}, {}};
    switch (item.kind) {
      case Item::Kind::Text:
      case Item::Kind::Barcode:
        ci.text = TextTemplate::Parse(item.text);
        Check(ci.text);
        break;
      case Item::Kind::Rich:
        for (const auto& s : item.texts) {
          ci.rich.push_back(TextTemplate::Parse(s));
          Check(ci.rich.back());
        }
        break;
      case Item::Kind::Row:
        for (const auto& c : item.cells) ci.cells.push_back(CompileItem(c));
        break;
      case Item::Kind::Line:
        break;
    }
    return ci;
  }

  // Query results are searched before bound datasets. Compile refuses a query that shares a bound
  // dataset's name, so at most one can match. A bound dataset that is opened here is left open.
  ReportDataset& Use(std::string_view name) {
    for (size_t i = 0; i < t_.queries.size(); ++i) {
      if (!rtl::SameText(t_.queries[i].name, name)) continue;
      if (!queries_[i].second)
        throw ExpressionError("query " + t_.queries[i].name + " is used before it has run");
      return *queries_[i].second;
    }
    for (const auto& b : r_.bound) {
      if (!rtl::SameText(b.name, name)) continue;
      if (!b.dataset->Active()) b.dataset->Open();
      return *b.dataset;
    }
    throw ExpressionError("unknown dataset " + std::string(name));
  }

  // A band whose visible expression is false draws nothing and takes no height. Its items stack
  // downward from the current Y, each at the left margin and full content width, and the canvas
  // then advances by their summed heights.
  void DrawBand(const CompiledBand& b) {
    if (b.visible && !IsTrue(b.visible->Evaluate(*this))) return;
    double y = canvas_->Y();
    for (const auto& item : b.items)
      y += DrawItem(item, canvas_->Left(), y, canvas_->ContentWidth());
    canvas_->Advance(y - canvas_->Y());
  }

  // Returns the height the item used, which DrawBand and Row layout add up or compare.
  double DrawItem(const CompiledItem& ci, double x, double y, double width) {
    const Item& item = *ci.item;
    switch (item.kind) {
      case Item::Kind::Text:
        return canvas_->DrawText(x, y, width, ci.text.Evaluate(*this, item.format), item.style,
                                 item.align, item.wrap);
      case Item::Kind::Rich: {
        std::string markup;
        // The loader stores one markup string before each text run, so markup[i] opens text i.
        // Texts are evaluated without a format and escaped before they join the markup.
        for (size_t i = 0; i < ci.rich.size(); ++i)
          markup += item.markup[i] + EscapeMarkup(ci.rich[i].Evaluate(*this, {}));
        return canvas_->DrawMarkup(x, y, width, markup, item.style, item.align);
      }
      case Item::Kind::Barcode: {
        const std::string data = ci.text.Evaluate(*this, item.format);
        // A bill without a number yet prints without its symbol rather than not at all.
        if (data.empty()) return 0;
        // Bar height is passed in modules: with height 10 mm and module 0.33 mm, that is about
        // 30.3 modules. The module width goes to the canvas in points.
        const BarcodeBars bars = EncodeBarcode(item.symbology, data, item.height / item.module);
        return canvas_->DrawBarcode(x, y, width, bars, item.module * kPointsPerMm, item.showText,
                                    item.style, item.align);
      }
      case Item::Kind::Line:
        return canvas_->DrawLine(x, y, width, item.dashed);
      case Item::Kind::Row:
        break;
    }
    // Row layout: cells with a width take that many mm, and cells of width 0 share the rest
    // equally. For example, 200 pt of content, 80 pt of fixed cells and two shared cells gives
    // each shared cell 60 pt.
    double fixed = 0;
    int shared = 0;
    for (const auto& c : ci.cells) {
      fixed += c.item->width * kPointsPerMm;
      shared += c.item->width > 0 ? 0 : 1;
    }
    // max keeps shared cells from getting a negative width when the fixed cells fill the row.
    const double rest = shared ? std::max(0.0, width - fixed) / shared : 0;
    double used = 0;
    for (const auto& c : ci.cells) {
      const double w = c.item->width > 0 ? c.item->width * kPointsPerMm : rest;
      // Cells sit side by side at the same y, and the row is as tall as its tallest cell.
      used = std::max(used, DrawItem(c, x, y, w));
      x += w;
    }
    return used;
  }

  ReportState& r_;
  const Template& t_;
  std::vector<CompiledVariable> variables_;
  std::vector<std::vector<Expression>> queryParams_;
  // The job owns the query results, so they are freed when Prepare returns; only the drawn page
  // outlives it.
  std::vector<std::pair<std::string, std::unique_ptr<ReportDataset>>> queries_;
  std::vector<CompiledBand> bands_;
  Canvas* canvas_ = nullptr;
};

}  // namespace

struct Report::Impl : ReportState {
  // The order is required: RunQueries reads queryParams_ filled by Compile, and Layout reads
  // results filled by RunQueries.
  void Prepare() {
    Job job(*this, *tmpl);
    job.Compile();
    job.RunQueries();
    page = job.Layout();
  }
};

Report::Report() : d_(std::make_unique<Impl>()) {}
Report::~Report() = default;

void Report::AddFunction(std::string name, int paramCount) {
  d_->functions.push_back({std::move(name), paramCount});
}
void Report::SetGetValueHandler(GetValueHandler handler) {
  d_->getValue = std::move(handler);
}
void Report::SetUserFunctionHandler(UserFunctionHandler handler) {
  d_->userFunction = std::move(handler);
}
// Binding a name again replaces its dataset and keeps the name's first spelling.
void Report::BindDataset(std::string name, ReportDataset* dataset) {
  for (auto& b : d_->bound) {
    if (rtl::SameText(b.name, name)) {
      b.dataset = dataset;
      return;
    }
  }
  d_->bound.push_back({std::move(name), dataset});
}
void Report::SetQueryRunner(QueryRunner* runner) {
  d_->queryRunner = runner;
}

// The old template and page are dropped first, so a load that throws leaves nothing loaded rather
// than the previous template.
void Report::LoadFromFile(const std::string& path) {
  d_->tmpl.reset();
  d_->page.reset();
  d_->tmpl = LoadTemplateFile(path);
  d_->name = std::filesystem::path(path).filename().string();
}

void Report::LoadFromText(std::string_view xml, std::string name) {
  d_->tmpl.reset();
  d_->page.reset();
  d_->tmpl = ParseTemplate(xml, name);
  d_->name = std::move(name);
}

const std::string& Report::Name() const {
  return d_->name;
}
void Report::SetPrinterName(std::string name) {
  d_->printer = std::move(name);
}
const std::string& Report::PrinterName() const {
  return d_->printer;
}

// Exceptions from compiling, queries, handlers or drawing are caught here and reported with the
// job's name in front. The page is dropped again so that a failure is never Prepared().
bool Report::PrepareReport() {
  d_->page.reset();
  d_->prepareError.clear();
  if (!d_->tmpl) {
    d_->prepareError = "no template is loaded";
    return false;
  }
  try {
    d_->Prepare();
    return true;
  } catch (const std::exception& e) {
    d_->page.reset();
    d_->prepareError = d_->name + ": " + e.what();
    return false;
  }
}

const std::string& Report::PrepareError() const {
  return d_->prepareError;
}
bool Report::Prepared() const {
  return d_->page != nullptr;
}

double Report::PageWidth() const {
  return d_->page ? d_->tmpl->width : 0;
}
// The canvas gives its height in points, bottom margin included, which is converted back to mm
// here.
double Report::PageHeight() const {
  return d_->page ? d_->page->PageHeight(d_->tmpl->bottom) / kPointsPerMm : 0;
}

std::string Report::ExportPdf() const {
  if (!d_->page) throw ReportError(d_->name + ": the report is not prepared");
  return d_->page->Pdf(d_->tmpl->bottom, d_->name);
}

void Report::Print() {
  Print(*CurrentPrintBackend());
}

// ExportPdf throws before the back end is reached when nothing is prepared.
void Report::Print(PrintBackend& backend) {
  PrintJob job;
  job.printer = d_->printer;
  job.title = d_->name;
  job.pdf = ExportPdf();
  job.width = PageWidth();
  job.height = PageHeight();
  backend.Submit(job);
}

}  // namespace report
