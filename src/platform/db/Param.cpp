/*
 * Parameters and macros of one statement text live in a deque that owns every Param ever named, so
 * the pointers in params_, macros_ and positional_ stay valid across rebuilds. Setting the text or
 * a macro value only marks the set dirty and bumps its version. Each accessor rebuilds lazily:
 * macros are found and given defaults, the text is expanded with the macro values that were set,
 * and the result is parsed into the prepared form with one Param per "?". Plain parameter values
 * never mark the set dirty, because they do not change the prepared text.
 */
#include "platform/db/Param.h"

#include "platform/db/DbError.h"
#include "platform/db/SqlText.h"
#include "platform/rtl/Text.h"

namespace db {

std::string Param::AsString() const {
  return value_.IsNull() ? std::string() : value_.AsString();
}
int32_t Param::AsInteger() const {
  return value_.IsNull() ? 0 : value_.AsInteger();
}
int64_t Param::AsInt64() const {
  return value_.IsNull() ? 0 : value_.AsInt64();
}
double Param::AsFloat() const {
  return value_.IsNull() ? 0.0 : value_.AsDouble();
}
rtl::Decimal Param::AsDecimal() const {
  return value_.IsNull() ? rtl::Decimal() : value_.AsDecimal();
}

// Only a macro value changes the prepared text, so only then is the owner touched. set_ records
// that a value was chosen, which stops Rebuild from replacing it with the default.
void Param::SetValue(const rtl::Variant& v) {
  value_ = v;
  set_ = true;
  if (macro_ && owner_) owner_->Touch();
}

// Setting the same text again marks nothing, so the prepared text and the version stay as they
// were.
void ParamSet::SetSQL(std::string sql) {
  if (sql == sql_) return;
  sql_ = std::move(sql);
  Touch();
}

// Matches names without regard to letter case, and only within one kind: a macro and a parameter
// of the same name are separate entries. A new entry is appended and never removed.
Param* ParamSet::Store(std::string_view name, bool macro) {
  for (Param& p : store_) {
    if (p.macro_ == macro && rtl::SameText(p.name_, name)) return &p;
  }
  Param& p = store_.emplace_back();
  p.owner_ = this;
  p.name_ = std::string(name);
  p.macro_ = macro;
  return &p;
}

// Macros are handled first because parameters are parsed from the expanded text, so a macro value
// that holds ":name" yields a parameter.
void ParamSet::Rebuild() {
  dirty_ = false;
  macros_.clear();
  for (const sqltext::Macro& m : sqltext::FindMacros(sql_)) {
    Param* p = Store(m.name, true);
    // An unset macro takes the default written in the current text, so an edited default is picked
    // up on the next rebuild.
    if (!p->set_) p->value_ = rtl::Variant(m.defaultText);
    macros_.push_back(p);
  }
  const std::string expanded = ExpandOther(sql_);
  sqltext::Parsed parsed = sqltext::ParseParams(expanded);
  prepared_ = std::move(parsed.text);
  params_.clear();
  positional_.clear();
  for (const std::string& n : parsed.params) {
    Param* p;
    if (n.empty()) {
      // A bare "?" is a parameter of its own each time.
      p = &store_.emplace_back();
      p->owner_ = this;
    } else {
      p = Store(n, false);
    }
    // params_ holds each name once while positional_ keeps one entry per "?". For example, "a=:id
    // or b=:id" gives params_ [id] and positional_ [id, id].
    bool known = false;
    for (Param* q : params_) known = known || q == p;
    if (!known) params_.push_back(p);
    positional_.push_back(p);
  }
}

// Unset macros get nullptr, so ExpandMacros falls back to the default written in the text being
// expanded, not to this set's stored default.
std::string ParamSet::ExpandOther(std::string_view sql) {
  return sqltext::ExpandMacros(sql, [this](std::string_view name) -> const std::string* {
    for (Param& p : store_) {
      if (p.macro_ && p.set_ && rtl::SameText(p.name_, name)) {
        // The returned pointer refers to a per-thread buffer that the next lookup overwrites;
        // ExpandMacros appends it to its output before it asks again.
        static thread_local std::string text;
        text = p.value_.IsNull() ? std::string() : p.value_.AsString();
        return &text;
      }
    }
    return nullptr;
  });
}

const std::vector<Param*>& ParamSet::Params() {
  if (dirty_) Rebuild();
  return params_;
}

const std::vector<Param*>& ParamSet::Macros() {
  if (dirty_) Rebuild();
  return macros_;
}

const std::string& ParamSet::Prepared() {
  if (dirty_) Rebuild();
  return prepared_;
}

const std::vector<Param*>& ParamSet::Positional() {
  if (dirty_) Rebuild();
  return positional_;
}

Param* ParamSet::Find(std::string_view name) {
  if (dirty_) Rebuild();
  for (Param* p : params_) {
    if (rtl::SameText(p->name_, name)) return p;
  }
  for (Param* p : macros_) {
    if (rtl::SameText(p->name_, name)) return p;
  }
  return nullptr;
}

Param& ParamSet::ByName(std::string_view name) {
  Param* p = Find(name);
  if (!p) {
    throw DbError((owner_.empty() ? std::string() : owner_ + ": ") + "Parameter \"" +
                  std::string(name) + "\" not found");
  }
  return *p;
}

}  // namespace db
