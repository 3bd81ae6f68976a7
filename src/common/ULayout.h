#pragma once
// Layout arithmetic the screens share.
#include <string_view>

#include "platform/rtl/Decimal.h"

// A column's share of its list's width, e.g. ColumnWidth(390, "0.99"): the exact product
// rounded to whole pixels, ties to even (247.5 gives 248, 246.5 gives 246).
inline int ColumnWidth(int width, std::string_view fraction) {
  return static_cast<int>(
      (rtl::Decimal::FromInt(width) * rtl::Decimal::Parse(fraction)).Round());
}

// Height of a strip of buttons side by side: 50-px buttons, the smallest a waiter hits
// surely on a phone, inside the 4-px margins the theme gives every button.
constexpr int kButtonStripHeight = 58;

// The form class that makes every target of a form 50 px high (title buttons, tabs, inputs,
// buttons): the waiter's screens are tapped on a phone, often with one thumb.
constexpr char kThumbForm[] = "thumb";
