/*
 * Rewrites statement texts. ExpandMacros substitutes "@@name%default@" macros. ToPositional,
 * BindLiterals and ParameterNames each pass every named parameter through ReplaceParameters with a
 * different callback, which yields "?", a literal, or a recorded name. BindLiterals sends execute
 * blocks to BindBlock, which turns header inputs into declared variables instead.
 */
#include "SqlText.h"

#include <algorithm>

namespace schema_test {

std::string Upper(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return s;
}

// Scans left to right. An "@@" with no later "%" followed by "@" ends the scan, and the rest is
// copied unchanged. The default ends at the first "@" after "%", so a default cannot contain "@".
std::string ExpandMacros(const std::string& sql, const Values& macros) {
  std::string out;
  size_t p = 0;
  while (true) {
    size_t start = sql.find("@@", p);
    if (start == std::string::npos) break;
    size_t percent = sql.find('%', start + 2);
    size_t close = percent == std::string::npos ? std::string::npos : sql.find('@', percent + 1);
    if (close == std::string::npos) break;
    out += sql.substr(p, start - p);
    // Names match case-insensitively, so "bankmacro" in the text finds a "BankMacro" key.
    std::string name = Upper(sql.substr(start + 2, percent - start - 2));
    auto it = std::find_if(macros.begin(), macros.end(),
                           [&](const auto& kv) { return Upper(kv.first) == name; });
    out += it != macros.end() ? it->second : sql.substr(percent + 1, close - percent - 1);
    p = close + 1;
  }
  return out + sql.substr(p);
}

std::string ToPositional(const std::string& sql) {
  return ReplaceParameters(sql, [](const std::string&) { return std::string("?"); });
}

namespace {

std::string Literal(const Values& literals, const std::string& name) {
  for (const auto& [k, v] : literals)
    if (Upper(k) == name) return v;
  return "NULL";
}

std::string Trimmed(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

// An execute block takes parameters only as "?" in its header: with literals its inputs
// become variables of the body.
std::string BindBlock(const std::string& sql, const Values& literals) {
  size_t body = BlockBodyStart(sql);
  size_t open = sql.find('(');
  size_t returns = Upper(sql).find("RETURNS");
  // With no header parenthesis before the body and before RETURNS, the text is returned unchanged.
  if (open == std::string::npos || open > body || (returns != std::string::npos && open > returns))
    return sql;
  int depth = 0;
  size_t close = open;
  std::vector<std::string> inputs(1);
  for (size_t p = open + 1; p < sql.size(); ++p) {
    char c = sql[p];
    if (c == '(') ++depth;
    // Parentheses nested in the header, as in varchar(50), only raise and lower depth and stay in
    // the current input. Only a ')' seen at depth 0 ends the header.
    if (c == ')' && depth-- == 0) {
      close = p;
      break;
    }
    if (c == ',' && depth == 0)
      inputs.emplace_back();
    else
      inputs.back() += c;
  }
  std::string declarations;
  for (const auto& input : inputs) {
    size_t eq = input.find('=');
    if (eq == std::string::npos) continue;
    // From "idcard integer = :idcard" this declares "idcard integer" with the literal for IDCARD.
    // The leading ':' or '?' is dropped before the lookup.
    std::string param = Trimmed(input.substr(eq + 1));
    declarations += "declare variable " + Trimmed(input.substr(0, eq)) + " = " +
                    Literal(literals, Upper(param.substr(1))) + ";\n";
  }
  // Cuts the header out and keeps what lay between it and the body, such as a RETURNS clause. The
  // two characters at the body start are replaced by "as" followed by the declarations.
  return sql.substr(0, open) + sql.substr(close + 1, body - close - 1) + "as\n" + declarations +
         sql.substr(body + 2);
}

}  // namespace

std::string BindLiterals(const std::string& sql, const Values& literals) {
  if (BlockBodyStart(sql) != std::string::npos) return BindBlock(sql, literals);
  return ReplaceParameters(sql, [&](const std::string& name) { return Literal(literals, name); });
}

std::vector<std::string> ParameterNames(const std::string& sql) {
  std::vector<std::string> names;
  // Only the callback's arguments are kept; the rewritten text is discarded.
  ReplaceParameters(sql, [&](const std::string& name) {
    names.push_back(name);
    return std::string();
  });
  return names;
}

}  // namespace schema_test
