#pragma once
// One continuous receipt page laid out top to bottom with Pango and Cairo. Laying out keeps
// what is to be drawn (text layouts, rules, bars) until the page height is known; the page
// is then drawn into a PDF page of exactly that height.
#include <memory>
#include <string>
#include <vector>

#include "platform/report/Barcode.h"
#include "platform/report/Template.h"

typedef struct _PangoContext PangoContext;
typedef struct _PangoLayout PangoLayout;

namespace report {

// Loads the fontconfig configuration and font cache. The host calls it once at start-up;
// jobs call it too, so that a job never pays for it twice.
void InitFonts();

constexpr double kPointsPerMm = 72.0 / 25.4;

class Canvas {
 public:
  // All sizes in mm.
  Canvas(double width, double left, double right, double top);
  ~Canvas();
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  // Positions and sizes below are in points from the page's top left corner.
  double Left() const { return left_; }
  double ContentWidth() const { return contentWidth_; }
  double Y() const { return y_; }
  void Advance(double height) { y_ += height; }

  // Each draws into the box that starts at (x, y) and is `width` wide, and returns the
  // height it used. Text wraps at word boundaries (inside a word when the word alone is
  // too long); without `wrap` it stays on one line and is cut with an ellipsis.
  double DrawText(double x, double y, double width, const std::string& text, const TextStyle& style,
                  Align align, bool wrap);
  // Pango markup; raises std::runtime_error when the markup is not valid.
  double DrawMarkup(double x, double y, double width, const std::string& markup,
                    const TextStyle& style, Align align);
  double DrawLine(double x, double y, double width, bool dashed);
  // `module` is the width of one module in points; shrunk when the symbol is wider than
  // the box. The text line of a linear symbol goes below the bars when `withText`.
  double DrawBarcode(double x, double y, double width, const BarcodeBars& bars, double module,
                     bool withText, const TextStyle& style, Align align);

  // The page as a one-page PDF document: the content height plus `bottom` mm. Raises
  // ReportError when Cairo fails.
  std::string Pdf(double bottom, const std::string& title) const;
  double PageHeight(double bottom) const { return y_ + bottom * kPointsPerMm; }
  double PageWidth() const { return width_; }

 private:
  double width_, left_, contentWidth_;
  double y_;
  PangoContext* pango_ = nullptr;

  // A rectangle to fill, a rule from (x, y) `width` long, or a text layout placed at (x, y).
  struct Op {
    enum class Kind { Layout, Fill, Line, DashedLine } kind;
    double x, y, width, height;
    std::shared_ptr<PangoLayout> layout;
  };
  std::vector<Op> ops_;

  double Place(std::shared_ptr<PangoLayout> layout, double x, double y);
};

}  // namespace report
