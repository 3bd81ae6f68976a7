/*
 * Scans statement text character by character for macros and parameters. Macros are recognised
 * anywhere, including inside literals, and FindMacros and ExpandMacros share ReadMacro's rules for
 * where one starts and ends. ParseParams uses SkipQuoted so that ":x" inside literals, quoted
 * names and comments stays as written. In an execute block it stops at the body and copies the
 * rest unchanged.
 */
#include "platform/db/SqlText.h"

#include "platform/rtl/Text.h"

namespace db::sqltext {
namespace {

bool IsIdentStart(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
// "$" may continue a name but not start one.
bool IsIdentChar(char c) {
  return IsIdentStart(c) || (c >= '0' && c <= '9') || c == '$';
}

// Position just past a literal, quoted name or comment starting at i, or i when none starts.
size_t SkipQuoted(std::string_view s, size_t i) {
  // An unterminated literal or block comment runs to the end of the text, so the scan copies it
  // whole rather than finding parameters in it.
  const char c = s[i];
  if (c == '\'' || c == '"') {
    size_t j = i + 1;
    while (j < s.size()) {
      if (s[j] == c) {
        if (j + 1 < s.size() && s[j + 1] == c) {
          j += 2;  // doubled quote inside
          continue;
        }
        return j + 1;
      }
      ++j;
    }
    return s.size();
  }
  if (c == '-' && i + 1 < s.size() && s[i + 1] == '-') {
    // A line comment ends after its newline, or at the end of the text when there is none.
    size_t j = s.find('\n', i);
    return j == std::string_view::npos ? s.size() : j + 1;
  }
  if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
    size_t j = s.find("*/", i + 2);
    return j == std::string_view::npos ? s.size() : j + 2;
  }
  return i;
}

struct MacroAt {
  size_t end = 0;  // position after the closing "@"
  std::string name;
  std::string defaultText;
};

// Reads a macro starting at i ("@@"), or returns false when the text there is none.
bool ReadMacro(std::string_view s, size_t i, MacroAt& m) {
  // A macro is "@@", a name, then either "@" or "%" and default text up to the next "@". For
  // example, "@@where%1=1@" gives the name where and the default "1=1", ending after the last "@".
  // A default therefore cannot contain "@".
  if (s.compare(i, 2, "@@") != 0) return false;
  size_t j = i + 2;
  if (j >= s.size() || !IsIdentStart(s[j])) return false;
  size_t k = j;
  while (k < s.size() && IsIdentChar(s[k])) ++k;
  m.name.assign(s.substr(j, k - j));
  m.defaultText.clear();
  if (k < s.size() && s[k] == '%') {
    size_t close = s.find('@', k + 1);
    if (close == std::string_view::npos) return false;
    m.defaultText.assign(s.substr(k + 1, close - k - 1));
    m.end = close + 1;
    return true;
  }
  if (k < s.size() && s[k] == '@') {
    m.end = k + 1;
    return true;
  }
  // "@@name" with no closing "@" is not a macro and is copied as written.
  return false;
}

// The word starting at i, upper-cased, or "" when no identifier starts there.
std::string WordAt(std::string_view s, size_t i, size_t* end) {
  size_t j = i;
  while (j < s.size() && IsIdentChar(s[j])) ++j;
  *end = j;
  return rtl::AsciiUpper(s.substr(i, j - i));
}

// Where the body of an execute block begins (its top-level AS), or npos for other statements.
size_t ExecuteBlockBody(std::string_view s) {
  // Counts words: the first two must be EXECUTE and BLOCK with only whitespace before them, and
  // then the first AS at parenthesis depth 0 marks the body. For example, in "EXECUTE BLOCK (x INT
  // = :x) RETURNS (y INT) AS BEGIN ... :y ... END" the scan ends after AS, so only :x becomes "?".
  // An AS inside parentheses, as in a CAST, is passed over.
  size_t i = 0;
  int words = 0;
  int depth = 0;
  while (i < s.size()) {
    size_t q = SkipQuoted(s, i);
    if (q != i) {
      i = q;
      continue;
    }
    const char c = s[i];
    if (c == '(') ++depth;
    if (c == ')') --depth;
    // Only the start of a word counts, so a letter inside an identifier is not read as a new word.
    if (IsIdentStart(c) && (i == 0 || !IsIdentChar(s[i - 1]))) {
      size_t end;
      std::string w = WordAt(s, i, &end);
      if (words == 0 && w != "EXECUTE") return std::string_view::npos;
      if (words == 1 && w != "BLOCK") return std::string_view::npos;
      if (words >= 2 && depth == 0 && w == "AS") return end;
      ++words;
      i = end;
      continue;
    }
    if (words < 2 && c != ' ' && c != '\t' && c != '\r' && c != '\n') {
      return std::string_view::npos;
    }
    ++i;
  }
  return std::string_view::npos;
}

}  // namespace

std::vector<Macro> FindMacros(std::string_view sql) {
  std::vector<Macro> out;
  // A repeated name, ignoring letter case, is skipped, and the first default is kept.
  for (size_t i = 0; i < sql.size();) {
    MacroAt m;
    if (sql[i] == '@' && ReadMacro(sql, i, m)) {
      bool known = false;
      for (const Macro& x : out) known = known || rtl::SameText(x.name, m.name);
      if (!known) out.push_back({m.name, m.defaultText});
      i = m.end;
    } else {
      ++i;
    }
  }
  return out;
}

std::string ExpandMacros(std::string_view sql,
                         const std::function<const std::string*(std::string_view)>& value) {
  std::string out;
  out.reserve(sql.size());
  for (size_t i = 0; i < sql.size();) {
    MacroAt m;
    if (sql[i] == '@' && ReadMacro(sql, i, m)) {
      // Without a callback every macro takes its default.
      const std::string* v = value ? value(m.name) : nullptr;
      out += v ? *v : m.defaultText;
      i = m.end;
    } else {
      out += sql[i++];
    }
  }
  return out;
}

Parsed ParseParams(std::string_view sql) {
  Parsed p;
  p.text.reserve(sql.size());
  const size_t bodyAt = ExecuteBlockBody(sql);
  // Outside an execute block the whole text is scanned.
  const size_t limit = bodyAt == std::string_view::npos ? sql.size() : bodyAt;
  size_t i = 0;
  while (i < limit) {
    size_t q = SkipQuoted(sql, i);
    if (q != i) {
      p.text.append(sql.substr(i, q - i));
      i = q;
      continue;
    }
    const char c = sql[i];
    // ":name" or "?name" becomes "?" and records its name. A ":" not followed by a name letter, as
    // in "::" or ":1", is copied unchanged.
    if ((c == ':' || c == '?') && i + 1 < sql.size() && IsIdentStart(sql[i + 1])) {
      size_t j = i + 1;
      while (j < sql.size() && IsIdentChar(sql[j])) ++j;
      p.params.emplace_back(sql.substr(i + 1, j - i - 1));
      p.text += '?';
      i = j;
      continue;
    }
    // A bare "?" records an empty name and stays as written.
    if (c == '?') p.params.emplace_back();
    p.text += c;
    ++i;
  }
  // The execute block body is appended untouched, and its ":var" references are left to the
  // engine.
  if (i < sql.size()) p.text.append(sql.substr(i));
  return p;
}

}  // namespace db::sqltext
