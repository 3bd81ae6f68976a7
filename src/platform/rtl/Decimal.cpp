#include "platform/rtl/Decimal.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <system_error>

namespace rtl {

namespace {

// __extension__: 128-bit integers are a GCC/Clang extension that -Wpedantic would flag.
__extension__ typedef __int128 i128;

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
constexpr int kMaxScale = 18;

[[noreturn]] void Overflow() {
  throw DecimalError("Decimal overflow");
}

i128 Pow10(int n) {
  i128 r = 1;
  for (int i = 0; i < n; ++i) r *= 10;
  return r;
}

int64_t Narrow(i128 v) {
  if (v > kMax || v < kMin) Overflow();
  return static_cast<int64_t>(v);
}

// n / d rounded to the nearest integer, ties to the even one. d must be positive.
i128 DivRoundEven(i128 n, i128 d) {
  i128 q = n / d;
  i128 r = n % d;
  if (r == 0) return q;
  i128 twice = r < 0 ? -2 * r : 2 * r;
  if (twice > d || (twice == d && q % 2 != 0)) q += n < 0 ? -1 : 1;
  return q;
}

// n / d rounded to the nearest integer, ties away from zero. d must be positive.
i128 DivRoundAway(i128 n, i128 d) {
  i128 q = n / d;
  i128 r = n % d;
  if ((r < 0 ? -2 * r : 2 * r) >= d) q += n < 0 ? -1 : 1;
  return q;
}

void CheckScale(int scale) {
  if (scale < 0 || scale > kMaxScale)
    throw DecimalError("Scale " + std::to_string(scale) + " is out of range 0..18");
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

enum class ParseStatus { Ok, Invalid, Overflow };

// Reads [sign] digits [. digits] [e [sign] digits], surrounding blanks allowed, and rounds the
// exact value to four decimals, ties to even. Any number of digits is accepted.
ParseStatus ParseRaw(std::string_view text, int64_t& out) {
  size_t b = 0, e = text.size();
  while (b < e && IsBlank(text[b])) ++b;
  while (e > b && IsBlank(text[e - 1])) --e;
  std::string_view s = text.substr(b, e - b);

  size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';

  std::string digits;  // significant digits of the mantissa, leading zeros dropped
  int64_t fraction_digits = 0;
  bool any_digit = false;
  bool seen_point = false;
  for (; i < s.size(); ++i) {
    char c = s[i];
    if (c >= '0' && c <= '9') {
      any_digit = true;
      if (!digits.empty() || c != '0') digits.push_back(c);
      if (seen_point) ++fraction_digits;
    } else if (c == '.' && !seen_point) {
      seen_point = true;
    } else {
      break;
    }
  }
  if (!any_digit) return ParseStatus::Invalid;

  int64_t exponent = 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    bool exp_negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) exp_negative = s[i++] == '-';
    if (i >= s.size()) return ParseStatus::Invalid;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
      // Far beyond any representable magnitude; stop growing so the sum cannot wrap.
      if (exponent < 1'000'000'000) exponent = exponent * 10 + (s[i] - '0');
    }
    if (exp_negative) exponent = -exponent;
  }
  if (i != s.size()) return ParseStatus::Invalid;

  if (digits.empty()) {
    out = 0;
    return ParseStatus::Ok;
  }

  // value = digits * 10^shift in units of 10^-4.
  const int64_t len = static_cast<int64_t>(digits.size());
  const int64_t shift = exponent - fraction_digits + Decimal::kDecimals;
  i128 magnitude = 0;
  if (shift >= 0) {
    if (len + shift > 19) return ParseStatus::Overflow;
    for (char c : digits) magnitude = magnitude * 10 + (c - '0');
    magnitude *= Pow10(static_cast<int>(shift));
  } else {
    const int64_t keep = len + shift;  // digits that stay left of the rounding position
    if (keep > 19) return ParseStatus::Overflow;
    if (keep >= 0) {
      for (int64_t k = 0; k < keep; ++k) magnitude = magnitude * 10 + (digits[k] - '0');
      const char first = digits[keep];
      bool rest_nonzero = false;
      for (int64_t k = keep + 1; k < len; ++k) rest_nonzero |= digits[k] != '0';
      if (first > '5' || (first == '5' && (rest_nonzero || magnitude % 2 != 0))) ++magnitude;
    }
    // keep < 0: the first dropped digit is a leading zero, so the value rounds to zero.
  }
  i128 v = negative ? -magnitude : magnitude;
  if (v > kMax || v < kMin) return ParseStatus::Overflow;
  out = static_cast<int64_t>(v);
  return ParseStatus::Ok;
}

}  // namespace

