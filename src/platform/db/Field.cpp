#include "platform/db/Field.h"

#include <cmath>
#include <optional>

#include "platform/db/DbError.h"
#include "platform/rtl/FormatFloat.h"
#include "platform/rtl/Text.h"

namespace db {

namespace {

int64_t Pow10(int n) {
  int64_t r = 1;
  while (n-- > 0) r *= 10;
  return r;
}

rtl::Scaled ToScaled(const rtl::Variant& v) {
  if (v.Type() == rtl::VarType::Scaled) return v.AsScaled();
  if (v.Type() == rtl::VarType::Integer || v.Type() == rtl::VarType::Int64) {
    return {v.AsInt64(), 0};
  }
  return v.AsScaled();
}

std::optional<rtl::DateTime> ParseDate(const std::string& text, FieldType type) {
  const rtl::FormatSettings& fs = rtl::DefaultFormatSettings();
  const std::string t = rtl::Trim(text);
  const std::string patterns[] = {
      type == FieldType::Time ? fs.LongTimeFormat : fs.ShortDateFormat + " " + fs.LongTimeFormat,
      type == FieldType::Time ? fs.ShortTimeFormat : fs.ShortDateFormat,
      "yyyy-mm-dd hh:nn:ss",
      "yyyy-mm-dd",
      "hh:nn:ss",
      "hh:nn",
  };
  for (const std::string& p : patterns) {
    if (auto dt = rtl::ParseDateTime(t, p, fs)) return dt;
  }
  return std::nullopt;
}

// Text of a value without a format.
std::string PlainText(const rtl::Variant& v) {
  if (v.IsNull()) return {};
  switch (v.Type()) {
    case rtl::VarType::Scaled:
      return rtl::ScaledToStr(v.AsScaled());
    case rtl::VarType::Double:
      return rtl::FloatToStr(v.AsDouble());
    case rtl::VarType::Date:
      return rtl::DateToStr(v.AsDateTime());
    case rtl::VarType::Time:
      return rtl::TimeToStr(v.AsDateTime());
    case rtl::VarType::TimeStamp:
      return rtl::DateTimeToStr(v.AsDateTime());
    case rtl::VarType::Bytes: {
      const rtl::Bytes& b = v.AsBytes();
      return std::string(b.begin(), b.end());
    }
    case rtl::VarType::Boolean:
      return v.AsBoolean() ? "True" : "False";
    default:
      return v.AsString();
  }
}

}  // namespace

bool ParseScaled(std::string_view text, rtl::Scaled& out, const rtl::FormatSettings& fs) {
  std::string t = rtl::Trim(text);
  size_t i = 0;
  bool neg = false;
  if (i < t.size() && (t[i] == '-' || t[i] == '+')) neg = t[i++] == '-';
  int64_t value = 0;
  int scale = 0;
  int digits = 0;
  bool point = false;
  for (; i < t.size(); ++i) {
    const char c = t[i];
    if (c >= '0' && c <= '9') {
      if (digits >= 18) return false;
      value = value * 10 + (c - '0');
      if (value != 0 || point) ++digits;
      if (point) ++scale;
    } else if (!point &&
               (c == '.' || t.compare(i, fs.DecimalSeparator.size(), fs.DecimalSeparator) == 0)) {
      point = true;
      if (c != '.') i += fs.DecimalSeparator.size() - 1;
    } else {
      return false;
    }
  }
  if (digits == 0 && value == 0 && scale == 0 && (t.empty() || t == "-" || t == "+")) return false;
  out = {neg ? -value : value, scale};
  return true;
}

Field::Field(FieldOwner& owner, const ColumnInfo& info, int index, bool calculated)
    : owner_(&owner),
      name_(info.name),
      relation_(info.relation),
      column_(info.column),
      index_(index),
      type_(info.type),
      size_(info.size),
      scale_(info.scale),
      nullable_(info.nullable),
      calculated_(calculated) {}

bool Field::IsNumeric() const {
  return type_ == FieldType::Smallint || type_ == FieldType::Integer ||
         type_ == FieldType::Largeint || type_ == FieldType::BCD || type_ == FieldType::Float;
}

bool Field::IsDateTime() const {
  return type_ == FieldType::Date || type_ == FieldType::Time || type_ == FieldType::DateTime;
}

std::string Field::AsString() const {
  return PlainText(Value());
}

int32_t Field::AsInteger() const {
  const rtl::Variant& v = Value();
  if (v.IsNull()) return 0;
  if (v.Type() == rtl::VarType::Text) {
    int out;
    if (!rtl::TryStrToInt(rtl::Trim(v.AsString()), out)) {
      throw DbError("'" + v.AsString() + "' is not a valid integer value");
    }
    return out;
  }
  return v.AsInteger();
}

int64_t Field::AsInt64() const {
  const rtl::Variant& v = Value();
  if (v.IsNull()) return 0;
  if (v.Type() == rtl::VarType::Text) return AsInteger();
  return v.AsInt64();
}

double Field::AsFloat() const {
  const rtl::Variant& v = Value();
  if (v.IsNull()) return 0.0;
  if (v.Type() == rtl::VarType::Text) return AsDecimal().ToDouble();
  return v.AsDouble();
}

rtl::Decimal Field::AsDecimal() const {
  const rtl::Variant& v = Value();
  if (v.IsNull()) return {};
  if (v.Type() == rtl::VarType::Text) {
    rtl::Scaled s;
    if (!ParseScaled(v.AsString(), s)) {
      throw DbError("'" + v.AsString() + "' is not a valid floating point value");
    }
    return rtl::Decimal::FromScaled(s);
  }
  return v.AsDecimal();
}

rtl::DateTime Field::AsDateTime() const {
  const rtl::Variant& v = Value();
  if (v.IsNull()) return {};
  if (v.Type() == rtl::VarType::Text) {
    if (auto dt = ParseDate(v.AsString(), type_)) return *dt;
    throw DbError("'" + v.AsString() + "' is not a valid date and time");
  }
  return v.AsDateTime();
}

bool Field::AsBoolean() const {
  const rtl::Variant& v = Value();
  if (v.IsNull()) return false;
  return v.AsBoolean();
}

std::string Field::DisplayText() const {
  return DisplayTextOf(Value());
}

std::string Field::DisplayTextOf(const rtl::Variant& v) const {
  if (v.IsNull()) return {};
  const std::string& fmt = EffectiveDisplayFormat();
  if (!fmt.empty()) {
    switch (v.Type()) {
      case rtl::VarType::Integer:
      case rtl::VarType::Int64:
        return rtl::FormatFloat(fmt, rtl::Scaled{v.AsInt64(), 0});
      case rtl::VarType::Scaled:
        return rtl::FormatFloat(fmt, v.AsScaled());
      case rtl::VarType::Double:
        return rtl::FormatFloat(fmt, v.AsDouble());
      case rtl::VarType::Date:
      case rtl::VarType::Time:
      case rtl::VarType::TimeStamp:
        return rtl::FormatDateTime(fmt, v.AsDateTime());
      default:
        break;
    }
  }
  if (type_ == FieldType::Blob) return "(BLOB)";
  return PlainText(v);
}

std::string Field::EditText() const {
  const rtl::Variant& v = Value();
  if (v.IsNull()) return {};
  if (v.IsNumeric()) {
    const std::string& fmt = EditFormat.empty() ? EffectiveDisplayFormat() : EditFormat;
    if (!fmt.empty()) {
      if (v.Type() == rtl::VarType::Double) return rtl::FormatFloat(fmt, v.AsDouble());
      return rtl::FormatFloat(fmt, ToScaled(v));
    }
  }
  return AsString();
}

rtl::Variant Field::Convert(const rtl::Variant& v) const {
  if (v.IsNull()) return {};
  const bool text = v.Type() == rtl::VarType::Text;
  switch (type_) {
    case FieldType::Smallint:
    case FieldType::Integer:
    case FieldType::Largeint: {
      int64_t x;
      if (text) {
        rtl::Scaled s;
        // A fraction typed into a whole-number field is refused rather than rounded away.
        if (!ParseScaled(v.AsString(), s) || s.value % Pow10(s.scale) != 0) {
          throw DbError("'" + v.AsString() + "' is not a valid integer value for field " + name_);
        }
        x = rtl::Variant(s).AsInt64();
      } else {
        x = v.AsInt64();
      }
      if (type_ == FieldType::Largeint) return rtl::Variant(x);
      const int64_t lo = type_ == FieldType::Smallint ? -32768 : INT32_MIN;
      const int64_t hi = type_ == FieldType::Smallint ? 32767 : INT32_MAX;
      if (x < lo || x > hi) {
        throw DbError(std::to_string(x) + " is not a valid value for field " + name_);
      }
      return rtl::Variant(static_cast<int>(x));
    }
    case FieldType::BCD: {
      if (text) {
        rtl::Scaled s;
        if (!ParseScaled(v.AsString(), s)) {
          throw DbError("'" + v.AsString() + "' is not a valid floating point value for field " +
                        name_);
        }
        return rtl::Variant(s);
      }
      if (v.Type() == rtl::VarType::Double) {
        const double d = v.AsDouble() * static_cast<double>(Pow10(scale_));
        if (!std::isfinite(d) || std::fabs(d) > 9.2e18) {
          throw DbError("Value out of range for field " + name_);
        }
        return rtl::Variant(rtl::Scaled{static_cast<int64_t>(std::llround(d)), scale_});
      }
      return rtl::Variant(ToScaled(v));
    }
    case FieldType::Float:
      if (text) {
        rtl::Scaled s;
        if (!ParseScaled(v.AsString(), s)) {
          throw DbError("'" + v.AsString() + "' is not a valid floating point value for field " +
                        name_);
        }
        return rtl::Variant(rtl::Variant(s).AsDouble());
      }
      return rtl::Variant(v.AsDouble());
    case FieldType::Date:
    case FieldType::Time:
    case FieldType::DateTime: {
      rtl::DateTime dt;
      if (text) {
        auto p = ParseDate(v.AsString(), type_);
        if (!p) throw DbError("'" + v.AsString() + "' is not a valid date for field " + name_);
        dt = *p;
      } else {
        dt = v.AsDateTime();
      }
      if (type_ == FieldType::Date) return rtl::Variant::Date(dt);
      if (type_ == FieldType::Time) return rtl::Variant::Time(dt);
      return rtl::Variant::TimeStamp(dt);
    }
    case FieldType::Boolean:
      return rtl::Variant(v.AsBoolean());
    case FieldType::Blob:
      if (v.Type() == rtl::VarType::Bytes) return v;
      {
        std::string s = v.AsString();
        return rtl::Variant(rtl::Bytes(s.begin(), s.end()));
      }
    case FieldType::String:
    case FieldType::Memo:
      if (text) return v;
      if (v.Type() == rtl::VarType::Bytes) {
        const rtl::Bytes& b = v.AsBytes();
        return rtl::Variant(std::string(b.begin(), b.end()));
      }
      if (v.Type() == rtl::VarType::Scaled) return rtl::Variant(rtl::ScaledToStr(v.AsScaled()));
      return rtl::Variant(v.AsString());
    default:
      return v;
  }
}

void Field::SetValue(const rtl::Variant& v) {
  owner_->SetFieldValue(*this, Convert(v));
}

}  // namespace db
