#pragma once
// Dates and times as the platform counts them: whole days since 30 December 1899 and
// the time of day in 1/10000 s (the database's own precision).
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/rtl/FormatSettings.h"

namespace rtl {

struct DateTime {
  static constexpr int64_t kTicksPerSecond = 10000;
  static constexpr int64_t kTicksPerDay = 86400 * kTicksPerSecond;

  int32_t days = 0;   // days since 1899-12-30
  int64_t ticks = 0;  // 0 <= ticks < kTicksPerDay

  friend constexpr auto operator<=>(const DateTime&, const DateTime&) = default;
  friend constexpr bool operator==(const DateTime&, const DateTime&) = default;
};

struct DateParts {
  int year = 1899, month = 12, day = 30;
  int hour = 0, minute = 0, second = 0, msec = 0;
};

// Raise std::invalid_argument on an impossible date or time.
DateTime EncodeDate(int year, int month, int day);
DateTime EncodeTime(int hour, int minute, int second, int msec = 0);
DateTime EncodeDateTime(const DateParts& p);
DateParts DecodeDateTime(const DateTime& dt);
// Day of the week, 1 = Sunday .. 7 = Saturday (the platform's DayOfWeek).
int DayOfWeek(const DateTime& dt);
DateTime DateOf(const DateTime& dt);
DateTime TimeOf(const DateTime& dt);
DateTime IncDay(const DateTime& dt, int days);

// Local wall-clock readings.
DateTime Now();
DateTime Today();
DateTime TimeNow();

// Formats with the platform's pattern rules: letters are case-insensitive; d, dd, ddd, dddd,
// m, mm, mmm, mmmm, yy, yyyy, h, hh, n, nn, s, ss, z, zzz, am/pm, a/p, ampm; "mm" directly
// after an hour part means minutes; "/" and ":" stand for the settings' separators; quoted
// text is copied. An empty pattern means short date and long time.
std::string FormatDateTime(std::string_view pattern, const DateTime& dt,
                           const FormatSettings& fs = DefaultFormatSettings());
// Short date and long time of the settings, the time left out at midnight.
std::string DateTimeToStr(const DateTime& dt, const FormatSettings& fs = DefaultFormatSettings());
std::string DateToStr(const DateTime& dt, const FormatSettings& fs = DefaultFormatSettings());
std::string TimeToStr(const DateTime& dt, const FormatSettings& fs = DefaultFormatSettings());

// Reads text laid out by a pattern of numeric parts (d, dd, m, mm, yy, yyyy, h, hh, n, nn,
// s, ss, zzz, am/pm); nothing on failure.
std::optional<DateTime> ParseDateTime(std::string_view text, std::string_view pattern,
                                      const FormatSettings& fs = DefaultFormatSettings());

}  // namespace rtl
