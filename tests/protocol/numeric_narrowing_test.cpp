/*
 * Checks three conversions from double, each with its own table of inputs and results: truncation
 * to a 64-bit integer that saturates, rounding to float, and an exact integer conversion that
 * gives nothing when the value does not fit. The tables concentrate on NaN, infinities, signed
 * zeros and the edges of each range.
 */
#include "protocol/numeric_narrowing.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

namespace vaxo::protocol {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr float kFloatMax = std::numeric_limits<float>::max();
constexpr float kFloatInf = std::numeric_limits<float>::infinity();

struct TruncateCase {
  double value;
  std::int64_t expected;
};

// 2^63 is one above the largest int64 and saturates. The double just below it is 2^63 - 1024, or
// 0x7ffffffffffffc00, and converts exactly; -2^63 is itself in range.
constexpr TruncateCase kTruncateCases[] = {
    {0.0, 0},
    {-0.0, 0},
    {2.9, 2},
    {-2.9, -2},
    {kNaN, 0},
    {-kNaN, 0},
    {kInf, kMax},
    {-kInf, kMin},
    {0x1p63, kMax},
    {-0x1p63, kMin},
    {0x1.fffffffffffffp62, 0x7ffffffffffffc00},
    {-0x1.0000000000001p63, kMin},
    {1e300, kMax},
    {-1e300, kMin},
};

TEST(NumericNarrowingTest, TruncatesTowardZeroAndSaturates) {
  for (const auto& c : kTruncateCases) {
    EXPECT_EQ(truncateToInt64(c.value), c.expected) << c.value;
  }
}

struct FloatCase {
  double value;
  float expected;
};

// 2^75 is the spacing of doubles at this size, so the near-halfway rows are one step from the tie.
constexpr FloatCase kFloatCases[] = {
    {1.0, 1.0f},
    {0.1, 0.1f},
    {-0.0, -0.0f},
    {1e-50, 0.0f},
    {-1e-50, -0.0f},
    {0x1p-149, 0x1p-149f},
    {static_cast<double>(kFloatMax), kFloatMax},
    // Just below halfway to 2^128 still rounds to the largest float.
    {0x1.ffffffp127 - 0x1p75, kFloatMax},
    {-0x1.ffffffp127 + 0x1p75, -kFloatMax},
    // Halfway and beyond round to infinity.
    {0x1.ffffffp127, kFloatInf},
    {1e300, kFloatInf},
    {-1e300, -kFloatInf},
    {kInf, kFloatInf},
    {-kInf, -kFloatInf},
};

TEST(NumericNarrowingTest, RoundsToFloatLikeIeee) {
  for (const auto& c : kFloatCases) {
    const float got = roundToFloat(c.value);
    // Comparing bits tells -0.0f from 0.0f, which == would not.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(got), std::bit_cast<std::uint32_t>(c.expected))
        << c.value;
  }
  EXPECT_TRUE(std::isnan(roundToFloat(kNaN)));
}

struct ExactCase {
  double value;
  std::optional<std::int64_t> expected;
};

// The range is lopsided: -2^63 converts, 2^63 does not. Tiny fractions such as -1e-300 must not
// become 0.
const ExactCase kExactCases[] = {
    {0.0, 0},
    {-0.0, 0},
    {5.0, 5},
    {-7.0, -7},
    {0.5, std::nullopt},
    {-1e-300, std::nullopt},
    {kNaN, std::nullopt},
    {kInf, std::nullopt},
    {-kInf, std::nullopt},
    {-0x1p63, kMin},
    {0x1.fffffffffffffp62, 0x7ffffffffffffc00},
    {0x1p63, std::nullopt},
    {-0x1.0000000000001p63, std::nullopt},
    {1e300, std::nullopt},
};

TEST(NumericNarrowingTest, ExactWholeNumbersOnly) {
  for (const auto& c : kExactCases) {
    EXPECT_EQ(toExactInt64(c.value), c.expected) << c.value;
  }
}

}  // namespace
}  // namespace vaxo::protocol
