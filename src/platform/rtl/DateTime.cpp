/*
 * Converts between calendar dates or clock times and the DateTime pair of a day count and ticks,
 * formats DateTimes by pattern, and reads them back. Tokenize splits a pattern into tokens. Render
 * walks those tokens to build text and recurses into the settings' short date and time patterns.
 * ParseDateTime walks the same tokens against input text, collects the fields, and validates them
 * only at the end. Day counts go through DaysFromCivil and CivilFromDays, which count from
 * 1970-01-01; kUnixEpochDays moves them to the 1899-12-30 origin. Two-digit years are expanded
 * around Today, so parsing them depends on the local clock.
 */
#include "platform/rtl/DateTime.h"

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <vector>

namespace rtl {

namespace {

// ValidDate and IncDay reject any year outside this range.
constexpr int kMinYear = 1;
constexpr int kMaxYear = 9999;
// 1970-01-01 counted from 1899-12-30.
constexpr int64_t kUnixEpochDays = 25569;

// kTicksPerSecond is 10000, so one millisecond is 10 ticks.
constexpr int64_t kTicksPerMsec = DateTime::kTicksPerSecond / 1000;
constexpr int64_t kTicksPerMinute = 60 * DateTime::kTicksPerSecond;
constexpr int64_t kTicksPerHour = 60 * kTicksPerMinute;

const char* const kShortDayNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kLongDayNames[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                     "Thursday", "Friday", "Saturday"};
const char* const kShortMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const kLongMonthNames[] = {"January",   "February", "March",    "April",
                                       "May",       "June",     "July",     "August",
                                       "September", "October",  "November", "December"};

// 1900 is not a leap year because it is divisible by 100, while 2000 is a leap year because it is
// divisible by 400.
bool IsLeapYear(int y) {
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// m must already be 1..12, because kDays is indexed without a check; ValidDate tests the month
// first, and && short-circuits before this call.
int DaysInMonth(int y, int m) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeapYear(y) ? 29 : kDays[m - 1];
}

// Proleptic Gregorian calendar, days relative to 1970-01-01.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // The year is made to start in March so the leap day falls at its end; January and February
  // count as months of the previous year.
  y -= m <= 2;
  // An era is 400 years, or 146097 days; subtracting 399 first makes the division floor for
  // negative years.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  // Gives the day within the March-based year: March 1 gives (153*0+2)/5 = 0, and April 1 gives
  // (153*1+2)/5 = 31.
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // The constant moves the origin to 1970-01-01: for 1970-01-01, era 4 gives 584388 and doe
  // 135080, which sum to 719468, so the result is 0.
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// Inverse of DaysFromCivil; z counts days from 1970-01-01.
void CivilFromDays(int64_t z, int& year, int& month, int& day) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  // The three divisions take out the leap days, so yoe lands in 0..399 inside the era.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t y = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // Months 1 and 2 belong to the next civil year because the computed year starts in March.
  year = static_cast<int>(y + (month <= 2));
}

// Moves the count to the platform origin: 1970-01-01 gives 25569, and 1899-12-30 gives 0.
int32_t DaysOf(int year, int month, int day) {
  return static_cast<int32_t>(
      DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) +
      kUnixEpochDays);
}

bool ValidDate(int year, int month, int day) {
  return year >= kMinYear && year <= kMaxYear && month >= 1 && month <= 12 && day >= 1 &&
         day <= DaysInMonth(year, month);
}

bool ValidTime(int hour, int minute, int second, int msec) {
  return hour >= 0 && hour < 24 && minute >= 0 && minute < 60 && second >= 0 && second < 60 &&
         msec >= 0 && msec < 1000;
}

// For example, 01:02:03.004 is 36,000,000 + 1,200,000 + 30,000 + 40 = 37,230,040 ticks.
int64_t TicksOf(int hour, int minute, int second, int msec) {
  return hour * kTicksPerHour + minute * kTicksPerMinute + second * DateTime::kTicksPerSecond +
         msec * kTicksPerMsec;
}

