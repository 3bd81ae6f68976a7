#pragma once
// Number display patterns: "0" always prints a digit, "#" only a significant one, "." places
// the decimal separator, "," anywhere before it turns thousands grouping on; quoted text and
// other characters are copied. The value is first rounded to the pattern's decimals, halves
// away from zero. Up to three sections split by ";" serve positive, negative and zero values;
// a value that rounds to zero shows no sign. An empty pattern gives the general text.
#include <string>
#include <string_view>

#include "platform/rtl/Decimal.h"
#include "platform/rtl/FormatSettings.h"

namespace rtl {

std::string FormatFloat(std::string_view pattern, Scaled value,
                        const FormatSettings& fs = DefaultFormatSettings());
std::string FormatFloat(std::string_view pattern, Decimal value,
                        const FormatSettings& fs = DefaultFormatSettings());
std::string FormatFloat(std::string_view pattern, double value,
                        const FormatSettings& fs = DefaultFormatSettings());

// Shortest decimal text of a double with up to 15 significant digits, as the platform's
// FloatToStr ("125.5", "0.5", "100", "1E20").
std::string FloatToStr(double value, const FormatSettings& fs = DefaultFormatSettings());
// Exact text of a scaled number with trailing fractional zeros dropped ("1.25", "100").
std::string ScaledToStr(Scaled value, const FormatSettings& fs = DefaultFormatSettings());

}  // namespace rtl
