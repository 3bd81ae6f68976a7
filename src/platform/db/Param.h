#pragma once
// Parameters and macros of a statement, set by name without regard to letter case. A macro
// "@@name%default@" stands for its default text until a text is set; the empty text removes it.
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/Variant.h"

namespace db {

class ParamSet;

class Param {
 public:
  const std::string& Name() const { return name_; }
  bool IsMacro() const { return macro_; }

  const rtl::Variant& Value() const { return value_; }
  const rtl::Variant& AsVariant() const { return value_; }
  bool IsNull() const { return value_.IsNull(); }
  // Null reads as 0 or empty text.
  std::string AsString() const;
  int32_t AsInteger() const;
  int64_t AsInt64() const;
  double AsFloat() const;
  rtl::Decimal AsDecimal() const;

  void SetValue(const rtl::Variant& v);
  void SetAsString(const std::string& v) { SetValue(rtl::Variant(v)); }
  void SetAsInteger(int32_t v) { SetValue(rtl::Variant(v)); }
  void SetAsInt64(int64_t v) { SetValue(rtl::Variant(v)); }
  void SetAsFloat(double v) { SetValue(rtl::Variant(v)); }
  void SetAsDecimal(rtl::Decimal v) { SetValue(rtl::Variant(v)); }
  void Clear() { SetValue(rtl::Variant()); }
  Param& operator=(const rtl::Variant& v) {
    SetValue(v);
    return *this;
  }

  // A macro that was never set stands for its default.
  bool MacroSet() const { return set_; }

 private:
  friend class ParamSet;
  ParamSet* owner_ = nullptr;
  std::string name_;
  bool macro_ = false;
  bool set_ = false;
  rtl::Variant value_;
};

// The parameters and macros of one statement text. Values live as long as the set, also for
// names that a later text or macro value no longer holds.
class ParamSet {
 public:
  explicit ParamSet(std::string_view owner = {}) : owner_(owner) {}
  ParamSet(const ParamSet&) = delete;
  ParamSet& operator=(const ParamSet&) = delete;

  void SetOwner(std::string_view name) { owner_ = std::string(name); }
  void SetSQL(std::string sql);
  const std::string& SQL() const { return sql_; }

  // Parameters of the current text (macros expanded), distinct, in order of appearance.
  const std::vector<Param*>& Params();
  const std::vector<Param*>& Macros();
  // A parameter, else a macro, of that name; nullptr when the text has none.
  Param* Find(std::string_view name);
  Param& ByName(std::string_view name);
  // The text with macros expanded and parameters turned into "?", and the parameter of each "?".
  const std::string& Prepared();
  const std::vector<Param*>& Positional();
  // Expands the macros of another text of the same owner with this set's macro values.
  std::string ExpandOther(std::string_view sql);
  // Bumped whenever the prepared text may have changed.
  uint64_t Version() const { return version_; }

 private:
  friend class Param;
  void Touch() {
    dirty_ = true;
    ++version_;
  }
  void Rebuild();
  Param* Store(std::string_view name, bool macro);

  std::string owner_;
  std::string sql_;
  std::deque<Param> store_;
  std::vector<Param*> params_;
  std::vector<Param*> macros_;
  std::vector<Param*> positional_;
  std::string prepared_;
  bool dirty_ = true;
  uint64_t version_ = 0;
};

}  // namespace db
