#pragma once
// A Null-aware value. Exact database numbers keep their own scale; dates, times and time
// stamps are kept apart. Null equals Null and is less than every value; arithmetic with
// Null gives Null; converting Null to a number, a Boolean or a text raises VariantError.
#include <compare>
#include <concepts>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "platform/rtl/DateTime.h"
#include "platform/rtl/Decimal.h"
#include "platform/rtl/FormatSettings.h"

namespace rtl {

class VariantError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class VarType {
  Null,
  Boolean,
  Integer,
  Int64,
  Scaled,
  Double,
  Text,
  Date,
  Time,
  TimeStamp,
  Bytes
};

using Bytes = std::vector<uint8_t>;

class Variant {
 public:
  Variant() = default;  // Null
  static Variant Null() { return {}; }
  Variant(bool v);
  Variant(int v);
  Variant(int64_t v);
  // Other integer types (the database client's long long, sizes): narrow ones are Integer,
  // the rest Int64; an unsigned value beyond the Int64 range raises VariantError.
  template <std::integral T>
  requires(!std::same_as<T, bool> && !std::same_as<T, int> && !std::same_as<T, int64_t>)
      Variant(T v) {
    if constexpr (sizeof(T) < sizeof(int32_t) || (std::is_signed_v<T> && sizeof(T) <= 4)) {
      v_ = static_cast<int32_t>(v);
    } else {
      if constexpr (std::is_unsigned_v<T> && sizeof(T) >= sizeof(int64_t)) {
        if (v > static_cast<T>(std::numeric_limits<int64_t>::max()))
          throw VariantError("Integer overflow");
      }
      v_ = static_cast<int64_t>(v);
    }
  }
  Variant(Scaled v);
  Variant(Decimal v);  // held as Scaled with scale 4
  Variant(double v);
  Variant(std::string v);
  Variant(std::string_view v);
  Variant(const char* v);
  Variant(Bytes v);
  static Variant Date(DateTime v);  // date part only
  static Variant Time(DateTime v);  // time part only
  static Variant TimeStamp(DateTime v);

  VarType Type() const;
  bool IsNull() const { return Type() == VarType::Null; }
  bool IsNumeric() const;  // Integer, Int64, Scaled or Double

  // Conversions; each raises VariantError on Null or on a value it cannot convert
  // (text is read with the given settings' decimal separator). Dates count as days and a
  // day's fraction, as the platform's date values do.
  using FS = FormatSettings;
  bool AsBoolean(const FS& fs = DefaultFormatSettings()) const;  // "True"/"False" or a number
  // Numbers are rounded ties to even; out of range raises.
  int32_t AsInteger(const FS& fs = DefaultFormatSettings()) const;
  int64_t AsInt64(const FS& fs = DefaultFormatSettings()) const;
  Decimal AsDecimal(const FS& fs = DefaultFormatSettings()) const;  // four decimals, ties to even
  // Exact for integers and scaled numbers; others get the nearest value with at most 18
  // decimals that fits.
  Scaled AsScaled(const FS& fs = DefaultFormatSettings()) const;
  double AsDouble(const FS& fs = DefaultFormatSettings()) const;
  // Booleans give "True"/"False"; dates the short date, times the long time, stamps both.
  std::string AsString(const FS& fs = DefaultFormatSettings()) const;
  // Text is read with the settings' short date and long or short time.
  DateTime AsDateTime(const FS& fs = DefaultFormatSettings()) const;
  const Bytes& AsBytes() const;

  // Null equals Null; numbers (and Booleans as 0 and 1) compare by exact value across
  // kinds; texts compare by bytes; dates, times and stamps by their instant; mixed kinds
  // that do not compare (a text and a number, a date and a number) raise VariantError.
  friend bool operator==(const Variant& a, const Variant& b);
  // Null is less than every value.
  friend std::strong_ordering Compare(const Variant& a, const Variant& b);
  friend bool operator<(const Variant& a, const Variant& b) { return Compare(a, b) < 0; }

  // Null on either side gives Null. Integer kinds stay integers, scaled numbers stay exact
  // (product scale is the sum of scales, quotient is a Double), Double wins over the rest;
  // "+" of two texts concatenates. A scaled result that does not fit 64 bits (or a scale
  // over 18) drops the fewest decimals that make it fit, ties to even; overflow, division
  // by zero and kinds without arithmetic raise VariantError.
  friend Variant operator+(const Variant& a, const Variant& b);
  friend Variant operator-(const Variant& a, const Variant& b);
  friend Variant operator*(const Variant& a, const Variant& b);
  friend Variant operator/(const Variant& a, const Variant& b);

 private:
  friend struct VariantAccess;
  struct DateV {
    DateTime v;
    friend bool operator==(const DateV&, const DateV&) = default;
  };
  struct TimeV {
    DateTime v;
    friend bool operator==(const TimeV&, const TimeV&) = default;
  };
  struct StampV {
    DateTime v;
    friend bool operator==(const StampV&, const StampV&) = default;
  };
  std::variant<std::monostate, bool, int32_t, int64_t, Scaled, double, std::string, DateV, TimeV,
               StampV, Bytes>
      v_;
};

}  // namespace rtl
