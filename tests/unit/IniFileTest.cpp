#include "platform/rtl/IniFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using rtl::IniFile;

TEST(IniFile, MissingFileGivesDefaults) {
  IniFile ini("/nonexistent/folder/servanto.ini");
  EXPECT_EQ(ini.ReadInteger("POS Setting", "Port", 8077), 8077);
  EXPECT_EQ(ini.ReadString("POS Setting", "Vlm_terminal_name", "kassa 1"), "kassa 1");
  EXPECT_FALSE(ini.HasKey("POS Setting", "Port"));
}

TEST(IniFile, ReadsValuesByTheFileRules) {
  std::string line300(300, 'x');
  IniFile ini = IniFile::FromText(
      "\xEF\xBB\xBF[POS Setting]\r\n"
      "Port=8080\r\n"
      "  Indented = spaced value  \r\n"
      "Semicolon=a;b ; c\r\n"
      "Quoted=\"  kept inside  \"\r\n"
      "Single='x'\r\n"
      "HalfQuoted=\"open\r\n"
      "Long=" + line300 + "\r\n"
      "BadInt=12abc\r\n"
      "Flag=2\r\n"
      "Zero=0\r\n"
      "Empty=\r\n"
      "Port=9090\r\n"
      "; Commented=1\r\n"
      "[Database Setting]\n"
      "CodePage=UTF8\n"
      "[pos setting]\n"
      "Late=from second section\n"
      "Port=7070\n");
  struct Case {
    const char* section;
    const char* key;
    std::string expected;
  } cases[] = {
      {"POS Setting", "Port", "8080"},           // first match wins over later duplicates
      {"pos SETTING", "PORT", "8080"},           // letter case ignored
      {"POS Setting", "Indented", "spaced value"},
      {"POS Setting", "Semicolon", "a;b ; c"},   // no inline comments
      {"POS Setting", "Quoted", "  kept inside  "},
      {"POS Setting", "Single", "x"},
      {"POS Setting", "HalfQuoted", "\"open"},
      {"POS Setting", "Long", line300},
      {"POS Setting", "Empty", ""},
      {"POS Setting", "Commented", "default"},
      {"POS Setting", "Late", "from second section"},
      {"Database Setting", "CodePage", "UTF8"},
      {"Database Setting", "Port", "default"},   // keys belong to their section
  };
  for (const auto& c : cases)
    EXPECT_EQ(ini.ReadString(c.section, c.key, "default"), c.expected) << c.key;

  EXPECT_EQ(ini.ReadInteger("POS Setting", "Port", 1), 8080);
  EXPECT_EQ(ini.ReadInteger("POS Setting", "BadInt", 8077), 8077);
  EXPECT_EQ(ini.ReadInteger("POS Setting", "Empty", 5), 5);
  EXPECT_EQ(ini.ReadInteger("POS Setting", "Missing", 5), 5);
  EXPECT_TRUE(ini.ReadBool("POS Setting", "Flag", false));
  EXPECT_FALSE(ini.ReadBool("POS Setting", "Zero", true));
  EXPECT_TRUE(ini.ReadBool("POS Setting", "Missing", true));
  EXPECT_FALSE(ini.ReadBool("POS Setting", "BadInt", false));
}

TEST(IniFile, KeysBeforeAnySectionAreIgnored) {
  IniFile ini = IniFile::FromText("Port=1\n[POS Setting]\nOther=2\n");
  EXPECT_EQ(ini.ReadInteger("POS Setting", "Port", 8077), 8077);
  EXPECT_EQ(ini.ReadInteger("", "Port", 8077), 8077);
}

TEST(IniFile, ReadsAFileAndNeverWritesIt) {
  auto path = std::filesystem::temp_directory_path() / "servanto-ini-test.ini";
  {
    std::ofstream f(path, std::ios::binary);
    f << "[Database Setting]\nDatabaseName=localhost:/srv/base.fdb\n";
  }
  auto before = std::filesystem::last_write_time(path);
  IniFile ini(path.string());
  EXPECT_EQ(ini.ReadString("Database Setting", "DatabaseName", ""), "localhost:/srv/base.fdb");
  EXPECT_EQ(ini.ReadString("Database Setting", "Missing", "d"), "d");
  EXPECT_EQ(std::filesystem::last_write_time(path), before);
  std::filesystem::remove(path);
}
