#include "platform/rtl/IniFile.h"

#include <fstream>
#include <sstream>

#include "platform/rtl/Text.h"

namespace rtl {

IniFile::IniFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return;
  std::ostringstream ss;
  ss << f.rdbuf();
  Load(ss.str());
}

IniFile IniFile::FromText(std::string_view text) {
  IniFile ini;
  ini.Load(text);
  return ini;
}

void IniFile::Load(std::string_view text) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  std::string section;
  bool in_section = false;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = text.size();
    std::string line = Trim(text.substr(pos, end - pos));
    pos = end + 1;
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line[0] == '[') {
      size_t close = line.find(']');
      section = Trim(std::string_view(line).substr(1, close == std::string::npos ? std::string::npos
                                                                                 : close - 1));
      in_section = true;
      continue;
    }
    if (!in_section) continue;
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = Trim(std::string_view(line).substr(0, eq));
    std::string value = Trim(std::string_view(line).substr(eq + 1));
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
      value = value.substr(1, value.size() - 2);
    entries_.push_back({section, key, value});
  }
}

bool IniFile::HasKey(std::string_view section, std::string_view key) const {
  for (const auto& e : entries_)
    if (SameText(e.section, section) && SameText(e.key, key)) return true;
  return false;
}

std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                std::string_view def) const {
  // The first section of that name holds the answer when it has the key; a later section
  // of the same name is read only for keys the first one lacks.
  for (const auto& e : entries_)
    if (SameText(e.section, section) && SameText(e.key, key)) return e.value;
  return std::string(def);
}

int IniFile::ReadInteger(std::string_view section, std::string_view key, int def) const {
  if (!HasKey(section, key)) return def;
  return StrToIntDef(ReadString(section, key, ""), def);
}

bool IniFile::ReadBool(std::string_view section, std::string_view key, bool def) const {
  return ReadInteger(section, key, def ? 1 : 0) != 0;
}

}  // namespace rtl
