#include "platform/rtl/Variant.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <string>

#include "platform/rtl/FormatFloat.h"
#include "platform/rtl/Text.h"

namespace rtl {

namespace {

// __extension__: 128-bit integers are a GCC/Clang extension that -Wpedantic would flag.
__extension__ typedef __int128 i128;

constexpr int kMaxScale = 18;
constexpr int64_t kMinDays = -693593;  // 0001-01-01
constexpr int64_t kMaxDays = 2958465;  // 9999-12-31

const char* TypeName(VarType t) {
  switch (t) {
    case VarType::Null:
      return "Null";
    case VarType::Boolean:
      return "Boolean";
    case VarType::Integer:
      return "Integer";
    case VarType::Int64:
      return "Int64";
    case VarType::Scaled:
      return "Scaled";
    case VarType::Double:
      return "Double";
    case VarType::Text:
      return "String";
    case VarType::Date:
      return "Date";
    case VarType::Time:
      return "Time";
    case VarType::TimeStamp:
      return "TimeStamp";
    case VarType::Bytes:
      return "Bytes";
  }
  return "Unknown";
}

[[noreturn]] void CannotConvert(VarType from, const char* to) {
  throw VariantError(std::string("Could not convert variant of type (") + TypeName(from) +
                     ") into type (" + to + ")");
}

[[noreturn]] void Overflow() {
  throw VariantError("Arithmetic overflow");
}

i128 Pow10(int n) {
  i128 r = 1;
  for (int i = 0; i < n; ++i) r *= 10;
  return r;
}

bool FitsInt64(i128 v) {
  return v >= std::numeric_limits<int64_t>::min() && v <= std::numeric_limits<int64_t>::max();
}

// n / d rounded to the nearest integer, ties to the even one; d > 0.
i128 DivRoundEven(i128 n, i128 d) {
  i128 q = n / d;
  const i128 r = n % d;
  if (r == 0) return q;
  const i128 twice = r < 0 ? -2 * r : 2 * r;
  if (twice > d || (twice == d && q % 2 != 0)) q += n < 0 ? -1 : 1;
  return q;
}

// value / 10^scale with scale possibly above 18 or a value beyond 64 bits: drops the fewest
// decimals (rounding ties to even) that make it a valid Scaled.
Scaled Fit(i128 value, int scale) {
  for (int t = std::min(scale, kMaxScale); t >= 0; --t) {
    const i128 r = t == scale ? value : DivRoundEven(value, Pow10(scale - t));
    if (FitsInt64(r)) return {static_cast<int64_t>(r), t};
  }
  Overflow();
}

// A decimal number as written: digits (no leading zeros; empty for zero) times 10^-scale.
struct DecimalText {
  bool negative = false;
  std::string digits;
  int64_t scale = 0;
};

// [sign] digits [separator digits] [e [sign] digits], blanks around allowed.
std::optional<DecimalText> ReadDecimalText(std::string_view text, std::string_view separator) {
  const std::string t = Trim(text);
  std::string_view s = t;
  DecimalText out;
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) out.negative = s[i++] == '-';
  bool any_digit = false, seen_separator = false;
  int64_t fraction_digits = 0;
  while (i < s.size()) {
    const char c = s[i];
    if (c >= '0' && c <= '9') {
      any_digit = true;
      if (!out.digits.empty() || c != '0') out.digits.push_back(c);
      if (seen_separator) ++fraction_digits;
      ++i;
    } else if (!seen_separator && !separator.empty() &&
               s.substr(i, separator.size()) == separator) {
      seen_separator = true;
      i += separator.size();
    } else {
      break;
    }
  }
  if (!any_digit) return std::nullopt;
  int64_t exponent = 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    bool negative_exponent = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative_exponent = s[i++] == '-';
    if (i == s.size()) return std::nullopt;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
      // Far beyond any magnitude; stop growing so the sum cannot wrap.
      if (exponent < 1'000'000'000) exponent = exponent * 10 + (s[i] - '0');
    }
    if (negative_exponent) exponent = -exponent;
  }
  if (i != s.size()) return std::nullopt;
  out.scale = fraction_digits - exponent;
  return out;
}

