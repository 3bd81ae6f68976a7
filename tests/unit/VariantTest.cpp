#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "platform/rtl/Variant.h"

namespace rtl {

// Readable failures: test-only printers for this translation unit.
static void PrintTo(const Scaled& s, std::ostream* os) {
  *os << "Scaled{" << s.value << ", " << s.scale << '}';
}

static void PrintTo(const Variant& v, std::ostream* os) {
  if (v.IsNull()) {
    *os << "Null";
    return;
  }
  *os << static_cast<int>(v.Type()) << ':';
  try {
    *os << v.AsString(FormatSettings{});
  } catch (const VariantError&) {
    *os << '?';
  }
}

namespace {

constexpr int64_t kInt64Max = std::numeric_limits<int64_t>::max();
constexpr int64_t kInt64Min = std::numeric_limits<int64_t>::min();

DateTime At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  return EncodeDateTime({y, mo, d, h, mi, s, 0});
}

// One value of each kind.
std::vector<Variant> OneOfEachKind() {
  return {Variant(false),
          Variant(0),
          Variant(kInt64Min),
          Variant(Scaled{-1, 18}),
          Variant(-1e300),
          Variant(""),
          Variant::Date(At(1, 1, 1)),
          Variant::Time(EncodeTime(0, 0, 0)),
          Variant::TimeStamp(At(1, 1, 1)),
          Variant(Bytes{})};
}

// ---- Null ----

TEST(VariantNull, EqualsNullOnlyAndIsLessThanEveryValue) {
  const Variant null;
  EXPECT_TRUE(null.IsNull());
  EXPECT_TRUE(null == Variant::Null());
  EXPECT_EQ(Compare(null, Variant::Null()), std::strong_ordering::equal);
  for (const Variant& v : OneOfEachKind()) {
    SCOPED_TRACE(testing::PrintToString(v));
    EXPECT_FALSE(null == v);
    EXPECT_FALSE(v == null);
    EXPECT_TRUE(null < v);
    EXPECT_FALSE(v < null);
    EXPECT_EQ(Compare(v, null), std::strong_ordering::greater);
  }
}

TEST(VariantNull, ArithmeticWithNullGivesNull) {
  const std::function<Variant(const Variant&, const Variant&)> ops[] = {
      std::plus<Variant>(), std::minus<Variant>(), std::multiplies<Variant>(),
      std::divides<Variant>()};
  const Variant others[] = {
      Variant(),  Variant(1),      Variant(Scaled{5, 1}), Variant(2.5),
      Variant(0), Variant("text"), Variant(true),         Variant::Date(At(2025, 3, 7))};
  for (const auto& op : ops) {
    for (const Variant& v : others) {
      SCOPED_TRACE(testing::PrintToString(v));
      EXPECT_TRUE(op(Variant(), v).IsNull());
      EXPECT_TRUE(op(v, Variant()).IsNull());
    }
  }
}

TEST(VariantNull, EveryConversionRaises) {
  const Variant null;
  EXPECT_THROW(null.AsBoolean(), VariantError);
  EXPECT_THROW(null.AsInteger(), VariantError);
  EXPECT_THROW(null.AsInt64(), VariantError);
  EXPECT_THROW(null.AsDecimal(), VariantError);
  EXPECT_THROW(null.AsScaled(), VariantError);
  EXPECT_THROW(null.AsDouble(), VariantError);
  EXPECT_THROW(null.AsString(), VariantError);
  EXPECT_THROW(null.AsDateTime(), VariantError);
  EXPECT_THROW(null.AsBytes(), VariantError);
}

// ---- Kinds ----

TEST(VariantKinds, ConstructorsPickTheKind) {
  struct Case {
    Variant v;
    VarType type;
  };
  const Case cases[] = {
      {Variant(true), VarType::Boolean},
      {Variant(7), VarType::Integer},
      {Variant(static_cast<int16_t>(7)), VarType::Integer},
      {Variant(static_cast<uint16_t>(7)), VarType::Integer},
      {Variant(int64_t{7}), VarType::Int64},
      {Variant(7LL), VarType::Int64},  // the database client's 64-bit type
      {Variant(7u), VarType::Int64},
      {Variant(size_t{7}), VarType::Int64},
      {Variant(Scaled{7, 2}), VarType::Scaled},
      {Variant(Decimal::FromRaw(7)), VarType::Scaled},
      {Variant(0.7), VarType::Double},
      {Variant("x"), VarType::Text},
      {Variant(std::string("x")), VarType::Text},
      {Variant(std::string_view("x")), VarType::Text},
      {Variant(Bytes{1, 2}), VarType::Bytes},
      {Variant::Date(At(2025, 3, 7, 13)), VarType::Date},
      {Variant::Time(At(2025, 3, 7, 13)), VarType::Time},
      {Variant::TimeStamp(At(2025, 3, 7, 13)), VarType::TimeStamp},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.v));
    EXPECT_EQ(c.v.Type(), c.type);
    EXPECT_EQ(c.v.IsNumeric(), c.type == VarType::Integer || c.type == VarType::Int64 ||
                                   c.type == VarType::Scaled || c.type == VarType::Double);
  }
}

