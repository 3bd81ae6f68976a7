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

std::string ReadExePath() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  return std::string(buf, static_cast<size_t>(n));
}

}  // namespace

std::string GetExeFileName() {
  std::lock_guard lock(PathMutex());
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
  return slash == std::string::npos ? std::string() : f.substr(0, slash + 1);
}

std::string GetFrameworkFolder(const std::string& Name) {
  if (Name.empty()) return GetExeFolder() + "cgi/";
  return GetExeFolder() + "cgi/" + "1579" + "_" + Name + "/";
}

std::string GetExeFileWithExt(const std::string& Ext) {
  std::string f = GetExeFileName();
  size_t slash = f.rfind('/');
  size_t name_start = slash == std::string::npos ? 0 : slash + 1;
  size_t dot = f.rfind('.');
  if (dot != std::string::npos && dot >= name_start) f.erase(dot);
  return f + Ext;
}

std::string GetIniFileName() { return GetExeFileWithExt(".ini"); }

std::string GetLogFileName() { return GetExeFileWithExt(".log"); }

namespace {

// Length of the UTF-8 sequence at the start of `s`, or 0 when it is not a valid one (a stray
// or missing continuation byte, an overlong form, a surrogate, a code point past U+10FFFF).
size_t Utf8SequenceLength(std::string_view s, char32_t& cp) {
  const auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char c = b(0);
  size_t n;
  if (c < 0x80) {
    cp = c;
    return 1;
  } else if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
    cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    cp = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    cp = c & 0x07;
  } else {
    return 0;
  }
  if (s.size() < n) return 0;
  for (size_t i = 1; i < n; ++i) {
    if ((b(i) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(i) & 0x3F);
  }
  if ((n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000) || cp > 0x10FFFF ||
      (cp >= 0xD800 && cp <= 0xDFFF))
    return 0;
  return n;
}

void AppendHexBytes(std::string& out, std::string_view bytes) {
  static const char digits[] = "0123456789ABCDEF";
  for (unsigned char c : bytes) {
    out += "\\x";
    out += digits[c >> 4];
    out += digits[c & 0xF];
  }
}

}  // namespace

std::string EscapeLogText(std::string_view Text) {
  std::string out;
  out.reserve(Text.size());
  size_t i = 0;
  while (i < Text.size()) {
    char32_t cp = 0;
    size_t n = Utf8SequenceLength(Text.substr(i), cp);
    if (n == 0) {
      AppendHexBytes(out, Text.substr(i, 1));
      ++i;
      continue;
    }
    if (cp == '\r')
      out += "\\r";
    else if (cp == '\n')
      out += "\\n";
    else if (cp == '\t')
      out += "\\t";
    else if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029)
      AppendHexBytes(out, Text.substr(i, n));
    else
      out.append(Text.substr(i, n));
    i += n;
  }
  return out;
}

std::string LogValue(std::string_view Value) {
  size_t i = 0;
  for (size_t chars = 0; i < Value.size(); ++chars) {
    if (chars == kLogValueMax) return std::string(Value.substr(0, i)) + "…";
    char32_t cp = 0;
    size_t n = Utf8SequenceLength(Value.substr(i), cp);
    i += n == 0 ? 1 : n;
  }
  return std::string(Value);
}

bool AppendLogLine(std::string_view Head, std::string_view Message) {
  std::string line;
  line.reserve(Head.size() + Message.size() + 3);
  line.append(Head);
  line += '\t';
  line += EscapeLogText(Message);
  line += "\r\n";
  std::string path = GetLogFileName();
  std::lock_guard lock(LogMutex());
  int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  // One write call per line: with O_APPEND the line lands whole even beside another process.
  size_t done = 0;
  bool ok = true;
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
  if (Check == 0) return IsDigitsOnly(Value);
  if (Check == 1) return HasNoDigits(Value);
  return true;
}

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
  return Text.starts_with("29") && rtl::Utf8Length(Text) == 13;
}

bool IsEanBarcode(const std::string& Text) {
  return IsDigitsOnly(Text) && (Text.size() == 13 || Text.size() == 8);
}

std::string WeightBarcodeItemCode(const std::string& Text) {
  if (!IsEanBarcode(Text)) return "";
  return std::to_string(std::stoi(Text.substr(2, 5)));
}

std::string QuoteText(const std::string& S, char QuoteChar) {
  std::string r(1, QuoteChar);
  for (char c : S) {
    r += c;
    if (c == QuoteChar) r += c;
  }
  r += QuoteChar;
  return r;
}

std::string BuildFieldCondition(const std::string& Prev, const std::string& Field,
                                const std::string& Value, bool Enabled, int Kind, int Check) {
  std::string sep = Separator(Prev);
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

std::string BuildItemSearchFilter(const std::string& Text) {
  if (IsWeightBarcode(Text)) return " and A.Code1=" + QuoteText(WeightBarcodeItemCode(Text), '\'');
  std::string f;
  f += BuildFieldCondition(f, " a.Code1", Text, true, 0, 0);
  // Any text that is not a code or barcode searches the names, also one holding digits
  // ("Молоко 2,5"): a text that narrowed nothing would list the whole depot.
  f += BuildFieldCondition(f, " a.Text", Text, true, 2, IsDigitsOnly(Text) ? 1 : 2);
  f += BuildFieldCondition(f, " A.Barcode", Text, true, 0, 0);
  f += BuildBarcodeCondition(f, Text, true, 0, 0);
  return f.empty() ? "" : " and (" + f + ")";
}