// The nearest Scaled with at most 18 decimals; nothing when the integer part is too large.
// `exact` tells whether no digit was lost.
std::optional<Scaled> ToScaled(const DecimalText& d, bool* exact = nullptr) {
  if (exact) *exact = true;
  if (d.digits.empty()) return Scaled{0, static_cast<int>(std::clamp<int64_t>(d.scale, 0, 18))};
  const int64_t len = static_cast<int64_t>(d.digits.size());
  if (len - d.scale > 19) return std::nullopt;  // integer part of 20 digits or more
  for (int64_t t = std::clamp<int64_t>(d.scale, 0, kMaxScale); t >= 0; --t) {
    // Keep the digits down to 10^-t, zeros appended where the text had fewer decimals.
    const int64_t keep = len - d.scale + t;
    if (keep > 19) continue;
    i128 v = 0;
    for (int64_t k = 0; k < keep; ++k) v = v * 10 + (k < len ? d.digits[k] - '0' : 0);
    bool lost = false;
    if (keep < len) {
      const char first = keep >= 0 ? d.digits[keep] : '0';
      bool rest = false;
      for (int64_t k = std::max<int64_t>(keep + 1, 0); k < len; ++k) rest |= d.digits[k] != '0';
      lost = first != '0' || rest;
      if (first > '5' || (first == '5' && (rest || v % 2 != 0))) ++v;
    }
    if (d.negative) v = -v;
    if (!FitsInt64(v)) continue;
    if (exact) *exact = !lost;
    return Scaled{static_cast<int64_t>(v), static_cast<int>(t)};
  }
  return std::nullopt;
}

double ToDouble(const DecimalText& d) {
  if (d.digits.empty()) return d.negative ? -0.0 : 0.0;
  const std::string s = (d.negative ? "-" : "") + d.digits + "e" + std::to_string(-d.scale);
  double v = 0;
  const auto res = std::from_chars(s.data(), s.data() + s.size(), v);
  if (res.ec != std::errc()) Overflow();
  return v;
}

double ScaledToDouble(Scaled s) {
  // Reading the exact decimal text gives the nearest double.
  DecimalText d;
  d.negative = s.value < 0;
  const uint64_t mag = d.negative ? 0 - static_cast<uint64_t>(s.value) : s.value;
  if (mag != 0) d.digits = std::to_string(mag);
  d.scale = s.scale;
  return ToDouble(d);
}

DecimalText ShortestText(double v) {
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, v);
  return *ReadDecimalText(std::string_view(buf, res.ptr - buf), ".");
}

// A number in one of the two forms that arithmetic and comparison work on.
struct Num {
  bool is_double = false;
  Scaled exact;
  double d = 0;
};

Num Exact(int64_t v, int scale = 0) {
  return {false, {v, scale}, 0};
}
Num Inexact(double d) {
  return {true, {}, d};
}

double DateTimeToDouble(const DateTime& dt) {
  // Before the epoch the fraction still counts forward from the start of the day.
  const double frac = static_cast<double>(dt.ticks) / DateTime::kTicksPerDay;
  return dt.days >= 0 ? dt.days + frac : dt.days - frac;
}

DateTime DoubleToDateTime(double v, VarType from) {
  if (!std::isfinite(v)) CannotConvert(from, "Date");
  const double whole = std::trunc(v);
  if (whole < kMinDays - 1 || whole > kMaxDays + 1) CannotConvert(from, "Date");
  auto days = static_cast<int64_t>(whole);
  auto ticks = std::llround(std::fabs(v - whole) * DateTime::kTicksPerDay);
  if (ticks >= DateTime::kTicksPerDay) {
    ticks -= DateTime::kTicksPerDay;
    days += v < 0 ? -1 : 1;
  }
  if (days < kMinDays || days > kMaxDays) CannotConvert(from, "Date");
  return {static_cast<int32_t>(days), ticks};
}

int64_t RoundEven(double v, VarType from, const char* to) {
  if (!std::isfinite(v)) CannotConvert(from, to);
  double r = std::floor(v);
  const double diff = v - r;
  if (diff > 0.5 || (diff == 0.5 && std::fmod(r, 2.0) != 0)) r += 1;
  // [-2^63, 2^63)
  if (r < -9223372036854775808.0 || r >= 9223372036854775808.0) CannotConvert(from, to);
  return static_cast<int64_t>(r);
}

