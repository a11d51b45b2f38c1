#pragma once
// Positions between radians and the wire's high-resolution form: whole turns
// of 2*pi (`revolutions`, optional) plus a single-precision `offset`.
//
// Below five turns in magnitude a position travels as the offset alone (the
// turns marked absent and 0); from five turns on as the turns, truncated
// toward zero, plus the remainder. Every double is defined: NaN gives offset
// NaN and no turns, a quotient beyond the int64 range saturates (so -inf
// gives offset -inf, +inf the largest turn count and offset +inf).
// Stateless; any thread.
//
//   convertDoubleToHighResPosition(p, 31.5);  // revolutions 5, offset 0.08407346f

#include <cstdint>
#include <limits>

#include "protocol/protos/types/values.hpp"

namespace vaxo::core::messages::nano {

class NanoConversions {
 public:
  NanoConversions() = delete;

  // The double nearest to 2*pi.
  static constexpr double kTwoPi = 6.283185307179586;

  // offset + revolutions * 2*pi (the product first); the offset alone
  // without turns. IllegalArgumentError "missing offset in high res
  // position" when the offset is absent.
  static double convertHighResToDoublePosition(const protocol::protos::types::HighResPosition& position);
  // The same, NaN for a position without offset: the form getters use, so
  // that a malformed datagram never throws out of a read.
  // Inline: every position getter reads through it.
  static double toRadiansOrNaN(const protocol::protos::types::HighResPosition& position) noexcept {
    if (!position.hasOffset()) return std::numeric_limits<double>::quiet_NaN();
    const double offset = static_cast<double>(position.getOffset());
    if (!position.hasRevolutions()) return offset;
    const double turns = static_cast<double>(position.getRevolutions()) * kTwoPi;
    return offset + turns;
  }

  // Overwrites both fields of position with x radians.
  static void convertDoubleToHighResPosition(protocol::protos::types::HighResPosition& position, double x);

  // The nearest float; NaN and infinities as they are, beyond the float
  // range an infinity.
  static float toFloat(double value) noexcept { return static_cast<float>(value); }
  // Truncation toward zero, saturating at the int64 limits; NaN gives 0.
  static std::int64_t truncateToInt64(double value) noexcept;
};

}  // namespace vaxo::core::messages::nano
