#pragma once
// Text helpers. Inside the program all text is UTF-8.
#include <string>
#include <string_view>

namespace rtl {

// Case folding and comparison of ASCII letters only; other bytes (Cyrillic) stay as they are.
std::string AsciiUpper(std::string_view s);
std::string AsciiLower(std::string_view s);
bool SameText(std::string_view a, std::string_view b);
int CompareText(std::string_view a, std::string_view b);  // <0, 0, >0

// Removes blanks and control characters (bytes up to 32) from the ends.
std::string Trim(std::string_view s);
std::string TrimLeft(std::string_view s);
std::string TrimRight(std::string_view s);

// UTF-8 to a code page named as iconv knows it ("WINDOWS-1251", "UTF-8", ...). A character
// the code page lacks becomes "?"; never raises for such characters.
std::string FromUtf8(std::string_view utf8, const std::string& codepage);
// A code page to UTF-8, exact; bytes that are invalid in the code page become U+FFFD.
std::string ToUtf8(std::string_view text, const std::string& codepage);
// Replaces each invalid UTF-8 sequence by U+FFFD.
std::string SanitizeUtf8(std::string_view bytes);

// Length of the valid UTF-8 sequence at s[i], or 0 when it is invalid (a stray or missing
// continuation byte, an overlong form, a surrogate, a value above U+10FFFF).
size_t Utf8SequenceLength(std::string_view s, size_t i);
// Number of characters (code points) of UTF-8 text; an invalid byte counts as one.
size_t Utf8Length(std::string_view s);
// The first `count` characters of UTF-8 text, never splitting a character.
std::string Utf8Left(std::string_view s, size_t count);
// Upper case by Unicode rules (Cyrillic included), as the system's locale folds letters.
std::string Utf8Upper(std::string_view s);

// Integer parsing as the platform's StrToIntDef: optional sign, decimal digits or "$"/"0x"
// hexadecimal, surrounding blanks allowed; the default on anything else or on overflow.
int StrToIntDef(std::string_view s, int def);
bool TryStrToInt(std::string_view s, int& out);

}  // namespace rtl