int64_t RoundEven(Scaled s) {
  return static_cast<int64_t>(DivRoundEven(s.value, Pow10(s.scale)));
}

double NumToDouble(const Num& n) {
  return n.is_double ? n.d : ScaledToDouble(n.exact);
}

// ---- Comparison of numbers by exact value ----

std::strong_ordering Order(i128 a, i128 b) {
  return a < b ? std::strong_ordering::less
               : (a > b ? std::strong_ordering::greater : std::strong_ordering::equal);
}

std::strong_ordering Reverse(std::strong_ordering o) {
  return 0 <=> o;
}

std::strong_ordering CompareExact(Scaled a, Scaled b) {
  const int s = std::max(a.scale, b.scale);
  return Order(static_cast<i128>(a.value) * Pow10(s - a.scale),
               static_cast<i128>(b.value) * Pow10(s - b.scale));
}

// m / 10^s against y, both positive.
std::strong_ordering CompareMagnitude(i128 m, int s, double y) {
  if (std::isinf(y) || y >= 18446744073709551616.0) return std::strong_ordering::less;
  const i128 p = Pow10(s);
  const i128 whole = m / p, rest = m % p;
  const double y_whole = std::trunc(y);
  const auto y_int = static_cast<i128>(static_cast<uint64_t>(y_whole));
  if (whole != y_int) return Order(whole, y_int);
  const double f = y - y_whole;  // exact
  if (f == 0) return rest == 0 ? std::strong_ordering::equal : std::strong_ordering::greater;
  // f = M / 2^k exactly; compare rest / p with it as rest against M * p / 2^k.
  int e = 0;
  const double mant = std::frexp(f, &e);
  const auto M = static_cast<i128>(std::ldexp(mant, 53));
  const int k = 53 - e;
  const i128 a = M * p;
  const i128 q = k >= 127 ? 0 : a >> k;
  const bool q_exact = k < 127 && (q << k) == a;
  if (rest != q) return Order(rest, q);
  return q_exact ? std::strong_ordering::equal : std::strong_ordering::less;
}

std::strong_ordering CompareExactDouble(Scaled x, double d) {
  if (std::isnan(d)) throw VariantError("Invalid floating point value");
  const int sx = (x.value > 0) - (x.value < 0);
  const int sd = (d > 0) - (d < 0);
  if (sx != sd) return sx <=> sd;
  if (sx == 0) return std::strong_ordering::equal;
  if (sx > 0) return CompareMagnitude(x.value, x.scale, d);
  return Reverse(CompareMagnitude(-static_cast<i128>(x.value), x.scale, -d));
}

std::strong_ordering CompareNum(const Num& a, const Num& b) {
  if (!a.is_double && !b.is_double) return CompareExact(a.exact, b.exact);
  if (!a.is_double) return CompareExactDouble(a.exact, b.d);
  if (!b.is_double) return Reverse(CompareExactDouble(b.exact, a.d));
  if (std::isnan(a.d) || std::isnan(b.d)) throw VariantError("Invalid floating point value");
  return a.d < b.d ? std::strong_ordering::less
                   : (a.d > b.d ? std::strong_ordering::greater : std::strong_ordering::equal);
}

template <class T>
std::strong_ordering Lexical(const T& a, const T& b) {
  return std::lexicographical_compare_three_way(a.begin(), a.end(), b.begin(), b.end());
}

}  // namespace

// ---- Construction and kind ----

Variant::Variant(bool v) : v_(v) {}
Variant::Variant(int v) : v_(static_cast<int32_t>(v)) {}
Variant::Variant(int64_t v) : v_(v) {}
Variant::Variant(Scaled v) : v_(v) {
  if (v.scale < 0 || v.scale > kMaxScale)
    throw VariantError("Scale " + std::to_string(v.scale) + " is out of range 0..18");
}
Variant::Variant(Decimal v) : v_(Scaled{v.Raw(), Decimal::kDecimals}) {}
Variant::Variant(double v) : v_(v) {}
Variant::Variant(std::string v) : v_(std::move(v)) {}
Variant::Variant(std::string_view v) : v_(std::string(v)) {}
Variant::Variant(const char* v) : v_(std::string(v ? v : "")) {}
Variant::Variant(Bytes v) : v_(std::move(v)) {}

