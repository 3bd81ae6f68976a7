#pragma once
// Barcode symbols encoded with zint, as filled rectangles to draw.
#include <string>
#include <string_view>
#include <vector>

namespace report {

struct BarcodeBars {
  struct Rect {
    double x, y, width, height;  // in modules
  };
  double width = 0, height = 0;  // in modules, quiet zones included
  std::vector<Rect> rects;
  bool linear = true;
  std::string text;  // the human-readable line of a linear symbol (check digits included)
};

// Kinds: code128, code39, ean13, ean8, upca, itf14, qrcode, datamatrix, pdf417 (letter case
// ignored). `barHeight` is the bar height in modules (ignored by square symbols).
// Raises std::runtime_error on an unknown kind or on data the kind cannot hold.
BarcodeBars EncodeBarcode(std::string_view kind, std::string_view data, double barHeight);

}  // namespace report
