#include "platform/rtl/FormatFloat.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace rtl {

namespace {

// A decimal number as digit texts, so that any magnitude formats without overflow.
struct Digits {
  bool negative = false;
  std::string int_part;   // no leading zeros; empty for zero
  std::string frac_part;  // any length
};

void StripLeadingZeros(std::string& s) {
  size_t n = s.find_first_not_of('0');
  s.erase(0, n == std::string::npos ? s.size() : n);
}

bool AllZeros(const std::string& s) {
  return s.find_first_not_of('0') == std::string::npos;
}

Digits FromScaled(Scaled v) {
  if (v.scale < 0 || v.scale > 18)
    throw DecimalError("Scale " + std::to_string(v.scale) + " is out of range 0..18");
  Digits d;
  d.negative = v.value < 0;
  uint64_t mag = d.negative ? 0 - static_cast<uint64_t>(v.value) : static_cast<uint64_t>(v.value);
  std::string s = std::to_string(mag);
  if (s.size() <= static_cast<size_t>(v.scale)) s.insert(0, v.scale + 1 - s.size(), '0');
  d.int_part = s.substr(0, s.size() - v.scale);
  d.frac_part = s.substr(s.size() - v.scale);
  StripLeadingZeros(d.int_part);
  return d;
}

// Digits of a finite double from its shortest round-trip text ("2.675", not 2.67499999...).
Digits FromDouble(double v) {
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::string_view s(buf, res.ptr - buf);  // [-]d[.ddd]e(+|-)dd
  Digits d;
  if (s.front() == '-') {
    d.negative = true;
    s.remove_prefix(1);
  }
  size_t epos = s.find('e');
  std::string mantissa;
  for (char c : s.substr(0, epos))
    if (c != '.') mantissa.push_back(c);
  int exp = std::atoi(std::string(s.substr(epos + 1)).c_str());
  // value = m[0].m[1..] * 10^exp
  const int int_digits = exp + 1;
  if (int_digits <= 0) {
    d.frac_part = std::string(-int_digits, '0') + mantissa;
  } else if (static_cast<size_t>(int_digits) >= mantissa.size()) {
    d.int_part = mantissa + std::string(int_digits - mantissa.size(), '0');
  } else {
    d.int_part = mantissa.substr(0, int_digits);
    d.frac_part = mantissa.substr(int_digits);
  }
  StripLeadingZeros(d.int_part);
  return d;
}

// Rounds to `decimals` fractional digits, halves away from zero; the result has exactly
// `decimals` fractional digits.
Digits RoundAway(Digits d, size_t decimals) {
  if (d.frac_part.size() <= decimals) {
    d.frac_part.append(decimals - d.frac_part.size(), '0');
    return d;
  }
  const bool up = d.frac_part[decimals] >= '5';
  d.frac_part.resize(decimals);
  if (up) {
    std::string all = d.int_part + d.frac_part;
    size_t i = all.size();
    while (i > 0 && all[i - 1] == '9') all[--i] = '0';
    if (i == 0)
      all.insert(all.begin(), '1');
    else
      ++all[i - 1];
    d.int_part = all.substr(0, all.size() - decimals);
    d.frac_part = all.substr(all.size() - decimals);
    StripLeadingZeros(d.int_part);
  }
  return d;
}

bool IsZero(const Digits& d) {
  return d.int_part.empty() && AllZeros(d.frac_part);
}

std::vector<std::string_view> SplitSections(std::string_view pattern) {
  std::vector<std::string_view> out;
  size_t start = 0;
  char quote = 0;
  for (size_t i = 0; i < pattern.size(); ++i) {
    char c = pattern[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == ';') {
      out.push_back(pattern.substr(start, i - start));
      start = i + 1;
    }
  }
  out.push_back(pattern.substr(start));
  return out;
}

struct Layout {
  int int_places = 0;   // digit placeholders before the decimal point
  int min_int = 0;      // integer digits always printed (from the first "0" on)
  int frac_places = 0;  // digit placeholders after the decimal point
  int min_frac = 0;     // fractional digits always printed (up to the last "0")
  bool grouping = false;
};

Layout Analyse(std::string_view section) {
  Layout l;
  bool after_point = false;
  int first_zero = -1;
  char quote = 0;
  for (char c : section) {
    if (quote) {
      if (c == quote) quote = 0;
      continue;
    }
    switch (c) {
      case '"':
      case '\'':
        quote = c;
        break;
      case '0':
      case '#':
        if (after_point) {
          ++l.frac_places;
          if (c == '0') l.min_frac = l.frac_places;
        } else {
          if (c == '0' && first_zero < 0) first_zero = l.int_places;
          ++l.int_places;
        }
        break;
      case '.':
        after_point = true;
        break;
      case ',':
        if (!after_point) l.grouping = true;
        break;
      default:
        break;
    }
  }
  if (first_zero >= 0) l.min_int = l.int_places - first_zero;
  return l;
}

std::string Render(std::string_view section, const Layout& l, const Digits& d,
                   const FormatSettings& fs) {
  std::string digits = d.int_part;
  if (digits.size() < static_cast<size_t>(l.min_int))
    digits.insert(0, l.min_int - digits.size(), '0');
  const int printed_int = static_cast<int>(digits.size());
  size_t sig_frac = d.frac_part.find_last_not_of('0');
  sig_frac = sig_frac == std::string::npos ? 0 : sig_frac + 1;
  const int printed_frac = std::max(static_cast<int>(sig_frac), l.min_frac);

  std::string out;
  // Integer digit of power `p`, followed by a thousands separator where one belongs.
  auto put_digit = [&](int p) {
    out += digits[printed_int - 1 - p];
    if (l.grouping && p > 0 && p % 3 == 0) out += fs.ThousandSeparator;
  };
  int int_seen = 0;
  int frac_seen = 0;
  bool after_point = false;
  char quote = 0;
  for (char c : section) {
    if (quote) {
      if (c == quote)
        quote = 0;
      else
        out += c;
      continue;
    }
    switch (c) {
      case '"':
      case '\'':
        quote = c;
        break;
      case '0':
      case '#':
        if (after_point) {
          ++frac_seen;
          if (frac_seen <= printed_frac) out += d.frac_part[frac_seen - 1];
        } else {
          const int p = l.int_places - 1 - int_seen;
          // Digits beyond the placeholders all go out at the first one.
          const int top = int_seen == 0 ? printed_int - 1 : p;
          for (int q = top; q >= p; --q)
            if (q < printed_int) put_digit(q);
          ++int_seen;
        }
        break;
      case '.':
        if (!after_point) {
          after_point = true;
          if (l.int_places == 0)
            for (int q = printed_int - 1; q >= 0; --q) put_digit(q);
          if (printed_frac > 0) out += fs.DecimalSeparator;
        }
        break;
      case ',':
        break;
      default:
        out += c;
        break;
    }
  }
  return out;
}

std::string Format(std::string_view pattern, const Digits& value, const FormatSettings& fs) {
  std::vector<std::string_view> sections = SplitSections(pattern);
  size_t index = 0;
  if (value.negative && sections.size() > 1 && !sections[1].empty()) index = 1;
  Layout layout = Analyse(sections[index]);
  Digits rounded = RoundAway(value, layout.frac_places);
  if (IsZero(rounded)) {
    // A value that rounds to zero is zero: no sign, and the zero section when there is one.
    if (sections.size() > 2 && !sections[2].empty())
      index = 2;
    else
      index = 0;
    layout = Analyse(sections[index]);
    rounded = RoundAway(Digits{}, layout.frac_places);
  }
  std::string out = Render(sections[index], layout, rounded, fs);
  if (rounded.negative && index == 0) out.insert(0, "-");
  return out;
}

std::string SpecialText(double v) {
  if (std::isnan(v)) return "NAN";
  return v < 0 ? "-INF" : "INF";
}

}  // namespace

