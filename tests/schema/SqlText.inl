#pragma once

#include <cctype>
#include <string>

namespace schema_test {

inline bool IsNameChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$';
}

// Offset of the body of an execute block (after its top-level AS), or npos.
inline size_t BlockBodyStart(const std::string& sql) {
  size_t i = sql.find_first_not_of(" \t\r\n");
  if (i == std::string::npos || Upper(sql.substr(i, 7)) != "EXECUTE") return std::string::npos;
  int depth = 0;
  for (size_t p = i; p < sql.size(); ++p) {
    char c = sql[p];
    if (c == '\'') {
      p = sql.find('\'', p + 1);
      if (p == std::string::npos) return std::string::npos;
    } else if (c == '(') {
      ++depth;
    } else if (c == ')') {
      --depth;
    } else if (depth == 0 && (c == 'a' || c == 'A') && p + 1 < sql.size() &&
               (sql[p + 1] == 's' || sql[p + 1] == 'S') && (p == 0 || !IsNameChar(sql[p - 1])) &&
               (p + 2 >= sql.size() || !IsNameChar(sql[p + 2]))) {
      return p;
    }
  }
  return std::string::npos;
}

template <class F>
std::string ReplaceParameters(const std::string& sql, F replace) {
  size_t end = BlockBodyStart(sql);
  if (end == std::string::npos) end = sql.size();
  std::string out;
  for (size_t p = 0; p < sql.size(); ++p) {
    char c = sql[p];
    if (p >= end) {
      out += sql.substr(p);
      break;
    }
    if (c == '\'') {
      size_t close = sql.find('\'', p + 1);
      if (close == std::string::npos) close = sql.size() - 1;
      out += sql.substr(p, close - p + 1);
      p = close;
      continue;
    }
    if ((c == ':' || c == '?') && p + 1 < sql.size() && IsNameChar(sql[p + 1])) {
      size_t q = p + 1;
      while (q < sql.size() && IsNameChar(sql[q])) ++q;
      out += replace(Upper(sql.substr(p + 1, q - p - 1)));
      p = q - 1;
      continue;
    }
    out += c;
  }
  return out;
}

}  // namespace schema_test
