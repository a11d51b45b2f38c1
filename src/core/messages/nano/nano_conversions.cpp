/*
 * Splits radians into whole turns and a float remainder, and joins them again. Writing divides by
 * 2*pi, truncates through truncateToInt64 and picks one of two forms; reading adds a check for the
 * offset and leaves the sum to toRadiansOrNaN.
 */
#include "core/messages/nano/nano_conversions.hpp"

#include <cmath>
#include <limits>

#include "util/errors.hpp"

namespace vaxo::core::messages::nano {

using protocol::protos::types::HighResPosition;

double NanoConversions::convertHighResToDoublePosition(const HighResPosition& position) {
  if (!position.hasOffset()) throw vaxo::util::IllegalArgumentError("missing offset in high res position");
  return toRadiansOrNaN(position);
}

std::int64_t NanoConversions::truncateToInt64(double value) noexcept {
  // NaN fails both comparisons below and would reach the cast, which is undefined for it.
  if (std::isnan(value)) return 0;
  // 2^63 is exact in double; everything at or above it saturates.
  if (value >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
  if (value <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(value);
}

void NanoConversions::convertDoubleToHighResPosition(HighResPosition& position, double x) {
  const std::int64_t turns = truncateToInt64(x / kTwoPi);
  // The smallest int64 has no positive magnitude and counts as below five.
  const bool fewTurns = (turns > -5 && turns < 5) || turns == std::numeric_limits<std::int64_t>::min();
  if (fewTurns) {
    // Turns left from an earlier write would otherwise be added to the new offset on reading.
    position.clearRevolutions();
    position.setOffset(toFloat(x));
    return;
  }
  // Subtracted in double and only then narrowed, so the float spends its precision on the
  // remainder: -31.5 gives -5 turns and about -0.084.
  const double whole = static_cast<double>(turns) * kTwoPi;
  position.setRevolutions(turns);
  position.setOffset(toFloat(x - whole));
}

}  // namespace vaxo::core::messages::nano