// Works on ASCII only and does not depend on the locale.
char Upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
bool IsLetter(char c) {
  return Upper(c) >= 'A' && Upper(c) <= 'Z';
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

bool StartsWithNoCase(std::string_view s, size_t at, std::string_view prefix) {
  if (s.size() - at < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (Upper(s[at + i]) != Upper(prefix[i])) return false;
  return true;
}

// ---- Pattern tokens ----

enum class Tok {
  Literal,
  DateSep,
  TimeSep,
  Year,   // count 2 or 4
  Month,  // count 1 or 2
  MonthShort,
  MonthLong,
  Day,  // count 1 or 2
  DayShort,
  DayLong,
  Hour,          // count 1 or 2
  Minute,        // count 1 or 2
  Second,        // count 1 or 2
  Msec,          // count 1..3
  AmPmPattern,   // "am/pm" as written in the pattern
  APPattern,     // "a/p" as written in the pattern
  AmPmSettings,  // "ampm": the settings' strings
  ShortDate,
  ShortTime,
  LongTime,
  Combined,  // "c"
};

struct Token {
  Tok kind;
  int count = 0;
  std::string text;  // literal text, or the am/pm letters as written
};

// Runs of one letter in either case become a single token whose count is clipped per kind; any
// character that is not a pattern part ends up in a merged Literal token.
std::vector<Token> Tokenize(std::string_view p) {
  std::vector<Token> out;
  auto literal = [&out](std::string_view s) {
    if (!out.empty() && out.back().kind == Tok::Literal)
      out.back().text.append(s);
    else
      out.push_back({Tok::Literal, 0, std::string(s)});
  };
  // Holds the most recent pattern letter, so that "m" can tell whether it follows an hour.
  char last_letter = ' ';
  size_t i = 0;
  while (i < p.size()) {
    const char starter = p[i];
    char tok = Upper(starter);
    if (IsLetter(starter)) {
      // "m" after an hour part (letters between reset this) is minutes.
      if (tok == 'M' && last_letter == 'H') tok = 'N';
      last_letter = tok;
    }
    // Length of the run of the same letter, either case.
    auto run = [&]() {
      size_t j = i + 1;
      while (j < p.size() && Upper(p[j]) == Upper(starter)) ++j;
      const int n = static_cast<int>(j - i);
      i = j;
      return n;
    };
    switch (tok) {
      case 'Y': {
        const int n = run();
        // "y" and "yy" give a two-digit year, while "yyy" and longer give four digits.
        out.push_back({Tok::Year, n <= 2 ? 2 : 4, {}});
        break;
      }
      case 'M': {
        const int n = run();
        if (n <= 2)
          out.push_back({Tok::Month, n, {}});
        else
          out.push_back({n == 3 ? Tok::MonthShort : Tok::MonthLong, n, {}});
        break;
      }
      case 'D': {
        const int n = run();
        if (n <= 2)
          out.push_back({Tok::Day, n, {}});
        else if (n == 3)
          out.push_back({Tok::DayShort, n, {}});
        else if (n == 4)
          out.push_back({Tok::DayLong, n, {}});
        else
          out.push_back({Tok::ShortDate, n, {}});  // no long date format here
        break;
      }
      case 'H':
        out.push_back({Tok::Hour, std::min(run(), 2), {}});
        break;
      case 'N':
        out.push_back({Tok::Minute, std::min(run(), 2), {}});
        break;
      case 'S':
        out.push_back({Tok::Second, std::min(run(), 2), {}});
        break;
      case 'Z':
        out.push_back({Tok::Msec, std::min(run(), 3), {}});
        break;
      case 'T':
        // A single "t" gives the short time; "tt" or longer gives the long time.
        out.push_back({run() == 1 ? Tok::ShortTime : Tok::LongTime, 0, {}});
        break;
      // A whole run of c's collapses into one Combined token.
      case 'C':
        run();
        out.push_back({Tok::Combined, 0, {}});
        break;
      case 'A':
        // An 'a' that begins none of the three words becomes a literal character; the tests are
        // anchored at i and compare without regard to case.
        if (StartsWithNoCase(p, i, "am/pm")) {
          // The letters are kept as written so Render can echo their case; "AM/PM" prints "AM" or
          // "PM".
          out.push_back({Tok::AmPmPattern, 0, std::string(p.substr(i, 5))});
          i += 5;
        } else if (StartsWithNoCase(p, i, "a/p")) {
          out.push_back({Tok::APPattern, 0, std::string(p.substr(i, 3))});
          i += 3;
        } else if (StartsWithNoCase(p, i, "ampm")) {
          out.push_back({Tok::AmPmSettings, 0, {}});
          i += 4;
        } else {
          literal(p.substr(i, 1));
          ++i;
        }
        break;
      case '/':
        out.push_back({Tok::DateSep, 0, {}});
        ++i;
        break;
      case ':':
        out.push_back({Tok::TimeSep, 0, {}});
        ++i;
        break;
      case '\'':
      case '"': {
        // Quoted text up to the same quote (or the end) is copied as it stands.
        const size_t end = p.find(starter, i + 1);
        const size_t stop = end == std::string_view::npos ? p.size() : end;
        literal(p.substr(i + 1, stop - i - 1));
        i = end == std::string_view::npos ? p.size() : end + 1;
        break;
      }
      default:
        literal(p.substr(i, 1));
        ++i;
        break;
    }
  }
  return out;
}

// One am/pm token switches every hour token of the same pattern to the 12-hour clock; nested
// patterns decide this for themselves.
bool HasAmPm(const std::vector<Token>& toks) {
  return std::any_of(toks.begin(), toks.end(), [](const Token& t) {
    return t.kind == Tok::AmPmPattern || t.kind == Tok::APPattern || t.kind == Tok::AmPmSettings;
  });
}

// Zero-pads to the requested width, so 7 with width 2 gives "07"; a wider value is kept whole, not
// cut.
void AppendNumber(std::string& out, int value, int digits) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%0*d", digits, value);
  out += buf;
}

// Settings patterns may name other settings patterns ("c" inside a short date); the depth
// limit keeps such a loop finite.
constexpr int kMaxNesting = 2;

void Render(std::string& out, std::string_view pattern, const DateTime& dt, const DateParts& dp,
            const FormatSettings& fs, int depth) {
  // Depth 0 is the caller's pattern and nested settings patterns render at depth 1; a pattern
  // reached at depth 2 adds nothing.
  if (depth >= kMaxNesting) return;
  const std::vector<Token> toks = Tokenize(pattern);
  const bool twelve_hour = HasAmPm(toks);
  // DayOfWeek returns 1..7, so wd indexes the name tables as 0..6 starting from Sunday.
  const int wd = DayOfWeek(dt) - 1;
  for (const Token& t : toks) {
    switch (t.kind) {
      case Tok::Literal:
        out += t.text;
        break;
      case Tok::DateSep:
        out += fs.DateSeparator;
        break;
      case Tok::TimeSep:
        out += fs.TimeSeparator;
        break;
      case Tok::Year:
        if (t.count == 2)
          AppendNumber(out, dp.year % 100, 2);
        else
          AppendNumber(out, dp.year, 4);
        break;
      case Tok::Month:
        AppendNumber(out, dp.month, t.count);
        break;
      case Tok::MonthShort:
        out += kShortMonthNames[dp.month - 1];
        break;
      case Tok::MonthLong:
        out += kLongMonthNames[dp.month - 1];
        break;
      case Tok::Day:
        AppendNumber(out, dp.day, t.count);
        break;
      case Tok::DayShort:
        out += kShortDayNames[wd];
        break;
      case Tok::DayLong:
        out += kLongDayNames[wd];
        break;
      case Tok::Hour: {
        int h = dp.hour;
        // On the 12-hour clock, hour 0 prints 12, 13 prints 1, and 12 stays 12.
        if (twelve_hour) h = h == 0 ? 12 : (h > 12 ? h - 12 : h);
        AppendNumber(out, h, t.count);
        break;
      }
      case Tok::Minute:
        AppendNumber(out, dp.minute, t.count);
        break;
      case Tok::Second:
        AppendNumber(out, dp.second, t.count);
        break;
      case Tok::Msec:
        AppendNumber(out, dp.msec, t.count);
        break;
      case Tok::AmPmPattern:
        // Picks the letters before or after the slash as written: "Am/Pm" prints "Am" before noon
        // and "Pm" from noon on.
        out += dp.hour < 12 ? t.text.substr(0, 2) : t.text.substr(3, 2);
        break;
      case Tok::APPattern:
        out += dp.hour < 12 ? t.text.substr(0, 1) : t.text.substr(2, 1);
        break;
      case Tok::AmPmSettings:
        out += dp.hour < 12 ? fs.TimeAMString : fs.TimePMString;
        break;
      case Tok::ShortDate:
        Render(out, fs.ShortDateFormat, dt, dp, fs, depth + 1);
        break;
      case Tok::ShortTime:
        Render(out, fs.ShortTimeFormat, dt, dp, fs, depth + 1);
        break;
      case Tok::LongTime:
        Render(out, fs.LongTimeFormat, dt, dp, fs, depth + 1);
        break;
      case Tok::Combined:
        Render(out, fs.ShortDateFormat, dt, dp, fs, depth + 1);
        // At exactly midnight only the date is printed.
        if (dp.hour != 0 || dp.minute != 0 || dp.second != 0 || dp.msec != 0) {
          out += ' ';
          Render(out, fs.LongTimeFormat, dt, dp, fs, depth + 1);
        }
        break;
    }
  }
}

// ---- Parsing ----

int CurrentYear() {
  int y = 0, m = 0, d = 0;
  // Today counts platform days, so the epoch offset is removed before CivilFromDays.
  CivilFromDays(Today().days - kUnixEpochDays, y, m, d);
  return y;
}

// Two-digit years fall within 50 years either side of the current year.
int ExpandTwoDigitYear(int yy) {
  // In 2024, base is 1974: yy 30 gives 1930, which is below base, so it becomes 2030, while yy 80
  // gives 1980; results run from base to base + 99.
  const int base = CurrentYear() - 50;
  int y = yy + base / 100 * 100;
  if (y < base) y += 100;
  return y;
}

size_t SkipBlanks(std::string_view s, size_t i) {
  while (i < s.size() && s[i] == ' ') ++i;
  return i;
}

}  // namespace

