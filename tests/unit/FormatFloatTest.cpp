#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "platform/rtl/FormatFloat.h"

namespace rtl {
namespace {

// An exact scaled number from plain text, keeping every written decimal: "1.50" -> {150, 2}.
Scaled S(std::string_view text) {
  Scaled s;
  bool negative = false;
  bool point = false;
  for (char c : text) {
    if (c == '-') {
      negative = true;
    } else if (c == '.') {
      point = true;
    } else {
      s.value = s.value * 10 + (c - '0');
      if (point) ++s.scale;
    }
  }
  if (negative) s.value = -s.value;
  return s;
}

// The process-wide defaults: "." and a blank as thousands separator.
FormatSettings Defaults() {
  return FormatSettings{};
}

struct PatternCase {
  const char* pattern;
  const char* value;
  const char* expected;
};

void ExpectAll(const std::vector<PatternCase>& cases, const FormatSettings& fs = Defaults()) {
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.pattern + "\" of " + c.value);
    EXPECT_EQ(FormatFloat(c.pattern, S(c.value), fs), c.expected);
  }
}

TEST(FormatFloat, DisplayPatternsOfTheScreens) {
  ExpectAll({
      {"###.##", "1234", "1234"},
      {"###.##", "12.5", "12.5"},
      {"###.##", "0.5", ".5"},
      {"###.##", "0", ""},
      {"###.##", "0.004", ""},
      {"###.##", "0.005", ".01"},
      {"###.##", "12.50", "12.5"},
      {"###.##", "2", "2"},
      {"##0.##", "0", "0"},
      {"##0.##", "0.5", "0.5"},
      {"##0.##", "12.5", "12.5"},
      {"##0.##", "25", "25"},
      {"##0.##", "9.995", "10"},
      {"##0.#####", "1.25", "1.25"},
      {"##0.#####", "2", "2"},
      {"##0.#####", "0.000005", "0.00001"},
      {"##0.#####", "0.000004", "0"},
      {"##0.#####", "1.123456", "1.12346"},
      {"##0.00", "2.5", "2.50"},
      {"##0.00", "0.125", "0.13"},
      {"##0.00", "0.135", "0.14"},
      {"##0.00", "2.675", "2.68"},
      {"0.00", "0", "0.00"},
      {"0.00", "99.995", "100.00"},
      {"#,##0.", "1234567", "1 234 567"},
      {"#,##0.", "0", "0"},
      {"#,##0.", "0.5", "1"},
  });
}

TEST(FormatFloat, NegativeValuesGetAMinusUnlessTheyRoundToZero) {
  ExpectAll({
      {"##0.00", "-0.125", "-0.13"},
      {"##0.00", "-2.5", "-2.50"},
      {"###.##", "-0.5", "-.5"},
      {"###.##", "-12.5", "-12.5"},
      {"###.##", "-0.004", ""},
      {"##0.##", "-0.004", "0"},
      {"0.00", "-0.001", "0.00"},
      {"#,##0.", "-1234567", "-1 234 567"},
      {"#,##0.", "-0.4", "0"},
  });
}

TEST(FormatFloat, ThousandsGrouping) {
  ExpectAll({
      {"#,##0.", "999", "999"},
      {"#,##0.", "1000", "1 000"},
      {"#,##0.", "999999.5", "1 000 000"},
      {"#,##0.00", "1234567.891", "1 234 567.89"},
      {"#,##0.00", "0.5", "0.50"},
      {"#,###", "12", "12"},
      {"0,000,000", "12", "0 000 012"},
      {"##0.00", "1234567.891", "1234567.89"},
  });
  FormatSettings fs;
  fs.DecimalSeparator = ",";
  fs.ThousandSeparator = ".";
  ExpectAll({{"#,##0.00", "1234567.891", "1.234.567,89"}, {"##0.##", "0.5", "0,5"}}, fs);
}

TEST(FormatFloat, LiteralsPlaceholdersAndSections) {
  ExpectAll({
      {"'UAH' 0.00", "5", "UAH 5.00"},
      {"0.00 \"UAH\"", "5", "5.00 UAH"},
      {"0.00 грн", "5", "5.00 грн"},
      {"'#0.'0", "7", "#0.7"},
      {"0", "1234", "1234"},
      {"00000", "12", "00012"},
      {"0-00", "12345", "123-45"},
      {".00", "12.5", "12.50"},
      {"0.0#0", "1.5", "1.500"},
      {"0.00.00", "1.23456", "1.2346"},
      {"0.00;(0.00)", "-5", "(5.00)"},
      {"0.00;(0.00)", "5", "5.00"},
      {"0.00;(0.00);'zero'", "0", "zero"},
      {"0.00;(0.00);'zero'", "-0.001", "zero"},
      {"0.00;(0.00);'zero'", "0.004", "zero"},
      {"0.00;(0.00);'zero'", "0.005", "0.01"},
      {"0.00;;'zero'", "-5", "-5.00"},
      {"0.00;'a;b'0", "-5", "a;b5"},
      {"0.00;(0.00)", "-0.001", "0.00"},
  });
}

