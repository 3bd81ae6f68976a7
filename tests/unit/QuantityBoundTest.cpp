// The scale conversion the quantity bounds count in: a value as the engine stores it at its
// column's scale, rounded half away from zero.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "common/UQuantityBound.h"

namespace {

struct ScaleCase {
  rtl::Scaled value;
  int scale;
  int64_t expected;
};

TEST(ToColumnScale, RoundsHalvesAwayFromZeroAtEachScaleUsed) {
  const ScaleCase cases[] = {
      // Prices (scale 3), from four decimals.
      {{5, 4}, 3, 1},
      {{-5, 4}, 3, -1},
      {{4, 4}, 3, 0},
      {{-4, 4}, 3, 0},
      {{25, 4}, 3, 3},
      {{-25, 4}, 3, -3},
      {{455001, 4}, 3, 45500},
      // A receipt's cost and delivery prices (scale 4).
      {{5, 5}, 4, 1},
      {{-5, 5}, 4, -1},
      {{49, 6}, 4, 0},
      {{-50, 6}, 4, -1},
      // Counts (scale 6).
      {{5, 7}, 6, 1},
      {{-5, 7}, 6, -1},
      {{4, 7}, 6, 0},
      {{-25, 7}, 6, -3},
      // Fewer decimals are exact.
      {{-45500, 3}, 6, -45500000},
      {{7, 0}, 4, 70000},
  };
  for (const ScaleCase& c : cases)
    EXPECT_EQ(ToColumnScale(rtl::Variant(c.value), c.scale), c.expected)
        << c.value.value << "e-" << c.value.scale << " at scale " << c.scale;
}

TEST(ToColumnScale, NullIsZeroAndValuesPastTheRangeSaturate) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  EXPECT_EQ(ToColumnScale(rtl::Variant(), 3), 0);
  EXPECT_EQ(ToColumnScale(rtl::Variant(rtl::Scaled{48200000000017, 0}), 6), kMax);
  EXPECT_EQ(ToColumnScale(rtl::Variant(rtl::Scaled{-48200000000017, 0}), 6), -kMax);
}

}  // namespace
