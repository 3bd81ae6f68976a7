#pragma once
// Read-only settings file: sections and keys match without regard to ASCII letter case and the
// first match wins; values are trimmed and lose one pair of surrounding quotes; a ";" inside a
// value is part of it; lines have no length limit; a UTF-8 BOM is skipped. Nothing is written.
#include <string>
#include <string_view>
#include <vector>

namespace rtl {

class IniFile {
 public:
  // A missing or unreadable file gives an empty settings set.
  explicit IniFile(const std::string& path);
  static IniFile FromText(std::string_view text);

  bool HasKey(std::string_view section, std::string_view key) const;
  std::string ReadString(std::string_view section, std::string_view key,
                         std::string_view def) const;
  // The default on a missing key or text that is not an integer.
  int ReadInteger(std::string_view section, std::string_view key, int def) const;
  // Booleans are integers: non-zero is true.
  bool ReadBool(std::string_view section, std::string_view key, bool def) const;

 private:
  IniFile() = default;
  void Load(std::string_view text);
  struct Entry {
    std::string section, key, value;
  };
  std::vector<Entry> entries_;
};

}  // namespace rtl