std::string FormatFloat(std::string_view pattern, Scaled value, const FormatSettings& fs) {
  if (pattern.empty()) return ScaledToStr(value, fs);
  return Format(pattern, FromScaled(value), fs);
}

std::string FormatFloat(std::string_view pattern, Decimal value, const FormatSettings& fs) {
  return FormatFloat(pattern, Scaled{value.Raw(), Decimal::kDecimals}, fs);
}

std::string FormatFloat(std::string_view pattern, double value, const FormatSettings& fs) {
  if (!std::isfinite(value)) return SpecialText(value);
  if (pattern.empty()) return FloatToStr(value, fs);
  return Format(pattern, FromDouble(value), fs);
}

std::string FloatToStr(double value, const FormatSettings& fs) {
  if (!std::isfinite(value)) return SpecialText(value);
  if (value == 0) return "0";
  constexpr int kPrecision = 15;
  char buf[64];
  auto res =
      std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, kPrecision - 1);
  std::string_view s(buf, res.ptr - buf);  // [-]d.dddddddddddddde(+|-)dd
  std::string out;
  if (s.front() == '-') {
    out = "-";
    s.remove_prefix(1);
  }
  size_t epos = s.find('e');
  std::string mantissa;
  for (char c : s.substr(0, epos))
    if (c != '.') mantissa.push_back(c);
  while (mantissa.size() > 1 && mantissa.back() == '0') mantissa.pop_back();
  const int exp = std::atoi(std::string(s.substr(epos + 1)).c_str());
  const int int_digits = exp + 1;

  if (int_digits > kPrecision || int_digits < -3) {
    out += mantissa[0];
    if (mantissa.size() > 1) {
      out += fs.DecimalSeparator;
      out.append(mantissa, 1);
    }
    out += 'E';
    out += std::to_string(exp);
    return out;
  }
  if (int_digits <= 0) {
    out += '0';
    out += fs.DecimalSeparator;
    out.append(-int_digits, '0');
    out += mantissa;
  } else if (static_cast<size_t>(int_digits) >= mantissa.size()) {
    out += mantissa;
    out.append(int_digits - mantissa.size(), '0');
  } else {
    out.append(mantissa, 0, int_digits);
    out += fs.DecimalSeparator;
    out.append(mantissa, int_digits);
  }
  return out;
}

std::string ScaledToStr(Scaled value, const FormatSettings& fs) {
  Digits d = FromScaled(value);
  std::string out = d.negative ? "-" : "";
  out += d.int_part.empty() ? "0" : d.int_part;
  size_t last = d.frac_part.find_last_not_of('0');
  if (last != std::string::npos) {
    out += fs.DecimalSeparator;
    out.append(d.frac_part, 0, last + 1);
  }
  return out;
}

}  // namespace rtl
