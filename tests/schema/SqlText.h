// What the data layer does to a statement text before the database sees it, so that the
// statement texts can be prepared and run with isql: macros, named parameters.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace schema_test {

// Case-insensitive name -> text.
using Values = std::map<std::string, std::string>;

std::string Upper(std::string s);

// Replaces each macro "@@name%default@" by the value set for name, or by its default.
std::string ExpandMacros(const std::string& sql, const Values& macros);

// Replaces each named parameter (":name" or "?name") outside string literals by
// replace(NAME). In an execute block only the parameters of its header are replaced:
// the ":var" references of the body belong to the block.
template <class F>
std::string ReplaceParameters(const std::string& sql, F replace);

// Named parameters become "?" (for preparing).
std::string ToPositional(const std::string& sql);

// Named parameters become the given SQL literals; a parameter without a value is NULL.
std::string BindLiterals(const std::string& sql, const Values& literals);

// Upper-case names of the parameters, in order of appearance.
std::vector<std::string> ParameterNames(const std::string& sql);

}  // namespace schema_test

#include "SqlText.inl"
