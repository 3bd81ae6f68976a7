/*
 * Fixed-point arithmetic for quantity columns stored as integers at a given scale. ToColumnScale
 * brings a variant to a column's scale, rounding half away from zero and saturating at plus or
 * minus the int64 maximum. LargestQuantity uses such factors to find the largest quantity whose
 * products, added to the other summed amounts, stay in that range. DeclaredMax gives a column's
 * limit from its precision, and ScaledText prints a scaled integer as decimal text.
 */
#include "common/UQuantityBound.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace {

// The clamp is symmetric, so no result reaches the lowest int64 and ScaledText can always negate.
constexpr TWideInt kMax = std::numeric_limits<int64_t>::max();

TWideInt Abs(TWideInt v) {
  return v < 0 ? -v : v;
}

}  // namespace

TWideInt WidePow10(int n) {
  TWideInt p = 1;
  for (int i = 0; i < n; ++i) p *= 10;
  return p;
}

int64_t ToColumnScale(const rtl::Variant& v, int scale) {
  if (v.IsNull()) return 0;
  const rtl::Scaled s = v.AsScaled();
  TWideInt value = s.value;
  if (s.scale < scale) {
    // At most 18 digits of scale difference matter: anything more saturates below.
    value *= WidePow10(std::min(scale - s.scale, 20));
  } else if (s.scale > scale) {
    const TWideInt d = WidePow10(s.scale - scale);
    const TWideInt q = value / d, r = value % d;
    // Rounds half away from zero. For 125 at scale 2 taken to scale 1: d is 10, q is 12, r is 5,
    // and 2*5 >= 10 gives 13. For -125 it gives -13.
    value = q + (2 * Abs(r) >= d ? (value < 0 ? -1 : 1) : 0);
  }
  return static_cast<int64_t>(std::clamp<TWideInt>(value, -kMax, kMax));
}

int64_t LargestQuantity(int64_t columnMax, const std::vector<TQuantityFactor>& factors) {
  TWideInt bound = columnMax;
  for (const TQuantityFactor& f : factors) {
    const TWideInt factor = Abs(ToColumnScale(f.Value, f.Scale));
    if (factor == 0) continue;
    const TWideInt room = kMax - (f.Summed ? f.Others : 0);
    // A negative room allows no quantity at all. For example, a columnMax of 1000 against an
    // unsummed factor of 3 leaves the bound at 1000.
    bound = std::min(bound, room < 0 ? 0 : room / factor);
  }
  return static_cast<int64_t>(bound);
}

int64_t DeclaredMax(int precision) {
  // Precision 5 gives 99999. Any precision above 18 is capped at 18 nines, which still fits in
  // int64.
  return static_cast<int64_t>(WidePow10(std::min(precision, 18)) - 1);
}

std::string ScaledText(int64_t value, int scale) {
  // Values here come from ToColumnScale and LargestQuantity, never the lowest int64.
  std::string digits = std::to_string(value < 0 ? -value : value);
  if (scale > 0) {
    if (static_cast<int>(digits.size()) <= scale)
      digits.insert(0, std::string(scale + 1 - digits.size(), '0'));
    // ScaledText(1500, 3) puts the point before "500" and trims it to "1.5". ScaledText(5, 3) pads
    // to "0005" first and gives "0.005".
    digits.insert(digits.size() - scale, ".");
    while (digits.back() == '0') digits.pop_back();
    if (digits.back() == '.') digits.pop_back();
  }
  return (value < 0 ? "-" : "") + digits;
}
