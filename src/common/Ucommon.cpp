/*
 * Derives the program's paths from the running executable, writes escaped single lines to the log
 * file beside it, and builds the SQL condition fragment of the goods search. GetExeFileName reads
 * /proc/self/exe once and caches it unless a test override is set, and every other path (folder,
 * ini, log, framework folders) is cut from it. A log writer escapes the message and appends one
 * line under a process-wide lock. The search filter joins field and barcode conditions with " or
 * ", each guarded by a digit check, and wraps them as an " and (...)" fragment.
 */
#include "common/Ucommon.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <mutex>

#include "platform/rtl/DateTime.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Text.h"

namespace {

std::mutex& PathMutex() {
  static std::mutex m;
  return m;
}

// Empty means no override, so GetExeFileName uses the real path.
std::string& ExeOverride() {
  static std::string s;
  return s;
}

// Every log writer of the process appends under this one lock, so that no line is lost
// and no two lines interleave.
std::mutex& LogMutex() {
  static std::mutex m;
  return m;
}

// readlink does not terminate the buffer, so the string is built from the returned length. On
// failure the path is empty, and the ini and log names become ".ini" and ".log" in the current
// folder.
std::string ReadExePath() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  return std::string(buf, static_cast<size_t>(n));
}

}  // namespace

std::string GetExeFileName() {
  std::lock_guard lock(PathMutex());
  // The override is checked on every call, so a test can switch paths even after the real one was
  // cached.
  if (!ExeOverride().empty()) return ExeOverride();
  static const std::string path = ReadExePath();
  return path;
}

void SetExeFileNameForTesting(const std::string& path) {
  std::lock_guard lock(PathMutex());
  ExeOverride() = path;
}

std::string GetExeFolder() {
  std::string f = GetExeFileName();
  size_t slash = f.rfind('/');
  // The slash is kept: "/opt/app/pos" gives "/opt/app/".
  return slash == std::string::npos ? std::string() : f.substr(0, slash + 1);
}

std::string GetFrameworkFolder(const std::string& Name) {
  if (Name.empty()) return GetExeFolder() + "cgi/";
  // Name "ext" gives "<folder>cgi/1579_ext/".
  return GetExeFolder() + "cgi/" + "1579" + "_" + Name + "/";
}

std::string GetExeFileWithExt(const std::string& Ext) {
  std::string f = GetExeFileName();
  size_t slash = f.rfind('/');
  size_t name_start = slash == std::string::npos ? 0 : slash + 1;
  size_t dot = f.rfind('.');
  // Only a dot after the last slash counts: "/opt/app.d/pos" with ".ini" gives
  // "/opt/app.d/pos.ini", and "/opt/app/pos.bin" gives "/opt/app/pos.ini".
  if (dot != std::string::npos && dot >= name_start) f.erase(dot);
  return f + Ext;
}

std::string GetIniFileName() { return GetExeFileWithExt(".ini"); }

std::string GetLogFileName() { return GetExeFileWithExt(".log"); }

namespace {

void AppendHexBytes(std::string& out, std::string_view bytes) {
  static const char digits[] = "0123456789ABCDEF";
  for (unsigned char c : bytes) {
    out += "\\x";
    out += digits[c >> 4];
    out += digits[c & 0xF];
  }
}

// C0 controls and DEL, the C1 controls (U+0080..U+009F) and U+2028, U+2029: characters that
// some viewer takes for a line break or a terminal command.
bool IsControl(std::string_view seq) {
  const auto b = [&](size_t k) { return static_cast<unsigned char>(seq[k]); };
  if (seq.size() == 1) return b(0) < 0x20 || b(0) == 0x7F;
  // The bytes C2 80 to C2 9F encode U+0080 to U+009F.
  if (seq.size() == 2) return b(0) == 0xC2 && b(1) <= 0x9F;
  // E2 80 A8 and E2 80 A9 encode U+2028 and U+2029.
  return seq.size() == 3 && b(0) == 0xE2 && b(1) == 0x80 && (b(2) == 0xA8 || b(2) == 0xA9);
}

}  // namespace

std::string EscapeLogText(std::string_view Text) {
  std::string out;
  out.reserve(Text.size());
  for (size_t i = 0; i < Text.size();) {
    // A length of 0 marks a byte that starts no valid sequence; one byte is taken and hex-escaped,
    // so the loop always moves on.
    const size_t n = rtl::Utf8SequenceLength(Text, i);
    const std::string_view seq = Text.substr(i, n ? n : 1);
    i += seq.size();
    // CR, LF and TAB are tested before IsControl, so they keep their short escapes.
    if (seq == "\r")
      out += "\\r";
    else if (seq == "\n")
      out += "\\n";
    else if (seq == "\t")
      out += "\\t";
    else if (n == 0 || IsControl(seq))
      AppendHexBytes(out, seq);
    else
      out.append(seq);
  }
  return out;
}

std::string LogValue(std::string_view Value) {
  // Counts characters, not bytes, so the cut never splits a character; a value of exactly
  // kLogValueMax characters stays whole.
  if (rtl::Utf8Length(Value) <= kLogValueMax) return std::string(Value);
  return rtl::Utf8Left(Value, kLogValueMax) + "…";
}