TEST(FormatFloat, ExactDatabaseNumbersOfAnyMagnitude) {
  // NUMERIC(15,6): the sixth decimal decides the fifth, halves away from zero.
  EXPECT_EQ(FormatFloat("##0.#####", Scaled{123456789012345, 6}), "123456789.01235");
  EXPECT_EQ(FormatFloat("##0.#####", Scaled{-123456789012345, 6}), "-123456789.01235");
  EXPECT_EQ(FormatFloat("##0.##", Scaled{999999999999995, 6}), "1000000000");
  EXPECT_EQ(FormatFloat("#,##0", Scaled{std::numeric_limits<int64_t>::max(), 0}),
            "9 223 372 036 854 775 807");
  EXPECT_EQ(FormatFloat("#,##0", Scaled{std::numeric_limits<int64_t>::min(), 0}),
            "-9 223 372 036 854 775 808");
  EXPECT_EQ(FormatFloat("0.0", Scaled{std::numeric_limits<int64_t>::max(), 18}), "9.2");
  EXPECT_EQ(FormatFloat("0.000000000000000000000", Scaled{1, 18}), "0.000000000000000001000");
  EXPECT_THROW(FormatFloat("0", Scaled{1, 19}), DecimalError);
}

TEST(FormatFloat, DecimalAndDoubleAgreeWithTheExactValue) {
  EXPECT_EQ(FormatFloat("##0.00", Decimal::Parse("0.125")), "0.13");
  EXPECT_EQ(FormatFloat("###.##", Decimal()), "");
  EXPECT_EQ(FormatFloat("#,##0.00", Decimal::Parse("-922337203685477.5808")),
            "-922 337 203 685 477.58");
  // The double 2.675 lies just below 2.675; its shortest text is what the user typed.
  EXPECT_EQ(FormatFloat("0.00", 2.675), "2.68");
  EXPECT_EQ(FormatFloat("##0.00", -0.125), "-0.13");
  EXPECT_EQ(FormatFloat("###.##", 0.5), ".5");
  EXPECT_EQ(FormatFloat("###.##", 0.0), "");
  EXPECT_EQ(FormatFloat("##0.#####", 0.000005), "0.00001");
  EXPECT_EQ(FormatFloat("##0.##", 0.1 + 0.2), "0.3");
  EXPECT_EQ(FormatFloat("0", 1e20), "100000000000000000000");
  EXPECT_EQ(FormatFloat("0.###", 1.5e-7), "0");
  EXPECT_EQ(FormatFloat("0.00", -0.0), "0.00");
  EXPECT_EQ(FormatFloat("0.00", std::nan("")), "NAN");
  EXPECT_EQ(FormatFloat("0.00", -std::numeric_limits<double>::infinity()), "-INF");
}

TEST(FormatFloat, EmptyPatternGivesTheGeneralText) {
  EXPECT_EQ(FormatFloat("", Scaled{125000, 3}), "125");
  EXPECT_EQ(FormatFloat("", 0.5), "0.5");
}

TEST(FloatToStr, ShortestTextWithFifteenSignificantDigits) {
  struct Case {
    double value;
    const char* expected;
  };
  const Case cases[] = {
      {125.5, "125.5"},
      {0.5, "0.5"},
      {100, "100"},
      {0, "0"},
      {-0.0, "0"},
      {-2.5, "-2.5"},
      {0.1 + 0.2, "0.3"},
      {1.0 / 3, "0.333333333333333"},
      {2.0 / 3, "0.666666666666667"},
      {999999999999999, "999999999999999"},
      {1e15, "1E15"},
      {1e20, "1E20"},
      {123456789012345678.0, "1.23456789012346E17"},
      {0.0001, "0.0001"},
      {0.00012345, "0.00012345"},
      {0.00001, "1E-5"},
      {1.5e-7, "1.5E-7"},
      {-1.5e-7, "-1.5E-7"},
      {std::numeric_limits<double>::infinity(), "INF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(FloatToStr(c.value, Defaults()), c.expected);
  }
  FormatSettings fs;
  fs.DecimalSeparator = ",";
  EXPECT_EQ(FloatToStr(125.5, fs), "125,5");
  EXPECT_EQ(FloatToStr(1.5e-7, fs), "1,5E-7");
}

TEST(ScaledToStr, ExactTextWithoutTrailingZeros) {
  EXPECT_EQ(ScaledToStr(Scaled{125000, 3}), "125");
  EXPECT_EQ(ScaledToStr(Scaled{-1, 4}), "-0.0001");
  EXPECT_EQ(ScaledToStr(Scaled{1234500, 6}), "1.2345");
  EXPECT_EQ(ScaledToStr(Scaled{123456789012345, 6}), "123456789.012345");
  EXPECT_EQ(ScaledToStr(Scaled{0, 6}), "0");
  EXPECT_EQ(ScaledToStr(Scaled{42, 0}), "42");
  EXPECT_EQ(ScaledToStr(Scaled{std::numeric_limits<int64_t>::min(), 18}), "-9.223372036854775808");
  FormatSettings fs;
  fs.DecimalSeparator = ",";
  EXPECT_EQ(ScaledToStr(Scaled{125, 1}, fs), "12,5");
}

}  // namespace
}  // namespace rtl
