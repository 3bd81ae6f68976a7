#pragma once
// Fixed-point money: a 64-bit integer scaled by 10^4. Products and quotients are rounded to
// four decimals, ties to even. Overflow raises DecimalError; nothing ever wraps.
#include <compare>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace rtl {

class DecimalError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// An exact database number: value / 10^scale, scale 0..18 (NUMERIC/DECIMAL as stored).
struct Scaled {
  int64_t value = 0;
  int scale = 0;
  friend bool operator==(const Scaled&, const Scaled&) = default;
};

class Decimal {
 public:
  static constexpr int kDecimals = 4;
  static constexpr int64_t kScale = 10000;

  constexpr Decimal() = default;
  static constexpr Decimal FromRaw(int64_t raw) { return Decimal(raw, 0); }
  static Decimal FromInt(int64_t v);
  // value / 10^scale rounded to four decimals, ties to even.
  static Decimal FromScaled(int64_t value, int scale);
  static Decimal FromScaled(Scaled s) { return FromScaled(s.value, s.scale); }
  // Nearest four-decimal value of a double (ties to even on its exact decimal expansion).
  static Decimal FromDouble(double v);
  // Text with "." as decimal point, optional sign, optional exponent, surrounding blanks
  // ignored; rounds to four decimals, ties to even. Bad text or overflow raises DecimalError.
  static Decimal Parse(std::string_view text);
  static std::optional<Decimal> TryParse(std::string_view text);

  constexpr int64_t Raw() const { return raw_; }
  double ToDouble() const;
  // Shortest text with "." ("125.5", "-0.0001", "0"), no thousands separators.
  std::string ToString() const;
  // The value as value / 10^scale; a scale below 4 rounds ties to even. Overflow raises.
  int64_t ToScaled(int scale) const;
  Scaled AsScaled(int scale) const { return {ToScaled(scale), scale}; }
  // Integer part after rounding ties to even.
  int64_t Round() const;
  int64_t Trunc() const { return raw_ / kScale; }

  Decimal operator-() const;
  Decimal operator+(Decimal o) const;
  Decimal operator-(Decimal o) const;
  Decimal operator*(Decimal o) const;
  Decimal operator/(Decimal o) const;  // division by zero raises DecimalError
  Decimal& operator+=(Decimal o) { return *this = *this + o; }
  Decimal& operator-=(Decimal o) { return *this = *this - o; }
  Decimal& operator*=(Decimal o) { return *this = *this * o; }
  Decimal& operator/=(Decimal o) { return *this = *this / o; }
  friend constexpr auto operator<=>(Decimal, Decimal) = default;
  friend constexpr bool operator==(Decimal, Decimal) = default;

 private:
  constexpr Decimal(int64_t raw, int) : raw_(raw) {}
  int64_t raw_ = 0;
};

// Rounds to `digits` decimals (0..4), ties to the even digit: 0.125 -> 0.12, 2.5 -> 2.
// More than four digits leaves the value as it is; a negative count raises DecimalError.
Decimal RoundTo(Decimal v, int digits);
// Rounds to `digits` decimals (0..4), halves away from zero: 0.125 -> 0.13, -2.5 -> -3. The rule
// of the display patterns and of the database's ROUND, so an amount computed from a shown one
// agrees with what is shown and printed.
Decimal RoundHalfAway(Decimal v, int digits);

}  // namespace rtl