Decimal Decimal::FromInt(int64_t v) {
  return FromRaw(Narrow(static_cast<i128>(v) * kScale));
}

Decimal Decimal::FromScaled(int64_t value, int scale) {
  CheckScale(scale);
  if (scale <= kDecimals) return FromRaw(Narrow(value * Pow10(kDecimals - scale)));
  return FromRaw(Narrow(DivRoundEven(value, Pow10(scale - kDecimals))));
}

Decimal Decimal::FromDouble(double v) {
  if (!std::isfinite(v)) throw DecimalError("Invalid floating point value");
  // The shortest text that reads back as the same double: 2.675 stays 2.675, not
  // the 2.67499999... that the binary value holds.
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  int64_t raw = 0;
  if (ParseRaw(std::string_view(buf, res.ptr - buf), raw) != ParseStatus::Ok) Overflow();
  return FromRaw(raw);
}

Decimal Decimal::Parse(std::string_view text) {
  int64_t raw = 0;
  switch (ParseRaw(text, raw)) {
    case ParseStatus::Ok:
      return FromRaw(raw);
    case ParseStatus::Overflow:
      Overflow();
    case ParseStatus::Invalid:
      break;
  }
  throw DecimalError("'" + std::string(text) + "' is not a valid number");
}

std::optional<Decimal> Decimal::TryParse(std::string_view text) {
  int64_t raw = 0;
  if (ParseRaw(text, raw) != ParseStatus::Ok) return std::nullopt;
  return FromRaw(raw);
}

double Decimal::ToDouble() const {
  // Reading the exact decimal text gives the nearest double; raw / 1e4 could be one ulp off.
  std::string s = ToString();
  double d = 0;
  std::from_chars(s.data(), s.data() + s.size(), d);
  return d;
}

std::string Decimal::ToString() const {
  const bool negative = raw_ < 0;
  uint64_t mag = negative ? 0 - static_cast<uint64_t>(raw_) : static_cast<uint64_t>(raw_);
  std::string out = negative ? "-" : "";
  out += std::to_string(mag / kScale);
  uint64_t frac = mag % kScale;
  if (frac != 0) {
    std::string f = std::to_string(frac);
    f.insert(0, kDecimals - f.size(), '0');
    while (f.back() == '0') f.pop_back();
    out += '.';
    out += f;
  }
  return out;
}

int64_t Decimal::ToScaled(int scale) const {
  CheckScale(scale);
  if (scale >= kDecimals) return Narrow(static_cast<i128>(raw_) * Pow10(scale - kDecimals));
  return Narrow(DivRoundEven(raw_, Pow10(kDecimals - scale)));
}

int64_t Decimal::Round() const {
  return static_cast<int64_t>(DivRoundEven(raw_, kScale));
}

Decimal Decimal::operator-() const {
  if (raw_ == kMin) Overflow();
  return FromRaw(-raw_);
}

Decimal Decimal::operator+(Decimal o) const {
  int64_t r;
  if (__builtin_add_overflow(raw_, o.raw_, &r)) Overflow();
  return FromRaw(r);
}

Decimal Decimal::operator-(Decimal o) const {
  int64_t r;
  if (__builtin_sub_overflow(raw_, o.raw_, &r)) Overflow();
  return FromRaw(r);
}

Decimal Decimal::operator*(Decimal o) const {
  return FromRaw(Narrow(DivRoundEven(static_cast<i128>(raw_) * o.raw_, kScale)));
}

Decimal Decimal::operator/(Decimal o) const {
  if (o.raw_ == 0) throw DecimalError("Division by zero");
  i128 n = static_cast<i128>(raw_) * kScale;
  i128 d = o.raw_;
  if (d < 0) {
    n = -n;
    d = -d;
  }
  return FromRaw(Narrow(DivRoundEven(n, d)));
}

Decimal RoundTo(Decimal v, int digits) {
  if (digits < 0) throw DecimalError("Negative number of decimals");
  if (digits >= Decimal::kDecimals) return v;
  const i128 unit = Pow10(Decimal::kDecimals - digits);
  return Decimal::FromRaw(Narrow(DivRoundEven(v.Raw(), unit) * unit));
}

Decimal RoundHalfAway(Decimal v, int digits) {
  if (digits < 0) throw DecimalError("Negative number of decimals");
  if (digits >= Decimal::kDecimals) return v;
  const i128 unit = Pow10(Decimal::kDecimals - digits);
  return Decimal::FromRaw(Narrow(DivRoundAway(v.Raw(), unit) * unit));
}

}  // namespace rtl