bool AppendLogLine(std::string_view Head, std::string_view Message) {
  std::string line;
  line.reserve(Head.size() + Message.size() + 3);
  line.append(Head);
  line += '\t';
  line += EscapeLogText(Message);
  line += "\r\n";
  // The path is taken before the log lock, so the two locks are never held together.
  std::string path = GetLogFileName();
  std::lock_guard lock(LogMutex());
  // The file is opened per line, so a log file deleted between lines is created again.
  int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  // One write call per line: with O_APPEND the line lands whole even beside another process.
  size_t done = 0;
  bool ok = true;
  // write may take only part of the line; the loop goes on from there and stops on an error or a
  // zero-byte write.
  while (done < line.size()) {
    ssize_t n = write(fd, line.data() + done, line.size() - done);
    if (n <= 0) {
      ok = false;
      break;
    }
    done += static_cast<size_t>(n);
  }
  if (close(fd) != 0) ok = false;
  return ok;
}

void WriteLog(const std::string& Msg) {
  try {
    const rtl::FormatSettings& fs = rtl::DefaultFormatSettings();
    // Two clock readings, date first, as the line has always been stamped.
    std::string date = rtl::FormatDateTime(fs.ShortDateFormat, rtl::Now(), fs);
    std::string time = rtl::FormatDateTime(fs.LongTimeFormat, rtl::Now(), fs);
    AppendLogLine(date + "\t" + time, Msg);
  } catch (...) {
    // The log never fails towards its caller.
  }
}

// ---- goods search filter ----

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool PassesCheck(const std::string& Value, int Check) {
  // Check 0 passes only digits (an empty text too), 1 only text without digits, any other value
  // everything.
  if (Check == 0) return IsDigitsOnly(Value);
  if (Check == 1) return HasNoDigits(Value);
  return true;
}

// A blank fragment so far means this is the first condition, which gets no " or ".
std::string Separator(const std::string& Prev) { return rtl::Trim(Prev).empty() ? "" : " or "; }

}  // namespace

bool IsDigitsOnly(const std::string& Text) {
  for (char c : Text)
    if (!IsDigit(c)) return false;
  return true;
}

bool HasNoDigits(const std::string& Text) {
  for (char c : Text)
    if (IsDigit(c)) return false;
  return true;
}

bool IsWeightBarcode(const std::string& Text) {
  // Counts characters and tests only the "29" prefix; WeightBarcodeItemCode then requires all
  // digits.
  return Text.starts_with("29") && rtl::Utf8Length(Text) == 13;
}

bool IsEanBarcode(const std::string& Text) {
  return IsDigitsOnly(Text) && (Text.size() == 13 || Text.size() == 8);
}

std::string WeightBarcodeItemCode(const std::string& Text) {
  if (!IsEanBarcode(Text)) return "";
  // Five digits after the prefix, read as a number to drop leading zeros: "2900123004567" gives
  // "123".
  return std::to_string(std::stoi(Text.substr(2, 5)));
}

std::string QuoteText(const std::string& S, char QuoteChar) {
  std::string r(1, QuoteChar);
  for (char c : S) {
    r += c;
    // Each quote is doubled: O'Neil with ' gives 'O''Neil'.
    if (c == QuoteChar) r += c;
  }
  r += QuoteChar;
  return r;
}

std::string BuildFieldCondition(const std::string& Prev, const std::string& Field,
                                const std::string& Value, bool Enabled, int Kind, int Check) {
  std::string sep = Separator(Prev);
  // A disabled or failing condition yields "", so the next call still sees the earlier fragment
  // and its separator stays right.
  if (!Enabled || !PassesCheck(Value, Check)) return "";
  switch (Kind) {
    case 0:
      return sep + Field + "=" + QuoteText(Value, '\'');
    case 1:
      return sep + " Upper(" + Field + ") like " + QuoteText(rtl::Utf8Upper(Value) + "%", '\'');
    case 2:
      return sep + Field + " containing " + QuoteText(Value, '\'');
    default:
      return "";
  }
}

std::string BuildBarcodeCondition(const std::string& Prev, const std::string& Value, bool Enabled,
                                  int Kind, int Check) {
  static const std::string kClause =
      " exists(select p.idcommodity from COMMODITY_BARCODE p where p.idcommodity=a.idkey and "
      "p.barcode ";
  std::string sep = Separator(Prev);
  if (!Enabled || !PassesCheck(Value, Check)) return "";
  switch (Kind) {
    case 0:
      return sep + kClause + "=" + QuoteText(Value, '\'') + ")";
    case 1:
      return sep + kClause + " like " + QuoteText(Value + "%", '\'') + ")";
    case 2:
      return sep + kClause + " containing " + QuoteText(Value, '\'') + ")";
    default:
      return "";
  }
}

std::string SearchTextCut(const std::string& Text) {
  return rtl::Utf8Length(Text) > kSearchTextLength ? rtl::Utf8Left(Text, kSearchTextLength) : Text;
}

std::string BuildItemSearchFilter(const std::string& Text) {
  // A weight barcode replaces every other condition: only the item code taken from it is searched.
  if (IsWeightBarcode(Text)) return " and A.Code1=" + QuoteText(WeightBarcodeItemCode(Text), '\'');
  std::string f;
  // Each call gets the fragment built so far; the code is searched only for an all-digit text.
  f += BuildFieldCondition(f, " a.Code1", Text, true, 0, 0);
  // Any text that is not a code or barcode searches the names, also one holding digits
  // ("Молоко 2,5"): a text that narrowed nothing would list the whole depot.
  f += BuildFieldCondition(f, " a.Text", Text, true, 2, IsDigitsOnly(Text) ? 1 : 2);
  f += BuildFieldCondition(f, " A.Barcode", Text, true, 0, 0);
  f += BuildBarcodeCondition(f, Text, true, 0, 0);
  // The ORed conditions are wrapped so they join the caller's where clause with " and ".
  return f.empty() ? "" : " and (" + f + ")";
}
