#pragma once
// A Null-aware value. Exact database numbers keep their own scale; dates, times and time
// stamps are kept apart. Null equals Null and is less than every value; arithmetic with
// Null gives Null; converting Null to a number, a Boolean or a text raises VariantError.
#include <compare>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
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

enum class VarType { Null, Boolean, Integer, Int64, Scaled, Double, Text, Date, Time, TimeStamp, Bytes };

using Bytes = std::vector<uint8_t>;

class Variant {
 public:
  Variant() = default;  // Null
  static Variant Null() { return {}; }
  Variant(bool v);
  Variant(int v);
  Variant(int64_t v);
  Variant(Scaled v);
  Variant(Decimal v);  // held as Scaled with scale 4
  Variant(double v);
  Variant(std::string v);
  Variant(std::string_view v);
  Variant(const char* v);
  Variant(Bytes v);
  static Variant Date(DateTime v);       // date part only
  static Variant Time(DateTime v);       // time part only
  static Variant TimeStamp(DateTime v);

  VarType Type() const;
  bool IsNull() const { return Type() == VarType::Null; }
  bool IsNumeric() const;  // Integer, Int64, Scaled or Double

  // Conversions; each raises VariantError on Null or on a value it cannot convert
  // (text is read with the given settings' decimal separator).
  bool AsBoolean() const;
  int32_t AsInteger() const;  // numbers are rounded ties to even; out of range raises
  int64_t AsInt64() const;
  Decimal AsDecimal() const;  // rounded to four decimals, ties to even
  Scaled AsScaled() const;    // exact for integers and scaled numbers
  double AsDouble() const;
  std::string AsString(const FormatSettings& fs = DefaultFormatSettings()) const;
  DateTime AsDateTime() const;
  const Bytes& AsBytes() const;

  // Null equals Null; numbers compare by value across kinds; mixed kinds that do not
  // compare (a text and a number) raise VariantError.
  friend bool operator==(const Variant& a, const Variant& b);
  // Null is less than every value.
  friend std::strong_ordering Compare(const Variant& a, const Variant& b);
  friend bool operator<(const Variant& a, const Variant& b) { return Compare(a, b) < 0; }

  // Null on either side gives Null. Integer kinds stay integers, scaled numbers stay exact
  // (product scale is the sum of scales, quotient is a Double), Double wins over the rest;
  // "+" of two texts concatenates.
  friend Variant operator+(const Variant& a, const Variant& b);
  friend Variant operator-(const Variant& a, const Variant& b);
  friend Variant operator*(const Variant& a, const Variant& b);
  friend Variant operator/(const Variant& a, const Variant& b);

 private:
  struct DateV { DateTime v; friend bool operator==(const DateV&, const DateV&) = default; };
  struct TimeV { DateTime v; friend bool operator==(const TimeV&, const TimeV&) = default; };
  struct StampV { DateTime v; friend bool operator==(const StampV&, const StampV&) = default; };
  std::variant<std::monostate, bool, int32_t, int64_t, Scaled, double, std::string, DateV, TimeV,
               StampV, Bytes>
      v_;
};

}  // namespace rtl
