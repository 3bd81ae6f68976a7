/*
 * Tests the date-time library in four areas: formatting by pattern letters and settings, calendar
 * encoding and decoding against a day count whose day 0 is 1899-12-30, the wall-clock readers, and
 * parsing text back by the same patterns. A DateTime holds a day number and ticks within that day.
 * The helpers At and LocalClock build expected values, and the parameterized suites print each
 * case by its text so a failure names it. Impossible parts make encoding throw
 * std::invalid_argument, while text that does not fit makes parsing return nullopt.
 */
#include <gtest/gtest.h>
#include <time.h>

#include <stdexcept>
#include <string>

#include "platform/rtl/DateTime.h"

namespace rtl {

// Readable failures: a test-only printer for this translation unit.
static void PrintTo(const DateTime& dt, std::ostream* os) {
  *os << FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", dt, FormatSettings{}) << " (" << dt.days << ", "
      << dt.ticks << ')';
}

namespace {

// Throws std::invalid_argument for impossible parts, as EncodeDateTime does; the namespace-scope
// constants below call it during static initialization, where a throw would end the program before
// any test runs.
DateTime At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
  return EncodeDateTime({y, mo, d, h, mi, s, ms});
}

// Both time formats are hh:nn:ss, so TimeToStr with these settings prints midnight as 00:00:00,
// the same text the default settings give for kAfternoon.
FormatSettings SessionSettings() {
  FormatSettings fs;
  fs.CurrencyFormat = 0;
  fs.LongTimeFormat = "hh:nn:ss";
  fs.ShortTimeFormat = "hh:nn:ss";
  return fs;
}

// One parameter of FormatDateTimeDefaults: the pattern, the moment to format and the exact text
// expected under default settings.
struct FormatCase {
  const char* pattern;
  DateTime at;
  const char* expected;
};

// gtest finds this overload through argument-dependent lookup and uses it for parameter values in
// failure output; only the pattern is printed, since the expected text already shows in the failed
// comparison.
void PrintTo(const FormatCase& c, std::ostream* os) {
  *os << '"' << c.pattern << '"';
}

class FormatDateTimeDefaults : public testing::TestWithParam<FormatCase> {};

// Default settings are used, so the separator placeholders print as '/' and ':' (dd/MM/yyyy gives
// 07/03/2025), while a '.' in a pattern is copied as it is.
TEST_P(FormatDateTimeDefaults, FormatsWithProcessWideSettings) {
  const FormatCase& c = GetParam();
  EXPECT_EQ(FormatDateTime(c.pattern, c.at, FormatSettings{}), c.expected);
}

// kAfternoon has nonzero seconds and 45 milliseconds, so "zzz" gives 045 and "z" gives 45;
// kFiveAfterOne has zero seconds, which shows up as the :00 in the HH:mm:ss case.
const DateTime kAfternoon = At(2025, 3, 7, 13, 5, 9, 45);
const DateTime kFiveAfterOne = At(2025, 3, 7, 13, 5);

// Upper-case MM right after an hour part gives minutes (13:05), and elsewhere the month (03), just
// as lower-case mm does.
INSTANTIATE_TEST_SUITE_P(SystemPatterns, FormatDateTimeDefaults,
                         testing::Values(FormatCase{"hh:nn:ss", kFiveAfterOne, "13:05:00"},
                                         FormatCase{"dd.mm.yyyy HH:mm", kFiveAfterOne,
                                                    "07.03.2025 13:05"},
                                         FormatCase{"dd/MM/yyyy", kFiveAfterOne, "07/03/2025"},
                                         FormatCase{"HH:mm", kFiveAfterOne, "13:05"},
                                         FormatCase{"dd.MM.yyyy", kFiveAfterOne, "07.03.2025"},
                                         FormatCase{"HH:mm:ss", kFiveAfterOne, "13:05:00"}));

// Three y letters still give the four-digit year 2025; "ampm" without a slash prints upper case
// even in a lower-case pattern; hour 0 prints as 12 am and 12 as 12 pm, but without an am/pm part
// midnight stays 00.
INSTANTIATE_TEST_SUITE_P(
    PatternRules, FormatDateTimeDefaults,
    testing::Values(
        // Letters in either case.
        FormatCase{"YYYY-MM-DD", kAfternoon, "2025-03-07"},
        FormatCase{"HH:NN:SS", kAfternoon, "13:05:09"}, FormatCase{"d/m/yy", kAfternoon, "7/3/25"},
        FormatCase{"yyy", kAfternoon, "2025"},
        // "m" right after an hour part is minutes, elsewhere the month; only letters between
        // break the link.
        FormatCase{"hh:mm", kAfternoon, "13:05"}, FormatCase{"h mm", kAfternoon, "13 05"},
        FormatCase{"hh'h'mm", kAfternoon, "13h05"},
        FormatCase{"mm/dd hh:mm", kAfternoon, "03/07 13:05"},
        FormatCase{"hh x mm", kAfternoon, "13 x 03"},
        FormatCase{"hh:nn:mm", kAfternoon, "13:05:03"},
        // Fractions of a second.
        FormatCase{"ss.zzz", kAfternoon, "09.045"}, FormatCase{"s.z", kAfternoon, "9.45"},
        // An am/pm part anywhere turns the hours to 12.
        FormatCase{"h:nn am/pm", kAfternoon, "1:05 pm"},
        FormatCase{"hh:nn AM/PM", kAfternoon, "01:05 PM"},
        FormatCase{"h:nn a/p", kAfternoon, "1:05 p"},
        FormatCase{"h:nn ampm", kAfternoon, "1:05 PM"}, FormatCase{"am/pm h", kAfternoon, "pm 1"},
        FormatCase{"h:nn am/pm", At(2025, 3, 7, 0, 30), "12:30 am"},
        FormatCase{"h:nn am/pm", At(2025, 3, 7, 12, 0), "12:00 pm"},
        FormatCase{"hh:nn", At(2025, 3, 7, 0, 30), "00:30"},
        // Names.
        FormatCase{"ddd dddd mmm mmmm", kAfternoon, "Fri Friday Mar March"},
        // Quoted text and other characters are copied.
        FormatCase{"'dd' \"mm\" dd", kAfternoon, "dd mm 07"},
        FormatCase{"dd 'hh", kAfternoon, "07 hh"},
        FormatCase{"dd-mm-yyyy, р.", kAfternoon, "07-03-2025, р."},
        // "c" and the empty pattern: short date and long time, no time at midnight.
        FormatCase{"c", kAfternoon, "07/03/2025 13:05:09"},
        FormatCase{"", kAfternoon, "07/03/2025 13:05:09"},
        FormatCase{"c", At(2025, 3, 7), "07/03/2025"},
        FormatCase{"", At(2025, 3, 7), "07/03/2025"}));

// '/' and ':' in a pattern are placeholders filled from DateSeparator and TimeSeparator, so with
// '.' and '-' set, 13:05 prints as 13-05.
TEST(FormatDateTime, SeparatorsComeFromTheSettings) {
  FormatSettings fs;
  fs.DateSeparator = ".";
  fs.TimeSeparator = "-";
  EXPECT_EQ(FormatDateTime("dd/MM/yyyy", kFiveAfterOne, fs), "07.03.2025");
  EXPECT_EQ(FormatDateTime("dd/MM/yyyy HH:mm", kFiveAfterOne, fs), "07.03.2025 13-05");
  // Quoted separators are text, not placeholders.
  EXPECT_EQ(FormatDateTime("dd'/'mm", kFiveAfterOne, fs), "07/03");
}

// "c" expands to ShortDateFormat and LongTimeFormat; when both of those are "c" again, the
// expansion must stop rather than recurse without end. Only the absence of a throw is checked, not
// the text.
TEST(FormatDateTime, SettingsPatternsThatNameEachOtherStayFinite) {
  FormatSettings fs;
  fs.ShortDateFormat = "c";
  fs.LongTimeFormat = "c";
  EXPECT_NO_THROW(FormatDateTime("c", kAfternoon, fs));
}

// DateTimeToStr joins the short date and long time, and leaves the time out only when ticks are
// exactly zero. One millisecond past midnight keeps the time, but the long time has no
// milliseconds, so it prints 00:00:00.
TEST(DateTimeToStr, ShortDateAndLongTimeOfTheSettings) {
  const FormatSettings process;
  const FormatSettings session = SessionSettings();
  EXPECT_EQ(DateTimeToStr(kAfternoon, process), "07/03/2025 13:05:09");
  EXPECT_EQ(DateTimeToStr(At(2025, 3, 7), process), "07/03/2025");
  // One millisecond past midnight is not midnight.
  EXPECT_EQ(DateTimeToStr(At(2025, 3, 7, 0, 0, 0, 1), process), "07/03/2025 00:00:00");
  EXPECT_EQ(DateToStr(kAfternoon, process), "07/03/2025");
  EXPECT_EQ(TimeToStr(kAfternoon, process), "13:05:09");
  EXPECT_EQ(TimeToStr(kAfternoon, session), "13:05:09");
  EXPECT_EQ(TimeToStr(At(2025, 3, 7, 0, 0, 0), session), "00:00:00");
}

// ---- Calendar ----

TEST(EncodeDate, CountsDaysFromTheEpoch) {
  // Worked count: 1899-12-30 is 0 and 1900-01-01 is 2; January adds 31 and February 1900 (not a
  // leap year) adds 28, so 1900-03-01 is 2 + 31 + 28 = 61.
  struct Case {
    int y, m, d;
    int32_t days;
  };
  const Case cases[] = {{1899, 12, 30, 0},  {1899, 12, 29, -1},     {1900, 1, 1, 2},
                        {1900, 3, 1, 61},   {2000, 2, 29, 36585},   {2025, 3, 7, 45723},
                        {1, 1, 1, -693593}, {9999, 12, 31, 2958465}};
  // Each date is checked both ways: encoding gives the day count with zero ticks, and decoding
  // that value gives the same year, month and day back.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.y << '-' << c.m << '-' << c.d);
    const DateTime dt = EncodeDate(c.y, c.m, c.d);
    EXPECT_EQ(dt.days, c.days);
    EXPECT_EQ(dt.ticks, 0);
    const DateParts p = DecodeDateTime(dt);
    EXPECT_EQ(p.year, c.y);
    EXPECT_EQ(p.month, c.m);
    EXPECT_EQ(p.day, c.d);
  }
}

TEST(EncodeDateTime, RoundTripsThroughDecode) {
  // These include a time on a day before the epoch (negative day count) and both ends of the year
  // range, down to the last millisecond of 9999.
  const DateParts cases[] = {{1899, 12, 30, 0, 0, 0, 0},
                             {1899, 12, 29, 6, 0, 0, 0},
                             {2024, 2, 29, 12, 34, 56, 789},
                             {1, 1, 1, 0, 0, 0, 0},
                             {9999, 12, 31, 23, 59, 59, 999}};
  for (const DateParts& p : cases) {
    SCOPED_TRACE(testing::Message() << p.year << '-' << p.month << '-' << p.day);
    const DateParts back = DecodeDateTime(EncodeDateTime(p));
    EXPECT_EQ(back.year, p.year);
    EXPECT_EQ(back.month, p.month);
    EXPECT_EQ(back.day, p.day);
    EXPECT_EQ(back.hour, p.hour);
    EXPECT_EQ(back.minute, p.minute);
    EXPECT_EQ(back.second, p.second);
    EXPECT_EQ(back.msec, p.msec);
  }
  // A tick is a ten-thousandth of a second: 13:05:09 is 47109 seconds, which is 471090000 ticks,
  // and 45 ms adds 450, for 471090450.
  EXPECT_EQ(EncodeTime(13, 5, 9, 45).ticks, ((13 * 60 + 5) * 60 + 9) * 10000 + 450);
}

TEST(EncodeDateTime, RejectsImpossibleDatesAndTimes) {
  // Each entry breaks one rule: Feb 29 outside a leap year (1900 is a century year and not a leap
  // year), a day past the month's end, month 0 or 13, day 0, year outside 1..9999, hour 24, minute
  // or second 60, millisecond 1000, or a negative hour.
  const DateParts bad[] = {
      {2025, 2, 29, 0, 0, 0, 0},   {2024, 2, 30, 0, 0, 0, 0}, {1900, 2, 29, 0, 0, 0, 0},
      {2025, 4, 31, 0, 0, 0, 0},   {2025, 13, 1, 0, 0, 0, 0}, {2025, 0, 1, 0, 0, 0, 0},
      {2025, 1, 0, 0, 0, 0, 0},    {0, 1, 1, 0, 0, 0, 0},     {10000, 1, 1, 0, 0, 0, 0},
      {2025, 1, 1, 24, 0, 0, 0},   {2025, 1, 1, 0, 60, 0, 0}, {2025, 1, 1, 0, 0, 60, 0},
      {2025, 1, 1, 0, 0, 0, 1000}, {2025, 1, 1, -1, 0, 0, 0}};
  for (const DateParts& p : bad) {
    SCOPED_TRACE(testing::Message() << p.year << '-' << p.month << '-' << p.day << ' ' << p.hour
                                    << ':' << p.minute << ':' << p.second << '.' << p.msec);
    EXPECT_THROW(EncodeDateTime(p), std::invalid_argument);
  }
}

// kTicksPerDay - 1 is one tick before the end of day 0; decoding truncates ticks to whole
// milliseconds rather than rounding, so the result stays on 30 December at 23:59:59.999.
TEST(DecodeDateTime, DropsTicksBelowAMillisecond) {
  const DateTime almost_midnight{0, DateTime::kTicksPerDay - 1};
  const DateParts p = DecodeDateTime(almost_midnight);
  EXPECT_EQ(p.day, 30);
  EXPECT_EQ(p.hour, 23);
  EXPECT_EQ(p.second, 59);
  EXPECT_EQ(p.msec, 999);
}

// Days are numbered 1 for Sunday through 7 for Saturday; day 0 is a Saturday, and day -1 gives
// Friday (6), so negative day counts wrap the right way.
TEST(DayOfWeek, CountsFromSunday) {
  EXPECT_EQ(DayOfWeek(At(2025, 3, 9)), 1);      // Sunday
  EXPECT_EQ(DayOfWeek(At(2025, 3, 7, 23)), 6);  // Friday
  EXPECT_EQ(DayOfWeek(At(1899, 12, 30)), 7);    // Saturday, day 0
  EXPECT_EQ(DayOfWeek(At(1899, 12, 29)), 6);    // before the epoch
  EXPECT_EQ(DayOfWeek(At(1, 1, 1)), 2);         // Monday
}

// DateOf keeps the day with zero ticks and TimeOf keeps the ticks with day 0. IncDay moves whole
// days and keeps the time, and it throws std::invalid_argument when the result leaves years
// 1..9999.
TEST(DateOfTimeOfIncDay, SplitAndShift) {
  EXPECT_EQ(DateOf(kAfternoon), At(2025, 3, 7));
  EXPECT_EQ(TimeOf(kAfternoon), EncodeTime(13, 5, 9, 45));
  EXPECT_EQ(IncDay(At(2024, 2, 28, 10), 1), At(2024, 2, 29, 10));
  EXPECT_EQ(IncDay(At(2025, 2, 28, 10), 1), At(2025, 3, 1, 10));
  EXPECT_EQ(IncDay(At(2025, 1, 1), -1), At(2024, 12, 31));
  EXPECT_EQ(IncDay(At(2025, 3, 7), 40), At(2025, 4, 16));
  EXPECT_THROW(IncDay(At(9999, 12, 31), 1), std::invalid_argument);
  EXPECT_THROW(IncDay(At(1, 1, 1), -1), std::invalid_argument);
}

// The local wall clock read the way Now reads it: CLOCK_REALTIME, to a ten-thousandth of a
// second. time() is no witness: it reads a coarser clock that turns its second up to a tick
// after CLOCK_REALTIME does.
DateTime LocalClock() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm local{};
  localtime_r(&ts.tv_sec, &local);
  // A leap second reads as tm_sec 60, which At would reject, so it is clamped to 59.
  const DateTime whole = At(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                            local.tm_min, local.tm_sec < 60 ? local.tm_sec : 59);
  // With 10000 ticks per second, each tick is 100000 ns; for example, tv_nsec 45000000 adds 450
  // ticks.
  return {whole.days, whole.ticks + ts.tv_nsec / (1'000'000'000 / DateTime::kTicksPerSecond)};
}

// LocalClock reads before and after bracket Now, so Now must fall between them. Today may land on
// either day if midnight passes between the reads, and TimeNow's ticks are compared only when no
// midnight came between them.
TEST(Now, ReadsTheLocalWallClock) {
  const DateTime before = LocalClock();
  const DateTime now = Now();
  const DateTime today = Today();
  const DateTime time_now = TimeNow();
  const DateTime after = LocalClock();
  EXPECT_LE(before, now);
  EXPECT_LE(now, after);
  EXPECT_EQ(today.ticks, 0);
  EXPECT_TRUE(today.days == before.days || today.days == after.days);
  EXPECT_EQ(time_now.days, 0);
  if (before.days == after.days) {
    EXPECT_LE(before.ticks, time_now.ticks);
    EXPECT_LE(time_now.ticks, after.ticks);
  }
}

// ---- Parsing ----

struct ParseCase {
  const char* text;
  const char* pattern;
  DateTime expected;
};

void PrintTo(const ParseCase& c, std::ostream* os) {
  *os << '"' << c.text << "\" as \"" << c.pattern << '"';
}

class ParseDateTimeReads : public testing::TestWithParam<ParseCase> {};

// Each text must parse under default settings to exactly the expected value; patterns with no date
// fields yield day 0, as the EncodeTime expectations show.
TEST_P(ParseDateTimeReads, TheValueThePatternLaysOut) {
  const ParseCase& c = GetParam();
  const std::optional<DateTime> got = ParseDateTime(c.text, c.pattern, FormatSettings{});
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(*got, c.expected);
}

// Shows what the parser accepts: one-digit fields under two-letter codes, surrounding spaces, a
// run of spaces for a single one, adjacent fields split by width (ddmmyyyy), and yy 25 read as
// 2025. On a 12-hour clock, 12 AM is hour 0 and 12 P is noon.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseDateTimeReads,
    testing::Values(ParseCase{"07/03/2025", "dd/MM/yyyy", At(2025, 3, 7)},
                    ParseCase{"7/3/2025", "dd/MM/yyyy", At(2025, 3, 7)},
                    ParseCase{" 07/03/2025 ", "dd/MM/yyyy", At(2025, 3, 7)},
                    ParseCase{"29/02/2024", "dd/mm/yyyy", At(2024, 2, 29)},
                    ParseCase{"07.03.2025 13:05", "dd.mm.yyyy HH:mm", At(2025, 3, 7, 13, 5)},
                    ParseCase{"07.03.2025   13:05", "dd.mm.yyyy HH:mm", At(2025, 3, 7, 13, 5)},
                    ParseCase{"13:05:09", "hh:nn:ss", EncodeTime(13, 5, 9)},
                    ParseCase{"13:05:09.045", "hh:nn:ss.zzz", EncodeTime(13, 5, 9, 45)},
                    ParseCase{"01:05 pm", "hh:nn am/pm", EncodeTime(13, 5, 0)},
                    ParseCase{"12:00 AM", "hh:nn am/pm", EncodeTime(0, 0, 0)},
                    ParseCase{"12:00 P", "hh:nn a/p", EncodeTime(12, 0, 0)},
                    ParseCase{"07032025", "ddmmyyyy", At(2025, 3, 7)},
                    ParseCase{"2025-03-07T13:05", "yyyy-mm-dd'T'hh:nn", At(2025, 3, 7, 13, 5)},
                    ParseCase{"07/03/25", "dd/mm/yy", At(2025, 3, 7)}));

// Separator placeholders in the pattern match only the separators in the settings, so with '-'
// set, text with '/' is refused.
TEST(ParseDateTime, SeparatorsComeFromTheSettings) {
  FormatSettings fs;
  fs.DateSeparator = "-";
  fs.TimeSeparator = ".";
  EXPECT_EQ(ParseDateTime("07-03-2025 13.05", "dd/mm/yyyy hh:nn", fs), At(2025, 3, 7, 13, 5));
  EXPECT_EQ(ParseDateTime("07/03/2025", "dd/mm/yyyy", fs), std::nullopt);
}

// Every pattern and value is formatted, then parsed back. A pattern with no y letter carries only
// the time, so it reads back as TimeOf(v) on day 0.
TEST(ParseDateTime, ReadsBackWhatFormatWrote) {
  const char* patterns[] = {"dd/MM/yyyy HH:mm:ss", "dd.mm.yyyy HH:mm:ss", "hh:nn:ss.zzz",
                            "d/m/yyyy h:n:s am/pm", "yyyymmddhhnnss"};
  const DateTime values[] = {At(2025, 3, 7, 13, 5, 9), At(2000, 12, 31, 0, 0, 0),
                             At(1999, 1, 1, 23, 59, 59), At(2024, 2, 29, 12, 0, 1)};
  for (const char* p : patterns) {
    for (const DateTime& v : values) {
      const std::string text = FormatDateTime(p, v, FormatSettings{});
      SCOPED_TRACE(text);
      const std::optional<DateTime> back = ParseDateTime(text, p, FormatSettings{});
      ASSERT_TRUE(back.has_value());
      const bool has_date = std::string(p).find('y') != std::string::npos;
      EXPECT_EQ(*back, has_date ? v : TimeOf(v));
    }
  }
}

TEST(ParseDateTime, RefusesWhatDoesNotFit) {
  struct Case {
    const char* text;
    const char* pattern;
  };
  const Case cases[] = {
      {"31/02/2025", "dd/mm/yyyy"},                // no such day
      {"29/02/2025", "dd/mm/yyyy"},                // not a leap year
      {"00/03/2025", "dd/mm/yyyy"},                // day zero
      {"07/13/2025", "dd/mm/yyyy"},                // month 13
      {"07/03/0000", "dd/mm/yyyy"},                // year zero
      {"07/03/2025x", "dd/mm/yyyy"},               // trailing garbage
      {"07/03/2025 13:05", "dd/mm/yyyy"},          // more than the pattern
      {"07/03", "dd/mm/yyyy"},                     // missing year
      {"07/03/", "dd/mm/yyyy"},                    // missing digits
      {"", "dd/mm/yyyy"},                          // nothing
      {"07.03.2025", "dd/mm/yyyy"},                // wrong separator
      {"ab/03/2025", "dd/mm/yyyy"},                // not digits
      {"-7/03/2025", "dd/mm/yyyy"},                // sign
      {"123/03/2025", "dd/mm/yyyy"},               // too many digits
      {"24:00", "hh:nn"},                          // hour 24
      {"13:60", "hh:nn"},                          // minute 60
      {"13:05", "hh:nn:ss"},                       // missing seconds
      {"13:05:60", "hh:nn:ss"},                    // second 60
      {"13:05 pm", "hh:nn am/pm"},                 // 13 on a 12-hour clock
      {"00:05 am", "hh:nn am/pm"},                 // 0 on a 12-hour clock
      {"01:05 xm", "hh:nn am/pm"},                 // neither am nor pm
      {"13:05", "hh:nn am/pm"},                    // am/pm missing
      {"07 Mar 2025", "dd mmm yyyy"},              // names are not read
      {"07/03", "dd/mm"},                          // a date needs day, month and year
      {"2025-03-07X13:05", "yyyy-mm-dd'T'hh:nn"},  // literal text differs
  };
  // Refusals come back as nullopt rather than as an exception, unlike EncodeDateTime on impossible
  // parts.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << '"' << c.text << "\" as \"" << c.pattern << '"');
    EXPECT_EQ(ParseDateTime(c.text, c.pattern, FormatSettings{}), std::nullopt);
  }
}

}  // namespace
}  // namespace rtl
