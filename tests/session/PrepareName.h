// Test names of the tables that prepare statements on each connection character set: the
// character set, then the statement's name with its dots as underscores.
#pragma once

#include <string>
#include <tuple>

struct CharsetAndStatementName {
  template <class Info>
  std::string operator()(const Info& info) const {
    std::string n = std::get<0>(info.param) + "_" + std::get<1>(info.param).name;
    for (char& c : n)
      if (c == '.') c = '_';
    return n;
  }
};