Variant Variant::Date(DateTime v) {
  Variant r;
  r.v_ = DateV{DateOf(v)};
  return r;
}

Variant Variant::Time(DateTime v) {
  Variant r;
  r.v_ = TimeV{TimeOf(v)};
  return r;
}

Variant Variant::TimeStamp(DateTime v) {
  Variant r;
  r.v_ = StampV{v};
  return r;
}

VarType Variant::Type() const {
  return static_cast<VarType>(v_.index());
}

bool Variant::IsNumeric() const {
  const VarType t = Type();
  return t == VarType::Integer || t == VarType::Int64 || t == VarType::Scaled ||
         t == VarType::Double;
}

// The helpers below read the stored value through this one door.
struct VariantAccess {
  static const std::string& Text(const Variant& v) { return std::get<std::string>(v.v_); }
  static const Bytes& Blob(const Variant& v) { return std::get<Bytes>(v.v_); }
  static std::optional<DateTime> When(const Variant& v) {
    if (const auto* p = std::get_if<Variant::DateV>(&v.v_)) return p->v;
    if (const auto* p = std::get_if<Variant::TimeV>(&v.v_)) return p->v;
    if (const auto* p = std::get_if<Variant::StampV>(&v.v_)) return p->v;
    return std::nullopt;
  }
  static Num NumberOf(const Variant& v, const FormatSettings& fs, const char* to) {
    switch (v.Type()) {
      case VarType::Boolean:
        return Exact(std::get<bool>(v.v_) ? 1 : 0);
      case VarType::Integer:
        return Exact(std::get<int32_t>(v.v_));
      case VarType::Int64:
        return Exact(std::get<int64_t>(v.v_));
      case VarType::Scaled:
        return {false, std::get<Scaled>(v.v_), 0};
      case VarType::Double:
        return Inexact(std::get<double>(v.v_));
      case VarType::Text: {
        const auto d = ReadDecimalText(Text(v), fs.DecimalSeparator);
        if (!d) CannotConvert(VarType::Text, to);
        bool exact = false;
        const auto s = ToScaled(*d, &exact);
        if (s && exact) return {false, *s, 0};
        return Inexact(ToDouble(*d));
      }
      case VarType::Date:
      case VarType::Time:
      case VarType::TimeStamp:
        return Inexact(DateTimeToDouble(*When(v)));
      case VarType::Null:
      case VarType::Bytes:
        break;
    }
    CannotConvert(v.Type(), to);
  }
};