TEST(VariantKinds, DecimalIsScaledByFourAndDateAndTimeKeepTheirPart) {
  EXPECT_EQ(Variant(Decimal::FromRaw(12345)).AsScaled(), (Scaled{12345, 4}));
  EXPECT_EQ(Variant::Date(At(2025, 3, 7, 13, 5)).AsDateTime(), At(2025, 3, 7));
  EXPECT_EQ(Variant::Time(At(2025, 3, 7, 13, 5)).AsDateTime(), EncodeTime(13, 5, 0));
  EXPECT_EQ(Variant::TimeStamp(At(2025, 3, 7, 13, 5)).AsDateTime(), At(2025, 3, 7, 13, 5));
}

TEST(VariantKinds, RejectsValuesItCannotHold) {
  EXPECT_THROW((void)Variant(Scaled{1, 19}), VariantError);
  EXPECT_THROW((void)Variant(Scaled{1, -1}), VariantError);
  EXPECT_THROW((void)Variant(std::numeric_limits<uint64_t>::max()), VariantError);
  EXPECT_EQ(Variant(uint64_t{kInt64Max}).AsInt64(), kInt64Max);
}

// ---- Exact numbers ----

TEST(VariantScaled, Numeric15_6KeepsAllSixDecimals) {
  const Scaled stored{123456789012345, 6};  // 123456789.012345
  const Variant read(stored);
  const Variant copy = read;
  Variant assigned;
  assigned = copy;
  for (const Variant* v : {&read, &copy, static_cast<const Variant*>(&assigned)}) {
    EXPECT_EQ(v->Type(), VarType::Scaled);
    EXPECT_EQ(v->AsScaled(), stored);
    EXPECT_TRUE(*v == read);
  }
  EXPECT_EQ(read.AsString(), "123456789.012345");
  EXPECT_TRUE(read < Variant(Scaled{123456789012346, 6}));
  EXPECT_TRUE(Variant(Scaled{123456789012344, 6}) < read);
  // Computing keeps the scale; only the money conversion rounds to four decimals.
  EXPECT_EQ((read + Variant(Scaled{1, 6})).AsScaled(), (Scaled{123456789012346, 6}));
  EXPECT_EQ((read - read).AsScaled(), (Scaled{0, 6}));
  EXPECT_EQ((read * Variant(2)).AsScaled(), (Scaled{246913578024690, 6}));
  EXPECT_EQ(read.AsDecimal(), Decimal::FromRaw(1234567890123));
  // Read back from its own text.
  EXPECT_EQ(Variant(read.AsString()).AsScaled(), stored);
}

