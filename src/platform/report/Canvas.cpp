/*
 * Records a report page as a list of drawing operations and renders them as one PDF page at the
 * end. The constructor converts the page width, left margin, content width and start position from
 * millimetres to points, and positions are stored in points. Text is laid out with Pango when it
 * is drawn, so each draw call can return the height it used, while bars and lines are stored as
 * plain coordinates. Pdf replays the operations in order onto a Cairo PDF surface whose height
 * comes from PageHeight and collects the bytes in a string.
 */
#include "platform/report/Canvas.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "platform/rtl/Text.h"

namespace report {

namespace {

constexpr double kLineHeight = 1.6 * kPointsPerMm;
constexpr double kLineThickness = 0.25 * kPointsPerMm;
constexpr double kBarcodeTextGap = 0.5 * kPointsPerMm;

using LayoutPtr = std::shared_ptr<PangoLayout>;

// Gives the left edge of content `used` wide in a box: with x 10, width 100 and used 40, Center
// gives 40, Right gives 70, and Left or any other value gives 10.
double AlignedX(double x, double width, double used, Align align) {
  switch (align) {
    case Align::Center:
      return x + (width - used) / 2;
    case Align::Right:
      return x + width - used;
    default:
      return x;
  }
}

// Cairo calls this for each chunk of PDF output, and the chunk is appended to the string passed as
// closure. It never reports failure.
cairo_status_t AppendToString(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// Each thread lays out with a font map of its own (Pango's font maps are not for sharing
// between threads) and frees it when the thread ends.
PangoFontMap* ThreadFontMap() {
  struct Holder {
    PangoFontMap* map = nullptr;
    ~Holder() {
      if (map) g_object_unref(map);
    }
  };
  // Created on a thread's first use and released when that thread exits.
  thread_local Holder holder;
  if (!holder.map) holder.map = pango_cairo_font_map_new();
  return holder.map;
}

}  // namespace

void InitFonts() {
  static std::once_flag once;
  std::call_once(once, [] {
    // If the lambda throws, the once_flag stays unset, so a later call tries again.
    if (!FcInit()) throw std::runtime_error("fontconfig could not be initialised");
  });
}

Canvas::Canvas(double width, double left, double right, double top)
    : width_(width * kPointsPerMm),
      left_(left * kPointsPerMm),
      contentWidth_((width - left - right) * kPointsPerMm),
      y_(top * kPointsPerMm) {
  InitFonts();
  pango_ = pango_font_map_create_context(ThreadFontMap());
  cairo_font_options_t* fo = cairo_font_options_create();
  // Metrics must not depend on a screen's hinting: the PDF is measured as it is laid out.
  cairo_font_options_set_hint_metrics(fo, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(fo, CAIRO_HINT_STYLE_NONE);
  pango_cairo_context_set_font_options(pango_, fo);
  cairo_font_options_destroy(fo);
  // At 72 dpi one font point is one PDF unit, so font sizes match the page coordinates.
  pango_cairo_context_set_resolution(pango_, 72);
}

Canvas::~Canvas() {
  // The recorded layouts are released before the context they were made from.
  ops_.clear();
  g_object_unref(pango_);
}

namespace {

LayoutPtr MakeLayout(PangoContext* ctx, double width, const TextStyle& style, Align align) {
  LayoutPtr layout(pango_layout_new(ctx), g_object_unref);
  PangoFontDescription* fd = pango_font_description_new();
  pango_font_description_set_family(fd, style.font.c_str());
  // PANGO_SCALE is Pango's fixed-point factor: a size of 9.5 points becomes 9.5 × 1024 = 9728.
  pango_font_description_set_size(fd, static_cast<int>(style.size * PANGO_SCALE));
  pango_font_description_set_weight(fd, style.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_font_description_set_style(fd, style.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  pango_layout_set_font_description(layout.get(), fd);
  pango_font_description_free(fd);
  // A width of 0 or less becomes 1 point.
  pango_layout_set_width(layout.get(), static_cast<int>(std::max(width, 1.0) * PANGO_SCALE));
  pango_layout_set_alignment(layout.get(), align == Align::Center  ? PANGO_ALIGN_CENTER
                                           : align == Align::Right ? PANGO_ALIGN_RIGHT
                                                                   : PANGO_ALIGN_LEFT);
  return layout;
}

}  // namespace

double Canvas::Place(std::shared_ptr<PangoLayout> layout, double x, double y) {
  int w = 0, h = 0;
  pango_layout_get_size(layout.get(), &w, &h);
  ops_.push_back({Op::Kind::Layout, x, y, 0, 0, std::move(layout)});
  // The recorded operation keeps the layout alive until Pdf draws it. The returned height is
  // converted from Pango units to points.
  return static_cast<double>(h) / PANGO_SCALE;
}

double Canvas::DrawText(double x, double y, double width, const std::string& text,
                        const TextStyle& style, Align align, bool wrap) {
  LayoutPtr layout = MakeLayout(pango_, width, style, align);
  // Wrapped text breaks at words, or inside a word too long for the line. Unwrapped text is cut
  // with an ellipsis at the end instead of wrapping.
  if (wrap)
    pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
  else
    pango_layout_set_ellipsize(layout.get(), PANGO_ELLIPSIZE_END);
  // Pango refuses invalid UTF-8 with a warning; a bad byte in the data prints as U+FFFD.
  const std::string clean = rtl::SanitizeUtf8(text);
  pango_layout_set_text(layout.get(), clean.data(), static_cast<int>(clean.size()));
  return Place(std::move(layout), x, y);
}

double Canvas::DrawMarkup(double x, double y, double width, const std::string& markup,
                          const TextStyle& style, Align align) {
  GError* error = nullptr;
  // The markup is parsed first only as a check, so bad markup throws with Pango's message before
  // any layout is made.
  if (!pango_parse_markup(markup.data(), static_cast<int>(markup.size()), 0, nullptr, nullptr,
                          nullptr, &error)) {
    std::string what = "rich text: ";
    what += error ? error->message : "bad markup";
    g_clear_error(&error);
    throw std::runtime_error(what);
  }
  LayoutPtr layout = MakeLayout(pango_, width, style, align);
  pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
  pango_layout_set_markup(layout.get(), markup.data(), static_cast<int>(markup.size()));
  return Place(std::move(layout), x, y);
}

double Canvas::DrawLine(double x, double y, double width, bool dashed) {
  // The line is stored at the middle of its 1.6 mm band, that is, y plus 0.8 mm.
  ops_.push_back(
      {dashed ? Op::Kind::DashedLine : Op::Kind::Line, x, y + kLineHeight / 2, width, 0, nullptr});
  return kLineHeight;
}

double Canvas::DrawBarcode(double x, double y, double width, const BarcodeBars& bars, double module,
                           bool withText, const TextStyle& style, Align align) {
  // A symbol too wide for the box is narrowed; the bars keep their height.
  const double sx = bars.width * module > width ? width / bars.width : module;
  const double sy = bars.linear ? module : sx;
  const double left = AlignedX(x, width, bars.width * sx, align);
  for (const auto& r : bars.rects)
    ops_.push_back(
        {Op::Kind::Fill, left + r.x * sx, y + r.y * sy, r.width * sx, r.height * sy, nullptr});
  double used = bars.height * sy;
  // The text goes below the bars after a 0.5 mm gap, on one line, in the same box and alignment.
  if (withText && !bars.text.empty()) {
    used += kBarcodeTextGap;
    used += DrawText(x, y + used, width, bars.text, style, align, false);
  }
  return used;
}

std::string Canvas::Pdf(double bottom, const std::string& title) const {
  std::string out;
  // The page is width_ wide and PageHeight(bottom) tall, and AppendToString fills out as Cairo
  // writes.
  cairo_surface_t* pdf =
      cairo_pdf_surface_create_for_stream(AppendToString, &out, width_, PageHeight(bottom));
  cairo_pdf_surface_set_metadata(pdf, CAIRO_PDF_METADATA_TITLE, title.c_str());
  cairo_t* cr = cairo_create(pdf);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_set_line_width(cr, kLineThickness);
  // Dashes are 1 mm long with 0.7 mm gaps. A count of 0 for a solid line clears the dash set by an
  // earlier dashed line.
  const double dash[] = {1.0 * kPointsPerMm, 0.7 * kPointsPerMm};
  for (const Op& op : ops_) {
    switch (op.kind) {
      case Op::Kind::Layout:
        cairo_move_to(cr, op.x, op.y);
        pango_cairo_show_layout(cr, op.layout.get());
        break;
      case Op::Kind::Fill:
        cairo_rectangle(cr, op.x, op.y, op.width, op.height);
        cairo_fill(cr);
        break;
      case Op::Kind::Line:
      case Op::Kind::DashedLine:
        cairo_set_dash(cr, dash, op.kind == Op::Kind::DashedLine ? 2 : 0, 0);
        cairo_move_to(cr, op.x, op.y);
        cairo_line_to(cr, op.x + op.width, op.y);
        cairo_stroke(cr);
        break;
    }
  }
  // The drawing status is read before the context is destroyed. Finishing the surface flushes the
  // remaining output, and the surface status is checked only when drawing succeeded, so the first
  // error is the one reported.
  cairo_status_t status = cairo_status(cr);
  cairo_destroy(cr);
  cairo_surface_finish(pdf);
  if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(pdf);
  cairo_surface_destroy(pdf);
  if (status != CAIRO_STATUS_SUCCESS)
    throw ReportError(std::string("PDF output failed: ") + cairo_status_to_string(status));
  return out;
}

}  // namespace report
