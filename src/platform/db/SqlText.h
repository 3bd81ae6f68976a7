#pragma once
// Statement text as the system writes it: macros "@@name%default@" and named parameters
// ":name" / "?name", turned into the positional form the engine prepares.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace db::sqltext {

struct Macro {
  std::string name;
  std::string defaultText;
};

// The macros of a text in order of first appearance (names unique, letter case ignored).
std::vector<Macro> FindMacros(std::string_view sql);

// Replaces every macro by the text `value` gives for its name, or by its default when `value`
// gives nullptr.
std::string ExpandMacros(std::string_view sql,
                         const std::function<const std::string*(std::string_view)>& value);

struct Parsed {
  std::string text;                 // every parameter replaced by "?"
  std::vector<std::string> params;  // the name of each "?", in order, as written ("" for a bare ?)
};

// Finds the parameters outside literals, quoted names and comments. In an execute block only
// the block's own input list carries parameters: the ":var" references of its body are left
// to the engine.
Parsed ParseParams(std::string_view sql);

}  // namespace db::sqltext
