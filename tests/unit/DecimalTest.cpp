/*
 * Tests a fixed-point decimal that keeps four fractional digits in a 64-bit raw integer, giving
 * the range -922337203685477.5808 to 922337203685477.5807. Cases cover rounding modes, arithmetic
 * whose products and quotients round to four places with ties to even, overflow and division by
 * zero raising DecimalError, conversion to and from scaled integers, parsing and printing text,
 * and doubles. D builds both inputs and expected values from text, so comparisons are exact.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "platform/rtl/Decimal.h"

namespace rtl {
namespace {

// Throws DecimalError on bad text, as Parse does.
Decimal D(const char* text) {
  return Decimal::Parse(text);
}

// The extremes of the raw integer; read as four decimals, they are the ends of the range that
// ToString prints below.
const Decimal kMaxDecimal = Decimal::FromRaw(std::numeric_limits<int64_t>::max());
const Decimal kMinDecimal = Decimal::FromRaw(std::numeric_limits<int64_t>::min());

struct RoundCase {
  const char* value;
  int digits;
  const char* expected;
};

// A tie goes to the even digit: 0.125 becomes 0.12 and 0.135 becomes 0.14. Any nonzero digit past
// the half, as in 0.1251, rounds up. Asking for more digits than the four held leaves the value
// unchanged.
TEST(DecimalRoundTo, TiesGoToTheEvenDigit) {
  const RoundCase cases[] = {
      // two decimals
      {"0.125", 2, "0.12"},
      {"0.135", 2, "0.14"},
      {"2.675", 2, "2.68"},
      {"2.665", 2, "2.66"},
      {"0.1251", 2, "0.13"},
      {"0.1249", 2, "0.12"},
      {"0.995", 2, "1"},
      {"-0.125", 2, "-0.12"},
      {"-0.135", 2, "-0.14"},
      {"-0.1251", 2, "-0.13"},
      // three decimals
      {"1.0005", 3, "1"},
      {"1.0015", 3, "1.002"},
      {"0.0125", 3, "0.012"},
      {"-1.0005", 3, "-1"},
      {"-1.0015", 3, "-1.002"},
      {"1.0006", 3, "1.001"},
      // whole numbers
      {"2.5", 0, "2"},
      {"3.5", 0, "4"},
      {"-2.5", 0, "-2"},
      {"-3.5", 0, "-4"},
      {"2.5001", 0, "3"},
      {"0.5", 0, "0"},
      {"1.5", 1, "1.5"},
      {"0.25", 1, "0.2"},
      {"0.35", 1, "0.4"},
      // already at four decimals
      {"1.2345", 4, "1.2345"},
      {"1.2345", 6, "1.2345"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.value) + " to " + std::to_string(c.digits));
    EXPECT_EQ(RoundTo(D(c.value), c.digits), D(c.expected));
  }
}

// The minimum fails too, since it would round to -922337203685478, below the smallest whole number
// that fits.
TEST(DecimalRoundTo, RejectsNegativeDigitsAndOverflowsAtTheTop) {
  EXPECT_THROW(RoundTo(D("1"), -1), DecimalError);
  // 922337203685477.5807 rounds up to a whole number that no longer fits.
  EXPECT_THROW(RoundTo(kMaxDecimal, 0), DecimalError);
  EXPECT_THROW(RoundTo(kMinDecimal, 0), DecimalError);
}

// Here ties go away from zero, so 2.665 gives 2.67, where RoundTo gives 2.66.
TEST(DecimalRoundHalfAway, HalvesGoAwayFromZero) {
  const RoundCase cases[] = {
      {"0.125", 2, "0.13"},  {"10.625", 2, "10.63"}, {"2.665", 2, "2.67"},
      {"0.1249", 2, "0.12"}, {"-0.125", 2, "-0.13"}, {"-0.1249", 2, "-0.12"},
      {"2.5", 0, "3"},       {"-2.5", 0, "-3"},      {"1.2345", 4, "1.2345"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.value) + " to " + std::to_string(c.digits));
    EXPECT_EQ(RoundHalfAway(D(c.value), c.digits), D(c.expected));
  }
  EXPECT_THROW(RoundHalfAway(D("1"), -1), DecimalError);
  EXPECT_THROW(RoundHalfAway(kMaxDecimal, 0), DecimalError);
}

// Round returns a whole number with ties to even, while Trunc drops the fraction toward zero, so
// -7.9 gives -7.
TEST(DecimalRound, WholeNumberTiesToEven) {
  EXPECT_EQ(D("2.5").Round(), 2);
  EXPECT_EQ(D("3.5").Round(), 4);
  EXPECT_EQ(D("-2.5").Round(), -2);
  EXPECT_EQ(D("-2.5001").Round(), -3);
  EXPECT_EQ(D("2.4999").Round(), 2);
  EXPECT_EQ(D("-7.9").Trunc(), -7);
}

struct ArithCase {
  const char* a;
  char op;
  const char* b;
  const char* expected;
};

// Any character other than '+', '-' or '*' divides.
Decimal Apply(Decimal a, char op, Decimal b) {
  switch (op) {
    case '+':
      return a + b;
    case '-':
      return a - b;
    case '*':
      return a * b;
    default:
      return a / b;
  }
}

// The exact product is rounded once: 0.0005 * 0.5 = 0.00025 is a tie and goes to the even 0.0002,
// while 0.0007 * 0.5 = 0.00035 goes to 0.0004; 1.005 * 1.005 = 1.010025 becomes 1.01.
TEST(DecimalArithmetic, ProductsAndQuotientsRoundToFourDecimalsTiesToEven) {
  const ArithCase cases[] = {
      {"0.0001", '*', "0.5", "0"},
      {"0.0003", '*', "0.5", "0.0002"},
      {"0.0005", '*', "0.5", "0.0002"},
      {"0.0007", '*', "0.5", "0.0004"},
      {"-0.0001", '*', "0.5", "0"},
      {"-0.0003", '*', "0.5", "-0.0002"},
      {"0.0001", '*', "0.5001", "0.0001"},
      {"12.5", '*', "2", "25"},
      {"1.005", '*', "1.005", "1.01"},  // 1.010025
      {"-3.3333", '*', "3", "-9.9999"},
      {"1", '/', "3", "0.3333"},
      {"2", '/', "3", "0.6667"},
      {"-2", '/', "3", "-0.6667"},
      {"2", '/', "-3", "-0.6667"},
      {"-2", '/', "-3", "0.6667"},
      {"0.0001", '/', "2", "0"},
      {"0.0003", '/', "2", "0.0002"},
      {"100", '/', "8", "12.5"},
      {"0.1", '+', "0.2", "0.3"},
      {"0.1", '-', "0.2", "-0.1"},
      {"922337203685477.5807", '-', "922337203685477.5807", "0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " " + c.op + " " + c.b);
    EXPECT_EQ(Apply(D(c.a), c.op, D(c.b)), D(c.expected));
  }
}

// Each step rounds to four places: 0.9999 * 2 = 1.9998, and 1.9998 / 3 = 0.6666 exactly.
TEST(DecimalArithmetic, CompoundAssignmentAndOrder) {
  Decimal total;
  for (int i = 0; i < 3; ++i) total += D("0.3333");
  EXPECT_EQ(total, D("0.9999"));
  total *= D("2");
  total /= D("3");
  EXPECT_EQ(total, D("0.6666"));
  EXPECT_LT(D("-0.0001"), Decimal());
  EXPECT_GT(D("10"), D("9.9999"));
}

// One raw unit is 0.0001. FromInt accepts whole numbers up to 922337203685477 and stores them
// times 10000, but -922337203685478 is out of range. 100000000 * 100000 multiplies raws of 1e12
// and 1e9, which is past 64 bits, yet the result 1e13 fits.
TEST(DecimalArithmetic, OverflowRaisesInsteadOfWrapping) {
  const Decimal one_unit = Decimal::FromRaw(1);
  EXPECT_THROW(kMaxDecimal + one_unit, DecimalError);
  EXPECT_THROW(kMinDecimal - one_unit, DecimalError);
  EXPECT_THROW(-kMinDecimal, DecimalError);
  EXPECT_THROW(D("1000000000") * D("1000000"), DecimalError);
  EXPECT_THROW(kMaxDecimal * D("1.0001"), DecimalError);
  EXPECT_THROW(kMaxDecimal / D("0.5"), DecimalError);
  EXPECT_THROW(Decimal::FromInt(1'000'000'000'000'000), DecimalError);
  EXPECT_THROW(Decimal::FromInt(-922'337'203'685'478), DecimalError);
  EXPECT_EQ(Decimal::FromInt(922'337'203'685'477).Raw(), 9'223'372'036'854'770'000);
  // Intermediate products beyond 64 bits still come out exact when the result fits.
  EXPECT_EQ(D("100000000") * D("100000"), D("10000000000000"));
  EXPECT_EQ(D("900000000000") / D("0.009"), D("100000000000000"));
  EXPECT_EQ(kMaxDecimal * D("1"), kMaxDecimal);
  EXPECT_EQ(kMinDecimal / D("1"), kMinDecimal);
}

// A failed /= leaves its target at 5.
TEST(DecimalArithmetic, DivisionByZeroRaises) {
  EXPECT_THROW(D("1") / Decimal(), DecimalError);
  EXPECT_THROW(Decimal() / Decimal(), DecimalError);
  Decimal x = D("5");
  EXPECT_THROW(x /= Decimal(), DecimalError);
  EXPECT_EQ(x, D("5"));
}

struct ScaledCase {
  int64_t value;
  int scale;
  const char* expected;
};

TEST(DecimalScaled, FromDatabaseScaledIntegersTiesToEven) {
  const ScaledCase cases[] = {
      {12345, 2, "123.45"},
      {7, 0, "7"},
      {-7, 0, "-7"},
      {1234565, 6, "1.2346"},
      {1234550, 6, "1.2346"},  // 12345.5 units: tie, up to even
      {1234450, 6, "1.2344"},  // 12344.5 units: tie, down to even
      {-1234550, 6, "-1.2346"},
      {-1234450, 6, "-1.2344"},
      {1234451, 6, "1.2345"},
      {50, 6, "0"},
      {150, 6, "0.0002"},
      {123456789012345, 6, "123456789.0123"},
      {std::numeric_limits<int64_t>::max(), 18, "9.2234"},
      {std::numeric_limits<int64_t>::min(), 18, "-9.2234"},
      {922337203685477, 0, "922337203685477"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.value) + " scale " + std::to_string(c.scale));
    EXPECT_EQ(Decimal::FromScaled(c.value, c.scale), D(c.expected));
  }
  EXPECT_EQ(Decimal::FromScaled(Scaled{250, 2}), D("2.5"));
}

// ToScaled returns the value times 10^scale as an integer. Below four decimals it rounds ties to
// even (1.235 gives 124, 1.225 gives 122); above four it pads with zeros. AsScaled pairs that
// integer with its scale.
TEST(DecimalScaled, ToScaledRoundsTiesToEvenBelowFourDecimals) {
  EXPECT_EQ(D("1.2345").ToScaled(2), 123);
  EXPECT_EQ(D("1.235").ToScaled(2), 124);
  EXPECT_EQ(D("1.225").ToScaled(2), 122);
  EXPECT_EQ(D("-1.225").ToScaled(2), -122);
  EXPECT_EQ(D("2.5").ToScaled(0), 2);
  EXPECT_EQ(D("1.2345").ToScaled(4), 12345);
  EXPECT_EQ(D("1.2345").ToScaled(6), 1234500);
  EXPECT_EQ(D("-9.2233").ToScaled(18), -9'223'300'000'000'000'000);
  EXPECT_EQ(D("12.5").AsScaled(3), (Scaled{12500, 3}));
}

// The scale must be 0 to 18, and the scaled integer must fit in int64; 10 at scale 18 would be
// 1e19.
TEST(DecimalScaled, OverflowAndBadScalesRaise) {
  EXPECT_THROW(D("1000").ToScaled(18), DecimalError);
  EXPECT_THROW(D("10").ToScaled(18), DecimalError);
  EXPECT_THROW(kMaxDecimal.ToScaled(5), DecimalError);
  EXPECT_THROW(Decimal::FromScaled(std::numeric_limits<int64_t>::max(), 0), DecimalError);
  EXPECT_THROW(Decimal::FromScaled(1'000'000'000'000'000'000, 3), DecimalError);
  EXPECT_THROW(Decimal::FromScaled(1, 19), DecimalError);
  EXPECT_THROW(Decimal::FromScaled(1, -1), DecimalError);
  EXPECT_THROW(D("1").ToScaled(19), DecimalError);
}

struct ParseCase {
  const char* text;
  const char* expected;
};

// Parse trims spaces and accepts a sign, a leading or trailing point and an exponent. Digits past
// four decimals round with ties to even, but any later nonzero digit breaks a tie upward, so
// 1.000050...01 gives 1.0001. TryParse must agree with Parse on every case.
TEST(DecimalParse, ReadsPlainAndExponentTextRoundingTiesToEven) {
  const ParseCase cases[] = {
      {"0", "0"},
      {"125.5", "125.5"},
      {"-0.0001", "-0.0001"},
      {"+3", "3"},
      {".5", "0.5"},
      {"-.5", "-0.5"},
      {"7.", "7"},
      {"000012.3400", "12.34"},
      {"  42 ", "42"},
      {"1.5e2", "150"},
      {"1.5E+2", "150"},
      {"125E-3", "0.125"},
      {"1e-4", "0.0001"},
      {"1e-5", "0"},
      {"0e999999999999", "0"},
      {"1.00005", "1"},       // tie, stays even
      {"1.00015", "1.0002"},  // tie, up to even
      {"1.000050000000000000000001", "1.0001"},
      {"-1.00015", "-1.0002"},
      {"0.00005", "0"},
      {"0.000051", "0.0001"},
      {"12345678901234567890e-10", "1234567890.1235"},
      {"-922337203685477.5808", "-922337203685477.5808"},
      {"922337203685477.58074", "922337203685477.5807"},
      {"0.0000000000000000000000000000000000000000001", "0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Decimal::Parse(c.text).ToString(), c.expected);
    EXPECT_EQ(Decimal::TryParse(c.text), Decimal::Parse(c.text));
  }
}

// The first group is malformed text and the second is values outside the range. Values outside the
// range include those that only reach it by rounding: -922337203685477.58086 rounds to ...5809.
TEST(DecimalParse, GarbageIsAnErrorAndHugeIsAnOverflow) {
  for (const char* text : {"", " ", "-", "+", ".", "-.", "abc", "1.2.3", "1e", "1e+", "1e5x", "12a",
                           "1,5", "--1", "1 000", "0x10", "e5", "nan", "inf"}) {
    SCOPED_TRACE(text);
    EXPECT_THROW(Decimal::Parse(text), DecimalError);
    EXPECT_FALSE(Decimal::TryParse(text).has_value());
  }
  for (const char* text : {"922337203685477.5808", "1e20", "99999999999999999999999999",
                           "-922337203685477.58086", "1e999999999999999"}) {
    SCOPED_TRACE(text);
    EXPECT_THROW(Decimal::Parse(text), DecimalError);
    EXPECT_FALSE(Decimal::TryParse(text).has_value());
  }
}

// The shortest text: no trailing zeros, and no point for whole numbers.
TEST(DecimalText, ToStringIsShortest) {
  EXPECT_EQ(D("125.5").ToString(), "125.5");
  EXPECT_EQ(D("0.5").ToString(), "0.5");
  EXPECT_EQ(D("100").ToString(), "100");
  EXPECT_EQ(D("-0.0001").ToString(), "-0.0001");
  EXPECT_EQ(Decimal().ToString(), "0");
  EXPECT_EQ(D("-12.05").ToString(), "-12.05");
  EXPECT_EQ(kMinDecimal.ToString(), "-922337203685477.5808");
  EXPECT_EQ(kMaxDecimal.ToString(), "922337203685477.5807");
}

// The double is first read as its shortest decimal text and then rounded to four places with ties
// to even. So 2.675 is taken as exactly 2.675, and RoundTo to two places then gives 2.68.
TEST(DecimalDouble, FromDoubleUsesTheShortestDecimalOfTheDouble) {
  struct Case {
    double value;
    const char* expected;
  };
  const Case cases[] = {
      {2.675, "2.675"},                       // binary 2.67499999..., still 2.675
      {0.1 + 0.2, "0.3"},                     // 0.30000000000000004
      {1e-5, "0"},           {0.00005, "0"},  // tie, stays even
      {0.00015, "0.0002"},                    // tie, up to even
      {-1.23456, "-1.2346"}, {125.5, "125.5"}, {1e14, "100000000000000"}, {-0.0, "0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(Decimal::FromDouble(c.value), D(c.expected));
  }
  EXPECT_EQ(RoundTo(Decimal::FromDouble(2.675), 2), D("2.68"));
  EXPECT_THROW(Decimal::FromDouble(1e300), DecimalError);
  EXPECT_THROW(Decimal::FromDouble(std::nan("")), DecimalError);
  EXPECT_THROW(Decimal::FromDouble(std::numeric_limits<double>::infinity()), DecimalError);
}

// Each value converts to the double nearest it, so the result equals the double literal of the
// same text.
TEST(DecimalDouble, ToDoubleIsTheNearestDouble) {
  EXPECT_EQ(D("0.3").ToDouble(), 0.3);
  EXPECT_EQ(D("-2.675").ToDouble(), -2.675);
  EXPECT_EQ(kMaxDecimal.ToDouble(), 922337203685477.5807);
}

}  // namespace
}  // namespace rtl