DateTime EncodeDate(int year, int month, int day) {
  // The returned value has a time of day of zero.
  if (!ValidDate(year, month, day)) throw std::invalid_argument("Invalid date");
  return {DaysOf(year, month, day), 0};
}

DateTime EncodeTime(int hour, int minute, int second, int msec) {
  // The returned value has days 0, which is 1899-12-30.
  if (!ValidTime(hour, minute, second, msec)) throw std::invalid_argument("Invalid time");
  return {0, TicksOf(hour, minute, second, msec)};
}

DateTime EncodeDateTime(const DateParts& p) {
  // The date is validated first, so a bad date throws before the time is checked.
  const DateTime d = EncodeDate(p.year, p.month, p.day);
  const DateTime t = EncodeTime(p.hour, p.minute, p.second, p.msec);
  return {d.days, t.ticks};
}

DateParts DecodeDateTime(const DateTime& dt) {
  DateParts p;
  // Assumes ticks lies in [0, kTicksPerDay); a larger value would give an hour above 23.
  CivilFromDays(static_cast<int64_t>(dt.days) - kUnixEpochDays, p.year, p.month, p.day);
  const int64_t t = dt.ticks;
  p.hour = static_cast<int>(t / kTicksPerHour);
  p.minute = static_cast<int>(t % kTicksPerHour / kTicksPerMinute);
  p.second = static_cast<int>(t % kTicksPerMinute / DateTime::kTicksPerSecond);
  // Ticks below a millisecond are dropped, never rounded up into the next second.
  p.msec = static_cast<int>(t % DateTime::kTicksPerSecond / kTicksPerMsec);
  return p;
}

