#pragma once
// Program paths and the log file beside the program.
#include <string>
#include <string_view>

// Full path of the running program file.
std::string GetExeFileName();
// The program's folder with its trailing "/".
std::string GetExeFolder();
// The folder of the web client's files: "cgi/" beside the program, or "cgi/1579_<Name>/".
std::string GetFrameworkFolder(const std::string& Name);
// The program file name with its extension replaced by Ext (".ini"); a dot in a folder name
// is not an extension.
std::string GetExeFileWithExt(const std::string& Ext);
std::string GetIniFileName();
std::string GetLogFileName();

// Appends "date TAB time TAB Msg CR LF" (Msg escaped, see AppendLogLine) to the log file. Never
// fails towards the caller.
void WriteLog(const std::string& Msg);

// Appends "Head TAB Message CR LF" to the log file under the lock that every log writer of the
// process shares, so no line is lost or interleaved. The message goes through EscapeLogText,
// so one call is always one line. Returns false when the line could not be written; the
// caller decides whether that matters.
bool AppendLogLine(std::string_view Head, std::string_view Message);

// Text as a log line shows it: CR, LF and TAB as \r, \n and \t; every other control
// character (C0, DEL, C1), the line and paragraph separators U+2028 and U+2029, and bytes that
// are not UTF-8 as \xNN of their bytes. Everything else stays as it is.
std::string EscapeLogText(std::string_view Text);

// A value a client sent (a cookie, a header), as log lines carry it: its first
// kLogValueMax characters, then "…" when it was longer.
constexpr size_t kLogValueMax = 200;
std::string LogValue(std::string_view Value);

// Lets tests run the program's paths as if the program file were `path` (empty: the real one).
void SetExeFileNameForTesting(const std::string& path);

// Goods search: the SQL condition fragment for a typed or scanned text (code, name, barcode,
// extra barcode, weight barcode), spliced into the item searches. Values become SQL string
// literals with apostrophes doubled.
std::string BuildItemSearchFilter(const std::string& Text);

// A search text as the goods and dish searches take it: at most as many characters as the
// longest catalogue text it is compared with (the names, VARCHAR(250)). A longer text cannot
// be a name or a code; cut, it still searches, and the menu's name parameter (of the name's
// type) is never handed more than it holds.
inline constexpr size_t kSearchTextLength = 250;
std::string SearchTextCut(const std::string& Text);
bool IsWeightBarcode(const std::string& Text);
bool IsEanBarcode(const std::string& Text);
std::string WeightBarcodeItemCode(const std::string& Text);
bool IsDigitsOnly(const std::string& Text);
bool HasNoDigits(const std::string& Text);
std::string QuoteText(const std::string& S, char QuoteChar);
// Kind: 0 equality, 1 case-insensitive prefix, 2 substring. Check: 0 digits only, 1 no digit,
// anything else no test.
std::string BuildFieldCondition(const std::string& Prev, const std::string& Field,
                                const std::string& Value, bool Enabled, int Kind, int Check);
std::string BuildBarcodeCondition(const std::string& Prev, const std::string& Value, bool Enabled,
                                  int Kind, int Check);
