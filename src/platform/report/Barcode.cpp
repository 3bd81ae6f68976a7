/*
 * Turns a kind name and its data into the rectangles of a barcode symbol using zint. The kind is
 * looked up without regard to letter case in a fixed table that gives the zint symbology and
 * whether the symbol is linear. The data is checked, encoded to zint's vector output, and the size
 * and every rectangle are scaled from zint units to modules. Only linear kinds use the requested
 * bar height and return the human-readable text.
 */
#include "platform/report/Barcode.h"

#include <zint.h>

#include <memory>
#include <stdexcept>

#include "platform/rtl/Text.h"

namespace report {

namespace {

struct Kind {
  std::string_view name;
  int symbology;
  bool linear;
};

constexpr Kind kKinds[] = {
    {"code128", BARCODE_CODE128, true}, {"code39", BARCODE_CODE39, true},
    {"ean13", BARCODE_EANX, true},      {"ean8", BARCODE_EANX, true},
    {"upca", BARCODE_UPCA, true},       {"itf14", BARCODE_ITF14, true},
    {"qrcode", BARCODE_QRCODE, false},  {"datamatrix", BARCODE_DATAMATRIX, false},
    {"pdf417", BARCODE_PDF417, false},
};

// zint's vector output counts two units per module.
constexpr double kUnitsPerModule = 2;

}  // namespace

BarcodeBars EncodeBarcode(std::string_view kind, std::string_view data, double barHeight) {
  const Kind* k = nullptr;
  for (const auto& c : kKinds)
    if (rtl::SameText(c.name, kind)) k = &c;
  if (!k) throw std::runtime_error("unknown barcode type \"" + std::string(kind) + "\"");
  if (data.empty()) throw std::runtime_error("empty barcode data");
  // EAN-8 and EAN-13 share one symbology that picks the length from the data.
  const bool ean8 = rtl::SameText(kind, "ean8");
  // Data of up to 8 characters must be asked for as ean8 and longer data as ean13: 12 digits as
  // ean8 fail here, and so do 7 digits as ean13.
  if (k->symbology == BARCODE_EANX && (data.size() <= 8) != ean8)
    throw std::runtime_error("barcode data \"" + std::string(data) + "\" does not fit " +
                             std::string(kind));

  // The deleter frees the symbol on every path, including the throws below.
  std::unique_ptr<zint_symbol, void (*)(zint_symbol*)> sym(ZBarcode_Create(), ZBarcode_Delete);
  if (!sym) throw std::bad_alloc();
  sym->symbology = k->symbology;
  sym->show_hrt = 0;  // the text line is drawn with the page's own fonts
  sym->input_mode = UNICODE_MODE;
  if (k->linear) sym->height = static_cast<float>(barHeight);
  const int rc = ZBarcode_Encode_and_Buffer_Vector(
      sym.get(), reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()),
      0);
  // Warnings below ZINT_ERROR still produce a symbol and are accepted.
  if (rc >= ZINT_ERROR)
    throw std::runtime_error("barcode \"" + std::string(data) + "\": " + sym->errtxt);

  BarcodeBars bars;
  // A vector width of 90 units gives 45 modules.
  bars.width = sym->vector->width / kUnitsPerModule;
  bars.height = sym->vector->height / kUnitsPerModule;
  for (const zint_vector_rect* r = sym->vector->rectangles; r; r = r->next)
    bars.rects.push_back({r->x / kUnitsPerModule, r->y / kUnitsPerModule,
                          r->width / kUnitsPerModule, r->height / kUnitsPerModule});
  bars.linear = k->linear;
  if (k->linear) bars.text = reinterpret_cast<const char*>(sym->text);
  return bars;
}

}  // namespace report