TEST(VariantCompare, NumbersCompareByExactValueAcrossKinds) {
  const Variant one[] = {
      Variant(1),   Variant(int64_t{1}), Variant(Scaled{10000, 4}),   Variant(Scaled{1, 0}),
      Variant(1.0), Variant(true),       Variant(Decimal::FromInt(1))};
  for (const Variant& a : one)
    for (const Variant& b : one) {
      SCOPED_TRACE(testing::PrintToString(a) + " vs " + testing::PrintToString(b));
      EXPECT_TRUE(a == b);
    }

  struct Case {
    Variant a, b;
    std::strong_ordering expected;
  };
  const Case cases[] = {
      // The double nearest 0.1 lies above 0.1, the one nearest 0.3 below 0.3.
      {Variant(Scaled{1, 1}), Variant(0.1), std::strong_ordering::less},
      {Variant(Scaled{3, 1}), Variant(0.3), std::strong_ordering::greater},
      {Variant(Scaled{-1, 1}), Variant(-0.1), std::strong_ordering::greater},
      {Variant(Scaled{-15, 1}), Variant(-1.5), std::strong_ordering::equal},
      {Variant(Scaled{5, 1}), Variant(0.5), std::strong_ordering::equal},
      {Variant(Scaled{123456789012345, 6}), Variant(Scaled{1234567890123450, 7}),
       std::strong_ordering::equal},
      {Variant(Scaled{-1, 18}), Variant(0), std::strong_ordering::less},
      {Variant(Scaled{1, 18}), Variant(1e-18), std::strong_ordering::less},
      {Variant(Scaled{kInt64Max, 0}), Variant(Scaled{kInt64Max, 18}),
       std::strong_ordering::greater},
      // Beyond 2^53 a double cannot hold every integer.
      {Variant(int64_t{9007199254740993}), Variant(9007199254740992.0),
       std::strong_ordering::greater},
      {Variant(kInt64Max), Variant(9223372036854775807.0), std::strong_ordering::less},
      {Variant(kInt64Min), Variant(-9223372036854775808.0), std::strong_ordering::equal},
      {Variant(kInt64Min), Variant(-1e300), std::strong_ordering::greater},
      {Variant(0), Variant(-0.0), std::strong_ordering::equal},
      {Variant(2), Variant(1.5), std::strong_ordering::greater},
      {Variant(false), Variant(true), std::strong_ordering::less},
      {Variant(1.5), Variant(2.5), std::strong_ordering::less},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.a) + " vs " + testing::PrintToString(c.b));
    EXPECT_EQ(Compare(c.a, c.b), c.expected);
    EXPECT_EQ(Compare(c.b, c.a), 0 <=> c.expected);
  }
}

TEST(VariantCompare, OtherKindsCompareAmongThemselvesOnly) {
  EXPECT_TRUE(Variant("a") < Variant("b"));
  EXPECT_TRUE(Variant("z") < Variant("Я"));  // bytes compare unsigned
  EXPECT_TRUE(Variant("abc") == Variant(std::string("abc")));
  EXPECT_FALSE(Variant("abc") == Variant("ABC"));
  EXPECT_TRUE(Variant::Date(At(2025, 3, 7)) < Variant::TimeStamp(At(2025, 3, 7, 0, 0, 1)));
  EXPECT_TRUE(Variant::Date(At(2025, 3, 7)) == Variant::TimeStamp(At(2025, 3, 7)));
  EXPECT_TRUE(Variant(Bytes{1, 2}) < Variant(Bytes{1, 200}));

  const std::pair<Variant, Variant> mixed[] = {
      {Variant("1"), Variant(1)},
      {Variant::Date(At(2025, 3, 7)), Variant(45723)},
      {Variant(Bytes{'a'}), Variant("a")},
      {Variant(std::nan("")), Variant(1)},
  };
  for (const auto& [a, b] : mixed) {
    SCOPED_TRACE(testing::PrintToString(a) + " vs " + testing::PrintToString(b));
    EXPECT_THROW(Compare(a, b), VariantError);
    EXPECT_THROW((void)(a == b), VariantError);
  }
}

// ---- Conversions ----

TEST(VariantToInteger, RoundsTiesToEven) {
  struct Case {
    Variant v;
    int32_t expected;
  };
  const Case cases[] = {
      {Variant(Scaled{25, 1}), 2},
      {Variant(Scaled{35, 1}), 4},
      {Variant(Scaled{-25, 1}), -2},
      {Variant(Scaled{-35, 1}), -4},
      {Variant(Scaled{251, 2}), 3},
      {Variant(Scaled{-249, 2}), -2},
      {Variant(2.5), 2},
      {Variant(3.5), 4},
      {Variant(-2.5), -2},
      {Variant(0.5), 0},
      {Variant(1.5), 2},
      {Variant(2.5000000001), 3},
      {Variant("2.5"), 2},
      {Variant(" -3.5 "), -4},
      {Variant("12"), 12},
      {Variant(true), 1},
      {Variant(int64_t{-7}), -7},
      {Variant(INT32_MIN), INT32_MIN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.v));
    EXPECT_EQ(c.v.AsInteger(), c.expected);
    EXPECT_EQ(c.v.AsInt64(), c.expected);
  }
}