int DayOfWeek(const DateTime& dt) {
  // Day 0, 1899-12-30, was a Saturday.
  const int64_t r = (static_cast<int64_t>(dt.days) + 6) % 7;
  return static_cast<int>(r < 0 ? r + 7 : r) + 1;
}

DateTime DateOf(const DateTime& dt) {
  return {dt.days, 0};
}

DateTime TimeOf(const DateTime& dt) {
  return {0, dt.ticks};
}

DateTime IncDay(const DateTime& dt, int days) {
  const int64_t d = static_cast<int64_t>(dt.days) + days;
  // The sum is taken in 64 bits before being compared with the day counts of 0001-01-01 and
  // 9999-12-31, so a large days argument cannot wrap.
  if (d < DaysOf(kMinYear, 1, 1) || d > DaysOf(kMaxYear, 12, 31))
    throw std::invalid_argument("Invalid date");
  return {static_cast<int32_t>(d), dt.ticks};
}

DateTime Now() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm local{};
  localtime_r(&ts.tv_sec, &local);
  // A leap second reads as the last second of the minute.
  const int second = std::min(local.tm_sec, 59);
  return {DaysOf(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday),
          TicksOf(local.tm_hour, local.tm_min, second, 0) + ts.tv_nsec / 100000};
}

DateTime Today() {
  return DateOf(Now());
}

