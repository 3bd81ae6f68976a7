#pragma once
// A column of a dataset or query result, read and written through the owner's current record.
// Getters read Null as 0 or the empty text; Value() keeps Null apart. Numbers from the database
// stay exact with their own scale.
#include <cstdint>
#include <string>

#include "platform/db/Statement.h"
#include "platform/rtl/Variant.h"

namespace db {

class DataSet;
class Field;

class FieldOwner {
 public:
  virtual ~FieldOwner() = default;
  virtual const rtl::Variant& FieldValue(const Field& f) const = 0;
  virtual const rtl::Variant& FieldOldValue(const Field& f) const = 0;
  virtual void SetFieldValue(Field& f, rtl::Variant v) = 0;
};

class Field {
 public:
  Field(FieldOwner& owner, const ColumnInfo& info, int index, bool calculated);

  const std::string& FieldName() const { return name_; }
  int Index() const { return index_; }
  FieldType DataType() const { return type_; }
  int Size() const { return size_; }
  int Scale() const { return scale_; }
  bool Calculated() const { return calculated_; }
  // Table and column the field comes from ("" for an expression).
  const std::string& Origin() const { return relation_; }
  const std::string& OriginColumn() const { return column_; }
  bool Nullable() const { return nullable_; }
  bool IsNumeric() const;
  bool IsDateTime() const;

  // Display and edit patterns of the field; an empty display format takes the dataset's default
  // for the field's kind, fixed when the dataset opens.
  std::string DisplayFormat;
  std::string EditFormat;
  bool Required = false;
  // The value is markup the system builds itself (its own font elements around escaped text):
  // bound controls show it as it is instead of escaping it.
  bool HtmlText = false;
  const std::string& EffectiveDisplayFormat() const {
    return DisplayFormat.empty() ? defaultDisplayFormat_ : DisplayFormat;
  }
  void SetDefaultDisplayFormat(std::string f) { defaultDisplayFormat_ = std::move(f); }

  const rtl::Variant& Value() const { return owner_->FieldValue(*this); }
  const rtl::Variant& AsVariant() const { return Value(); }
  const rtl::Variant& OldValue() const { return owner_->FieldOldValue(*this); }
  bool IsNull() const { return Value().IsNull(); }
  std::string AsString() const;
  int32_t AsInteger() const;
  int64_t AsInt64() const;
  double AsFloat() const;
  rtl::Decimal AsDecimal() const;
  rtl::DateTime AsDateTime() const;
  bool AsBoolean() const;
  // Text as shown (display format, Null empty) and as edited (edit format, else the display
  // format for numbers).
  std::string DisplayText() const;
  std::string EditText() const;
  // Display text of a value of this field held elsewhere (a row other than the current one).
  std::string DisplayTextOf(const rtl::Variant& v) const;

  // Converts to the field's kind; a value that does not fit raises.
  void SetValue(const rtl::Variant& v);
  void SetAsString(const std::string& v) { SetValue(rtl::Variant(v)); }
  void SetAsInteger(int32_t v) { SetValue(rtl::Variant(v)); }
  void SetAsInt64(int64_t v) { SetValue(rtl::Variant(v)); }
  void SetAsFloat(double v) { SetValue(rtl::Variant(v)); }
  void SetAsDecimal(rtl::Decimal v) { SetValue(rtl::Variant(v)); }
  void SetAsDateTime(rtl::DateTime v) { SetValue(rtl::Variant::TimeStamp(v)); }
  void Clear() { SetValue(rtl::Variant()); }
  Field& operator=(const rtl::Variant& v) {
    SetValue(v);
    return *this;
  }

  // The value converted to this field's kind (used by the owner when storing).
  rtl::Variant Convert(const rtl::Variant& v) const;

 private:
  FieldOwner* owner_;
  std::string name_;
  std::string relation_;
  std::string column_;
  int index_;
  FieldType type_;
  int size_;
  int scale_;
  bool nullable_;
  bool calculated_;
  std::string defaultDisplayFormat_;
};

// Exact reading of a decimal text ("-12.345", "1 234,5" with the settings' separators).
bool ParseScaled(std::string_view text, rtl::Scaled& out,
                 const rtl::FormatSettings& fs = rtl::DefaultFormatSettings());

using TField = Field;

}  // namespace db