TEST(VariantToInteger, OutOfRangeOrNotANumberRaises) {
  EXPECT_THROW(Variant(int64_t{2147483648}).AsInteger(), VariantError);
  EXPECT_THROW(Variant(2147483647.5).AsInteger(), VariantError);  // rounds to 2^31
  EXPECT_THROW(Variant(1e19).AsInt64(), VariantError);
  EXPECT_THROW(Variant(9223372036854775808.0).AsInt64(), VariantError);
  EXPECT_EQ(Variant(-9223372036854775808.0).AsInt64(), kInt64Min);
  EXPECT_THROW(Variant(std::nan("")).AsInt64(), VariantError);
  EXPECT_THROW(Variant(std::numeric_limits<double>::infinity()).AsInteger(), VariantError);
  EXPECT_THROW(Variant("12x").AsInteger(), VariantError);
  EXPECT_THROW(Variant("").AsInteger(), VariantError);
  EXPECT_THROW(Variant("1e30").AsInt64(), VariantError);
  EXPECT_THROW(Variant(Bytes{1}).AsInteger(), VariantError);
}

TEST(VariantToBoolean, NumbersAreNonZeroTextIsTrueFalseOrANumber) {
  struct Case {
    Variant v;
    bool expected;
  };
  const Case cases[] = {
      {Variant(0), false},           {Variant(-1), true},     {Variant(Scaled{0, 4}), false},
      {Variant(Scaled{1, 4}), true}, {Variant(0.0), false},   {Variant(0.25), true},
      {Variant("True"), true},       {Variant("TRUE"), true}, {Variant("false"), false},
      {Variant(" true "), true},     {Variant("0"), false},   {Variant("0.000"), false},
      {Variant("-1"), true},         {Variant("1.5"), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.v));
    EXPECT_EQ(c.v.AsBoolean(), c.expected);
  }
  EXPECT_THROW(Variant("yes").AsBoolean(), VariantError);
  EXPECT_THROW(Variant("").AsBoolean(), VariantError);
  EXPECT_THROW(Variant(Bytes{1}).AsBoolean(), VariantError);
  EXPECT_THROW(Variant::Date(At(2025, 3, 7)).AsBoolean(), VariantError);
}

