#include "protocol/numeric_narrowing.hpp"

#include <cmath>
#include <limits>

namespace vaxo::protocol {

namespace {

// 2^63, the first double above the int64 range; -2^63 is its lowest value.
constexpr double kTwoPow63 = 0x1p63;

// The largest magnitude that still rounds to the largest finite float:
// halfway to 2^128 the tie goes to the even neighbour, 2^128, an infinity.
constexpr double kFloatRoundingLimit = 0x1.ffffffp127;

}  // namespace

std::int64_t truncateToInt64(double value) noexcept {
  if (std::isnan(value)) return 0;
  if (value >= kTwoPow63) return std::numeric_limits<std::int64_t>::max();
  if (value < -kTwoPow63) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(value);
}

float roundToFloat(double value) noexcept {
  constexpr double kFloatMax = std::numeric_limits<float>::max();
  const double magnitude = std::fabs(value);
  if (std::isnan(value) || magnitude <= kFloatMax) return static_cast<float>(value);
  const float saturated = magnitude < kFloatRoundingLimit
                              ? std::numeric_limits<float>::max()
                              : std::numeric_limits<float>::infinity();
  return std::signbit(value) ? -saturated : saturated;
}

std::optional<std::int64_t> toExactInt64(double value) noexcept {
  if (!std::isfinite(value) || std::trunc(value) != value) return std::nullopt;
  if (value >= kTwoPow63 || value < -kTwoPow63) return std::nullopt;
  return static_cast<std::int64_t>(value);
}

}  // namespace vaxo::protocol
