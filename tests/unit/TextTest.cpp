#include "platform/rtl/Text.h"

#include <gtest/gtest.h>

using namespace rtl;

TEST(AsciiFolding, FoldsOnlyAsciiLetters) {
  EXPECT_EQ(AsciiUpper("abc Xyz-1"), "ABC XYZ-1");
  EXPECT_EQ(AsciiLower("ABC"), "abc");
  // Cyrillic letters are left as they are in both directions.
  EXPECT_EQ(AsciiUpper("кава Latte"), "кава LATTE");
  EXPECT_EQ(AsciiLower("КАВА"), "КАВА");
}

TEST(AsciiFolding, SameTextAndCompareText) {
  struct Case {
    const char* a;
    const char* b;
    int cmp;
  } cases[] = {
      {"Purchase", "PURCHASE", 0}, {"idkey", "IDKEY", 0},  {"a", "b", -1},
      {"B", "a", 1},               {"ab", "abc", -1},      {"", "", 0},
      {"кава", "КАВА", 1},  // not folded: differs by bytes
      {"Кава", "Кава", 0},
  };
  for (const auto& c : cases) {
    int r = CompareText(c.a, c.b);
    EXPECT_EQ((r > 0) - (r < 0), c.cmp) << c.a << " vs " << c.b;
    EXPECT_EQ(SameText(c.a, c.b), c.cmp == 0) << c.a << " vs " << c.b;
  }
}

TEST(Trim, RemovesBlanksAndControlCharacters) {
  EXPECT_EQ(Trim("  \t a b \r\n"), "a b");
  EXPECT_EQ(TrimLeft("\x01 x "), "x ");
  EXPECT_EQ(TrimRight(" x \x1f"), " x");
  EXPECT_EQ(Trim(" \t\r\n"), "");
  // Bytes of multi-byte letters are above 127 and stay.
  EXPECT_EQ(Trim(" Київ "), "Київ");
}

TEST(CodePages, Win1251RoundTripOfCyrillic) {
  std::string w = FromUtf8("Привіт, їжак Ґ", "WINDOWS-1251");
  EXPECT_EQ(w.size(), 14u);  // one byte a letter
  EXPECT_EQ(ToUtf8(w, "WINDOWS-1251"), "Привіт, їжак Ґ");
}

TEST(CodePages, CharactersTheCodePageLacksBecomeQuestionMarks) {
  // Hungarian letters with double acute are not in Windows-1251.
  EXPECT_EQ(ToUtf8(FromUtf8("Készpénz ő", "WINDOWS-1251"), "WINDOWS-1251"), "K?szp?nz ?");
  EXPECT_EQ(FromUtf8("a€b", "ISO-8859-5"), "a?b");
  // Invalid UTF-8 in the input does not stop the conversion either.
  EXPECT_EQ(FromUtf8("a\xFF" "b", "WINDOWS-1251"), "a?b");
}

TEST(CodePages, Utf8IsCheckedNotConverted) {
  EXPECT_EQ(FromUtf8("Ő ї", "UTF8"), "Ő ї");
  EXPECT_EQ(ToUtf8("ok\xC3", "UTF-8"), "ok\xEF\xBF\xBD");
}

TEST(CodePages, UnknownCodePageIsAnError) {
  EXPECT_THROW(FromUtf8("x", "NO-SUCH-CHARSET"), std::invalid_argument);
}

TEST(SanitizeUtf8, ReplacesEachInvalidSequence) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"plain", "plain"},
      {"Олег", "Олег"},
      {"\xD0", "\xEF\xBF\xBD"},                       // cut-off letter
      {"a\x80z", "a\xEF\xBF\xBD" "z"},                // stray continuation byte
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},       // overlong form
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},       // 4-byte sequence is valid
  };
  for (const auto& c : cases) EXPECT_EQ(SanitizeUtf8(c.in), c.out) << c.in;
}

TEST(StrToIntDef, ReadsIntegersAndFallsBack) {
  struct Case {
    const char* text;
    int expected;
  } cases[] = {
      {"8080", 8080},   {" 42 ", 42},  {"-7", -7},        {"+3", 3},         {"$FF", 255},
      {"0x10", 16},     {"", -1},      {"12a", -1},       {"1.5", -1},       {"abc", -1},
      {"2147483647", 2147483647},      {"2147483648", -1}, {"-2147483648", -2147483647 - 1},
      {"99999999999", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(StrToIntDef(c.text, -1), c.expected) << c.text;
}

TEST(Utf8, LengthAndUpperCase) {
  EXPECT_EQ(Utf8Length("Молоко"), 6u);
  EXPECT_EQ(Utf8Length("a\xFF"), 2u);
  EXPECT_EQ(Utf8Left("Молоко", 3), "Мол");
  EXPECT_EQ(Utf8Left("a😀b", 2), "a😀");
  EXPECT_EQ(Utf8Left("a\xFF\xD0", 2), "a\xFF");
  EXPECT_EQ(Utf8Left("ab", 5), "ab");
  EXPECT_EQ(Utf8Upper("молоко їжак ґ straße"), "МОЛОКО ЇЖАК Ґ STRAßE");
  EXPECT_EQ(Utf8Upper("árvíztűrő"), "ÁRVÍZTŰRŐ");
}