TEST(VariantToString, UsesTheSettings) {
  FormatSettings comma;
  comma.DecimalSeparator = ",";
  FormatSettings session;
  session.LongTimeFormat = "hh:nn:ss";
  struct Case {
    Variant v;
    const FormatSettings& fs;
    const char* expected;
  };
  const FormatSettings defaults;
  const Case cases[] = {
      {Variant(true), defaults, "True"},
      {Variant(false), defaults, "False"},
      {Variant(-42), defaults, "-42"},
      {Variant(kInt64Min), defaults, "-9223372036854775808"},
      {Variant(Scaled{125, 2}), defaults, "1.25"},
      {Variant(Scaled{-5, 1}), defaults, "-0.5"},
      {Variant(Scaled{125, 2}), comma, "1,25"},
      {Variant(1.5), defaults, "1.5"},
      {Variant(1.5), comma, "1,5"},
      {Variant("as is"), defaults, "as is"},
      {Variant::Date(At(2025, 3, 7, 13, 5)), defaults, "07/03/2025"},
      {Variant::Time(At(2025, 3, 7, 13, 5)), defaults, "13:05:00"},
      {Variant::Time(At(2025, 3, 7, 13, 5)), session, "13:05:00"},
      {Variant::TimeStamp(At(2025, 3, 7, 13, 5)), defaults, "07/03/2025 13:05:00"},
      {Variant::TimeStamp(At(2025, 3, 7)), defaults, "07/03/2025"},
      {Variant(Bytes{'a', 'b'}), defaults, "ab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(c.v.AsString(c.fs), c.expected);
  }
}

TEST(VariantFromText, ReadsNumbersWithTheSettingsDecimalSeparator) {
  FormatSettings comma;
  comma.DecimalSeparator = ",";
  EXPECT_EQ(Variant("1,5").AsDouble(comma), 1.5);
  EXPECT_EQ(Variant("-1,25").AsScaled(comma), (Scaled{-125, 2}));
  EXPECT_THROW(Variant("1.5").AsDouble(comma), VariantError);
  EXPECT_THROW(Variant("1,5").AsDouble(), VariantError);
  EXPECT_EQ(Variant(" 12 ").AsDouble(), 12.0);
  EXPECT_EQ(Variant("1e3").AsInt64(), 1000);
  EXPECT_EQ(Variant("0.1").AsDouble(), 0.1);
  EXPECT_THROW(Variant("abc").AsDouble(), VariantError);
  EXPECT_EQ(Variant("1.").AsDouble(), 1.0);
  for (const char* bad : {".", "-", "1e", "1.2.3", "1 2", "0x10"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(Variant(bad).AsDouble(), VariantError);
  }
  // More decimals than a scaled number holds: the nearest one with 18.
  EXPECT_EQ(Variant("0.1234567890123456789").AsScaled(), (Scaled{123456789012345679, 18}));
  // Money rounds once, from every digit, ties to even.
  EXPECT_EQ(Variant("2.00005").AsDecimal(), Decimal::FromRaw(20000));
  EXPECT_EQ(Variant("2.00015").AsDecimal(), Decimal::FromRaw(20002));
  EXPECT_EQ(Variant("2.000050000000000000000001").AsDecimal(), Decimal::FromRaw(20001));
}

TEST(VariantToScaled, DoublesGiveTheirShortestDecimal) {
  EXPECT_EQ(Variant(0.1).AsScaled(), (Scaled{1, 1}));
  EXPECT_EQ(Variant(-2.675).AsScaled(), (Scaled{-2675, 3}));
  EXPECT_EQ(Variant(1e15).AsScaled(), (Scaled{1000000000000000, 0}));
  EXPECT_EQ(Variant(1e-30).AsScaled(), (Scaled{0, 18}));
  EXPECT_THROW(Variant(1e19).AsScaled(), VariantError);
  EXPECT_EQ(Variant(2.675).AsDecimal(), Decimal::FromRaw(26750));
}

TEST(VariantDates, ConvertToAndFromDaysAndFraction) {
  struct Case {
    DateTime dt;
    double days;
  };
  const Case cases[] = {
      {At(2025, 3, 7, 18), 45723.75},
      {At(1899, 12, 30), 0.0},
      {At(1899, 12, 30, 12), 0.5},
      // Before the epoch the fraction still runs forward from midnight.
      {At(1899, 12, 29, 6), -1.25},
      {At(1, 1, 1), -693593.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.days);
    EXPECT_EQ(Variant::TimeStamp(c.dt).AsDouble(), c.days);
    EXPECT_EQ(Variant(c.days).AsDateTime(), c.dt);
  }
  EXPECT_EQ(Variant::Time(At(2025, 3, 7, 6)).AsDouble(), 0.25);
  EXPECT_EQ(Variant(45723).AsDateTime(), At(2025, 3, 7));
  // A fraction a hair below the next day reads as that day's midnight.
  EXPECT_EQ(Variant(45723.9999999999).AsDateTime(), At(2025, 3, 8));
  EXPECT_EQ(Variant(-1.9999999999).AsDateTime(), At(1899, 12, 28));
  EXPECT_THROW(Variant(1e10).AsDateTime(), VariantError);
  EXPECT_THROW(Variant(std::nan("")).AsDateTime(), VariantError);
  EXPECT_THROW(Variant(true).AsDateTime(), VariantError);
}

TEST(VariantDates, TextIsReadWithTheSettingsFormats) {
  EXPECT_EQ(Variant("07/03/2025 13:05:09").AsDateTime(), At(2025, 3, 7, 13, 5, 9));
  EXPECT_EQ(Variant("07/03/2025").AsDateTime(), At(2025, 3, 7));
  EXPECT_EQ(Variant("13:05:09").AsDateTime(), EncodeTime(13, 5, 9));
  FormatSettings dots;
  dots.DateSeparator = ".";
  EXPECT_EQ(Variant("07.03.2025").AsDateTime(dots), At(2025, 3, 7));
  EXPECT_THROW(Variant("31/02/2025").AsDateTime(), VariantError);
  EXPECT_THROW(Variant("soon").AsDateTime(), VariantError);
}

// ---- Arithmetic ----

TEST(VariantArithmetic, KindsOfResults) {
  struct Case {
    Variant result;
    VarType type;
    Variant expected;
  };
  const Case cases[] = {
      {Variant(1) + Variant(2), VarType::Integer, Variant(3)},
      {Variant(INT32_MAX) + Variant(1), VarType::Int64, Variant(int64_t{2147483648})},
      {Variant(INT32_MIN) * Variant(2), VarType::Int64, Variant(int64_t{-4294967296})},
      {Variant(int64_t{5}) - Variant(7), VarType::Int64, Variant(-2)},
      {Variant(Scaled{150, 2}) + Variant(1), VarType::Scaled, Variant(Scaled{250, 2})},
      {Variant(Scaled{15, 1}) + Variant(Scaled{125, 2}), VarType::Scaled, Variant(Scaled{275, 2})},
      {Variant(Scaled{15, 1}) - Variant(Scaled{125, 2}), VarType::Scaled, Variant(Scaled{25, 2})},
      {Variant(Scaled{15, 1}) * Variant(Scaled{15, 1}), VarType::Scaled, Variant(Scaled{225, 2})},
      {Variant(Decimal::FromRaw(12345)) * Variant(3), VarType::Scaled, Variant(Scaled{37035, 4})},
      {Variant(1.5) + Variant(1), VarType::Double, Variant(2.5)},
      {Variant(Scaled{5, 1}) * Variant(0.5), VarType::Double, Variant(0.25)},
      {Variant(1) / Variant(4), VarType::Double, Variant(0.25)},
      {Variant(Scaled{10, 1}) / Variant(Scaled{4, 0}), VarType::Double, Variant(0.25)},
      {Variant("ab") + Variant("cd"), VarType::Text, Variant("abcd")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.expected));
    EXPECT_EQ(c.result.Type(), c.type);
    EXPECT_TRUE(c.result == c.expected);
  }
  // The product keeps the sum of the scales.
  EXPECT_EQ((Variant(Scaled{15, 1}) * Variant(Scaled{20, 1})).AsScaled(), (Scaled{300, 2}));
}

TEST(VariantArithmetic, ScaledResultsBeyondSixtyFourBitsDropTheFewestDecimals) {
  // 123456789.123456 * 1000.000000 has scale 12, too long for 64 bits; scale 7 fits.
  const Variant p = Variant(Scaled{123456789123456, 6}) * Variant(Scaled{1000000000, 6});
  EXPECT_EQ(p.AsScaled(), (Scaled{1234567891234560000, 7}));
  // Scale 20 comes down to 18, halves going to the even digit.
  struct Case {
    Scaled a, b, expected;
  };
  const Case cases[] = {{{150, 10}, {1, 10}, {2, 18}},
                        {{250, 10}, {1, 10}, {2, 18}},
                        {{35, 10}, {11, 10}, {4, 18}},
                        {{-150, 10}, {1, 10}, {-2, 18}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.a));
    EXPECT_EQ((Variant(c.a) * Variant(c.b)).AsScaled(), c.expected);
  }
}