namespace {

bool IsDateKind(VarType t) {
  return t == VarType::Date || t == VarType::Time || t == VarType::TimeStamp;
}

// Booleans count as 0 and 1 beside numbers.
bool HasNumber(VarType t) {
  return t == VarType::Boolean || t == VarType::Integer || t == VarType::Int64 ||
         t == VarType::Scaled || t == VarType::Double;
}

int64_t Int64Of(const Variant& v, const FormatSettings& fs, const char* to) {
  const Num n = VariantAccess::NumberOf(v, fs, to);
  return n.is_double ? RoundEven(n.d, v.Type(), to) : RoundEven(n.exact);
}

bool IsZero(const Num& n) {
  return n.is_double ? n.d == 0 : n.exact.value == 0;
}

double Checked(double r) {
  if (!std::isfinite(r)) Overflow();
  return r;
}

Variant Arith(char op, const Variant& a, const Variant& b) {
  if (a.IsNull() || b.IsNull()) return Variant::Null();
  const VarType ta = a.Type(), tb = b.Type();
  if (op == '+' && ta == VarType::Text && tb == VarType::Text)
    return Variant(VariantAccess::Text(a) + VariantAccess::Text(b));
  if (!a.IsNumeric() || !b.IsNumeric())
    throw VariantError(std::string("Invalid variant operation (") + TypeName(ta) + " " + op + " " +
                       TypeName(tb) + ")");
  const FormatSettings& fs = DefaultFormatSettings();  // unused for numbers
  const Num x = VariantAccess::NumberOf(a, fs, "Double");
  const Num y = VariantAccess::NumberOf(b, fs, "Double");

  if (op == '/') {
    if (IsZero(y)) throw VariantError("Division by zero");
    return Variant(Checked(NumToDouble(x) / NumToDouble(y)));
  }
  if (x.is_double || y.is_double) {
    const double p = NumToDouble(x), q = NumToDouble(y);
    return Variant(Checked(op == '+' ? p + q : (op == '-' ? p - q : p * q)));
  }
  if (ta != VarType::Scaled && tb != VarType::Scaled) {
    int64_t r = 0;
    const int64_t p = x.exact.value, q = y.exact.value;
    const bool overflow = op == '+'   ? __builtin_add_overflow(p, q, &r)
                          : op == '-' ? __builtin_sub_overflow(p, q, &r)
                                      : __builtin_mul_overflow(p, q, &r);
    if (overflow) Overflow();
    if (ta == VarType::Integer && tb == VarType::Integer && r >= INT32_MIN && r <= INT32_MAX)
      return Variant(static_cast<int32_t>(r));
    return Variant(r);
  }
  if (op == '*')
    return Variant(
        Fit(static_cast<i128>(x.exact.value) * y.exact.value, x.exact.scale + y.exact.scale));
  const int s = std::max(x.exact.scale, y.exact.scale);
  const i128 p = static_cast<i128>(x.exact.value) * Pow10(s - x.exact.scale);
  const i128 q = static_cast<i128>(y.exact.value) * Pow10(s - y.exact.scale);
  return Variant(Fit(op == '+' ? p + q : p - q, s));
}

}  // namespace

bool Variant::AsBoolean(const FormatSettings& fs) const {
  switch (Type()) {
    case VarType::Boolean:
      return std::get<bool>(v_);
    case VarType::Integer:
    case VarType::Int64:
    case VarType::Scaled:
    case VarType::Double:
      return !IsZero(VariantAccess::NumberOf(*this, fs, "Boolean"));
    case VarType::Text: {
      const std::string& s = std::get<std::string>(v_);
      const std::string t = Trim(s);
      if (SameText(t, "True")) return true;
      if (SameText(t, "False")) return false;
      if (const auto d = ReadDecimalText(t, fs.DecimalSeparator)) return !d->digits.empty();
      break;
    }
    default:
      break;
  }
  CannotConvert(Type(), "Boolean");
}

int32_t Variant::AsInteger(const FormatSettings& fs) const {
  const int64_t v = Int64Of(*this, fs, "Integer");
  if (v < INT32_MIN || v > INT32_MAX) CannotConvert(Type(), "Integer");
  return static_cast<int32_t>(v);
}

int64_t Variant::AsInt64(const FormatSettings& fs) const {
  return Int64Of(*this, fs, "Int64");
}

Decimal Variant::AsDecimal(const FormatSettings& fs) const {
  try {
    if (Type() == VarType::Text) {
      const auto d = ReadDecimalText(std::get<std::string>(v_), fs.DecimalSeparator);
      if (!d) CannotConvert(Type(), "Decimal");
      // Rounded once, from every digit of the text.
      return Decimal::Parse((d->negative ? "-" : "") + (d->digits.empty() ? "0" : d->digits) + "e" +
                            std::to_string(-d->scale));
    }
    const Num n = VariantAccess::NumberOf(*this, fs, "Decimal");
    if (n.is_double) {
      if (!std::isfinite(n.d)) CannotConvert(Type(), "Decimal");
      return Decimal::FromDouble(n.d);
    }
    return Decimal::FromScaled(n.exact);
  } catch (const DecimalError&) {
    Overflow();
  }
}

Scaled Variant::AsScaled(const FormatSettings& fs) const {
  std::optional<DecimalText> d;
  if (Type() == VarType::Text) {
    d = ReadDecimalText(std::get<std::string>(v_), fs.DecimalSeparator);
    if (!d) CannotConvert(Type(), "Scaled");
  } else {
    const Num n = VariantAccess::NumberOf(*this, fs, "Scaled");
    if (!n.is_double) return n.exact;
    if (!std::isfinite(n.d)) CannotConvert(Type(), "Scaled");
    d = ShortestText(n.d);
  }
  const auto s = ToScaled(*d);
  if (!s) Overflow();
  return *s;
}