DateTime TimeNow() {
  return TimeOf(Now());
}

std::string FormatDateTime(std::string_view pattern, const DateTime& dt, const FormatSettings& fs) {
  std::string out;
  // An empty pattern is replaced by "c", the short date plus the long time.
  Render(out, pattern.empty() ? std::string_view("c") : pattern, dt, DecodeDateTime(dt), fs, 0);
  return out;
}

std::string DateTimeToStr(const DateTime& dt, const FormatSettings& fs) {
  return FormatDateTime("c", dt, fs);
}

std::string DateToStr(const DateTime& dt, const FormatSettings& fs) {
  return FormatDateTime(fs.ShortDateFormat, dt, fs);
}

std::string TimeToStr(const DateTime& dt, const FormatSettings& fs) {
  return FormatDateTime(fs.LongTimeFormat, dt, fs);
}

// Each token consumes input at pos through number, match or half_of_day; the first mismatch
// returns nothing.
std::optional<DateTime> ParseDateTime(std::string_view text, std::string_view pattern,
                                      const FormatSettings& fs) {
  const std::vector<Token> toks = Tokenize(pattern);
  // -1 marks a date field the pattern did not read; time fields default to zero.
  int year = -1, month = -1, day = -1;
  int hour = 0, minute = 0, second = 0, msec = 0;
  bool year_short = false;
  enum { kNoHalf, kAm, kPm } half = kNoHalf;
  bool twelve_hour = false;

  size_t pos = SkipBlanks(text, 0);
  // Reads 1..max_digits digits.
  auto number = [&](int max_digits, int& value, int* digits_read = nullptr) {
    int n = 0, v = 0;
    while (n < max_digits && pos < text.size() && IsDigit(text[pos])) {
      v = v * 10 + (text[pos] - '0');
      ++pos;
      ++n;
    }
    if (n == 0) return false;
    value = v;
    if (digits_read) *digits_read = n;
    return true;
  };
  // Matches `s` exactly, or without regard to ASCII case.
  auto match = [&](std::string_view s, bool nocase) {
    // text.size() - pos is the remaining length; pos never passes text.size().
    if (text.size() - pos < s.size()) return false;
    for (size_t k = 0; k < s.size(); ++k) {
      const char a = text[pos + k], b = s[k];
      if (nocase ? Upper(a) != Upper(b) : a != b) return false;
    }
    pos += s.size();
    return true;
  };
  // Picks whichever of two words stands at the current position.
  auto half_of_day = [&](std::string_view am, std::string_view pm) {
    // Set even when neither word matches, though the parse then fails anyway.
    twelve_hour = true;
    if (!am.empty() && match(am, true)) {
      half = kAm;
      return true;
    }
    if (!pm.empty() && match(pm, true)) {
      half = kPm;
      return true;
    }
    return false;
  };

  for (const Token& t : toks) {
    bool ok = true;
    switch (t.kind) {
      case Tok::Literal:
        for (const char c : t.text) {
          if (c == ' ') {
            // A blank stands for any run of blanks.
            if (pos >= text.size() || text[pos] != ' ') return std::nullopt;
            pos = SkipBlanks(text, pos);
          } else if (!match(std::string_view(&c, 1), IsLetter(c))) {
            return std::nullopt;
          }
        }
        break;
      case Tok::DateSep:
        ok = match(fs.DateSeparator, false);
        break;
      case Tok::TimeSep:
        ok = match(fs.TimeSeparator, false);
        break;
      case Tok::Year: {
        int digits = 0;
        ok = number(t.count, year, &digits);
        // With "yyyy", the input "24" reads two digits and is later expanded as a short year,
        // while "024" gives year 24.
        year_short = digits <= 2;
        break;
      }
      case Tok::Month:
        // Up to two digits are read whatever the count, so "m" also accepts "12".
        ok = number(2, month);
        break;
      case Tok::Day:
        ok = number(2, day);
        break;
      case Tok::Hour:
        ok = number(2, hour);
        break;
      case Tok::Minute:
        ok = number(2, minute);
        break;
      case Tok::Second:
        ok = number(2, second);
        break;
      case Tok::Msec:
        ok = number(3, msec);
        break;
      case Tok::AmPmPattern:
        ok = half_of_day("am", "pm");
        break;
      case Tok::APPattern:
        ok = half_of_day("a", "p");
        break;
      case Tok::AmPmSettings:
        ok = half_of_day(fs.TimeAMString, fs.TimePMString);
        break;
      // For example, "mmm", "dddd", "c" and "t" make the parse fail.
      default:  // names and nested formats are not read back
        return std::nullopt;
    }
    if (!ok) return std::nullopt;
  }
  // Trailing blanks are allowed; any other leftover text fails the parse.
  if (SkipBlanks(text, pos) != text.size()) return std::nullopt;

  const bool has_date = year >= 0 || month >= 0 || day >= 0;
  // A date must be read entirely or not at all; with no date fields, the result keeps days 0.
  if (has_date && (year < 0 || month < 0 || day < 0)) return std::nullopt;
  if (twelve_hour) {
    if (hour < 1 || hour > 12) return std::nullopt;
    // Reaching here means half was set by a match, so 12 am gives 0, 12 pm gives 12, and 1 pm
    // gives 13.
    hour = hour % 12 + (half == kPm ? 12 : 0);
  }
  if (!ValidTime(hour, minute, second, msec)) return std::nullopt;
  DateTime result{0, TicksOf(hour, minute, second, msec)};
  if (has_date) {
    // Expansion happens before ValidDate, so "29/02/23" fails because 2023 is not a leap year.
    if (year_short) year = ExpandTwoDigitYear(year);
    if (!ValidDate(year, month, day)) return std::nullopt;
    result.days = DaysOf(year, month, day);
  }
  return result;
}

}  // namespace rtl