TEST(VariantArithmetic, OverflowAndInvalidOperandsRaise) {
  const std::function<Variant()> cases[] = {
      [] { return Variant(kInt64Max) + Variant(1); },
      [] { return Variant(kInt64Min) - Variant(1); },
      [] { return Variant(kInt64Max) * Variant(2); },
      [] {
        return Variant(Scaled{kInt64Max, 0}) + Variant(1);
      },
      [] {
        return Variant(Scaled{kInt64Max, 0}) * Variant(Scaled{2, 0});
      },
      [] {
        return Variant(Scaled{kInt64Min, 0}) - Variant(Scaled{1, 0});
      },
      [] { return Variant(1e308) * Variant(10); },
      [] { return Variant(1) / Variant(0); },
      [] {
        return Variant(1.5) / Variant(Scaled{0, 4});
      },
      [] { return Variant(1) / Variant(0.0); },
      [] { return Variant("a") + Variant(1); },
      [] { return Variant("a") - Variant("b"); },
      [] { return Variant(true) + Variant(1); },
      [] { return Variant::Date(At(2025, 3, 7)) + Variant(1); },
      [] { return Variant(Bytes{1}) + Variant(Bytes{2}); },
  };
  int i = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(i++);
    EXPECT_THROW(c(), VariantError);
  }
}

}  // namespace
}  // namespace rtl
