#pragma once
// The largest quantity a document row can hold.
//
// The engine keeps an exact number with decimals as a 64-bit integer and its scale: a
// NUMERIC(15,3) price of 45.50 is 45500. A product takes the sum of the scales (a price of
// scale 3 times a quantity of scale 6 is an integer of scale 9) and a SUM keeps the scale of
// what it adds; either fails with "Integer overflow" past 2^63 - 1. So a quantity q (at its
// column's scale) fits a row when, for every factor f the statements multiply it with,
// |q| * |f| <= 2^63 - 1 at their summed scale, and, for every factor summed into the document's
// totals, |q| * |f| plus the same products of the document's other rows stays within it too;
// and when q stays within the quantity column's declared precision.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/rtl/Variant.h"

// Products of two 64-bit values and their sums.
__extension__ typedef __int128 TWideInt;

// 10^n.
TWideInt WidePow10(int n);

struct TQuantityFactor {
  // The row's value (a price, a unit weight); Null counts as 0.
  rtl::Variant Value;
  // The scale of the factor's column.
  int Scale = 0;
  // Summed into a document total: the sum of |other row's factor x quantity| of the
  // document's other rows, at Scale + the quantity's scale. Not summed: ignored.
  bool Summed = false;
  TWideInt Others = 0;
};

// A value at `scale` as the engine stores it: rounded half away from zero, saturated to the
// range of 64-bit integers.
int64_t ToColumnScale(const rtl::Variant& v, int scale);

// The largest quantity a row can hold, at the quantity column's scale: at most `columnMax` (its
// declared precision at that scale) and within every product and total of `factors`; 0 when
// the other rows leave no room.
int64_t LargestQuantity(int64_t columnMax, const std::vector<TQuantityFactor>& factors);

// The bound of a NUMERIC(precision, scale) column at its scale: 10^precision - 1.
int64_t DeclaredMax(int precision);

// A scaled value as text with "." and without trailing zeros ("999999999.999999", "12.5").
std::string ScaledText(int64_t value, int scale);