double Variant::AsDouble(const FormatSettings& fs) const {
  return NumToDouble(VariantAccess::NumberOf(*this, fs, "Double"));
}

std::string Variant::AsString(const FormatSettings& fs) const {
  switch (Type()) {
    case VarType::Null:
      break;
    case VarType::Boolean:
      return std::get<bool>(v_) ? "True" : "False";
    case VarType::Integer:
      return std::to_string(std::get<int32_t>(v_));
    case VarType::Int64:
      return std::to_string(std::get<int64_t>(v_));
    case VarType::Scaled:
      return ScaledToStr(std::get<Scaled>(v_), fs);
    case VarType::Double:
      return FloatToStr(std::get<double>(v_), fs);
    case VarType::Text:
      return std::get<std::string>(v_);
    case VarType::Date:
      return DateToStr(std::get<DateV>(v_).v, fs);
    case VarType::Time:
      return TimeToStr(std::get<TimeV>(v_).v, fs);
    case VarType::TimeStamp:
      return DateTimeToStr(std::get<StampV>(v_).v, fs);
    case VarType::Bytes: {
      const Bytes& b = std::get<Bytes>(v_);
      return std::string(b.begin(), b.end());
    }
  }
  CannotConvert(Type(), "String");
}

DateTime Variant::AsDateTime(const FormatSettings& fs) const {
  if (const auto when = VariantAccess::When(*this)) return *when;
  if (Type() == VarType::Text) {
    const std::string& s = std::get<std::string>(v_);
    const std::string patterns[] = {fs.ShortDateFormat + " " + fs.LongTimeFormat,
                                    fs.ShortDateFormat + " " + fs.ShortTimeFormat,
                                    fs.ShortDateFormat, fs.LongTimeFormat, fs.ShortTimeFormat};
    for (const std::string& p : patterns)
      if (const auto dt = ParseDateTime(s, p, fs)) return *dt;
    CannotConvert(Type(), "Date");
  }
  if (!IsNumeric()) CannotConvert(Type(), "Date");
  return DoubleToDateTime(AsDouble(fs), Type());
}

const Bytes& Variant::AsBytes() const {
  if (Type() != VarType::Bytes) CannotConvert(Type(), "Bytes");
  return std::get<Bytes>(v_);
}

// ---- Comparison and arithmetic ----

std::strong_ordering Compare(const Variant& a, const Variant& b) {
  const VarType ta = a.Type(), tb = b.Type();
  if (ta == VarType::Null || tb == VarType::Null)
    return Order(ta != VarType::Null, tb != VarType::Null);
  if (HasNumber(ta) && HasNumber(tb)) {
    const FormatSettings& fs = DefaultFormatSettings();  // unused for numbers
    return CompareNum(VariantAccess::NumberOf(a, fs, "Double"),
                      VariantAccess::NumberOf(b, fs, "Double"));
  }
  if (ta == VarType::Text && tb == VarType::Text)
    return VariantAccess::Text(a).compare(VariantAccess::Text(b)) <=> 0;  // bytes, unsigned
  if (IsDateKind(ta) && IsDateKind(tb)) return *VariantAccess::When(a) <=> *VariantAccess::When(b);
  if (ta == VarType::Bytes && tb == VarType::Bytes)
    return Lexical(VariantAccess::Blob(a), VariantAccess::Blob(b));
  throw VariantError(std::string("Cannot compare variants of type (") + TypeName(ta) + ") and (" +
                     TypeName(tb) + ")");
}

bool operator==(const Variant& a, const Variant& b) {
  if (a.IsNull() || b.IsNull()) return a.IsNull() && b.IsNull();
  return Compare(a, b) == 0;
}

Variant operator+(const Variant& a, const Variant& b) {
  return Arith('+', a, b);
}
Variant operator-(const Variant& a, const Variant& b) {
  return Arith('-', a, b);
}
Variant operator*(const Variant& a, const Variant& b) {
  return Arith('*', a, b);
}
Variant operator/(const Variant& a, const Variant& b) {
  return Arith('/', a, b);
}

}  // namespace rtl
