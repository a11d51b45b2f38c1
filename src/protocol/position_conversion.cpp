/*
 * Splits radians into whole turns and a float offset for the wire, and joins them again on
 * reading. Writers go through setBoth, which fills the high-resolution and the legacy field from
 * the same x. Actuator readers go through preferHighRes, which falls back to the legacy field,
 * while toRadians insists on an offset.
 */
#include "protocol/position_conversion.hpp"

#include <cmath>
#include <limits>

#include "protocol/numeric_narrowing.hpp"
#include "util/errors.hpp"

namespace vaxo::protocol {

namespace {

// Counts of up to this many whole turns (either sign) travel as offset only.
constexpr std::int64_t kMaxTurnsWithoutRevolutions = 4;

// offset + revolutions * 2*pi, for a position known to have its offset.
double radiansWithOffset(const protos::types::HighResPosition& position) noexcept {
  // The sum is formed in double, so a large turn count does not cost the offset its precision.
  double radians = static_cast<double>(position.getOffset());
  if (position.hasRevolutions()) radians += static_cast<double>(position.getRevolutions()) * kTwoPi;
  return radians;
}

template <typename Message>
double preferHighRes(const Message& message) noexcept {
  // The offset is tested here, so radiansWithOffset can be called directly and this path needs no
  // exception.
  if (message.hasPosition() && message.getPosition().hasOffset()) return radiansWithOffset(message.getPosition());
  if (message.hasLegacyPosition()) return static_cast<double>(message.getLegacyPosition());
  return std::numeric_limits<double>::quiet_NaN();
}

template <typename Message>
void setBoth(Message& message, double x) {
  setRadians(message.getMutablePosition(), x);
  message.setLegacyPosition(roundToFloat(x));
}

}  // namespace

// For x = 40 the quotient is about 6.37, so 6 turns and an offset of about 2.301. For x = 31 it is
// about 4.93, which truncates to 4, so 31 travels as offset alone. NaN counts as 0 turns and takes
// the same branch.
SplitPosition splitRadians(double x) noexcept {
  const std::int64_t turns = truncateToInt64(x / kTwoPi);
  // Compared on the signed count: the most negative count has no int64
  // magnitude, and it does belong to the large positions.
  if (turns >= -kMaxTurnsWithoutRevolutions && turns <= kMaxTurnsWithoutRevolutions) {
    return {false, 0, roundToFloat(x)};
  }
  // Whole turns are subtracted in double before rounding to float, so the offset stays small and
  // keeps its fine resolution.
  return {true, turns, roundToFloat(x - static_cast<double>(turns) * kTwoPi)};
}

void setRadians(protos::types::HighResPosition& position, double x) {
  const SplitPosition split = splitRadians(x);
  if (split.hasRevolutions) {
    position.setRevolutions(split.revolutions);
  } else {
    // A reused message may still hold turns from an earlier value, and radiansWithOffset would add
    // them to the new offset.
    position.clearRevolutions();
  }
  position.setOffset(split.offset);
}

double toRadians(const protos::types::HighResPosition& position) {
  if (!position.hasOffset()) {
    throw vaxo::util::IllegalArgumentError("missing offset in high res position");
  }
  return radiansWithOffset(position);
}

void setPosition(protos::control::ActuatorCommand& command, double x) { setBoth(command, x); }

void setPosition(protos::control::ActuatorFeedback& feedback, double x) { setBoth(feedback, x); }

double getPosition(const protos::control::ActuatorCommand& command) noexcept {
  return preferHighRes(command);
}

double getPosition(const protos::control::ActuatorFeedback& feedback) noexcept {
  return preferHighRes(feedback);
}

bool hasPosition(const protos::control::ActuatorCommand& command) noexcept {
  return command.hasPosition() || command.hasLegacyPosition();
}

double getMotorPosition(const protos::control::ActuatorFeedback& feedback) {
  if (!feedback.hasMotorPosition()) return std::numeric_limits<double>::quiet_NaN();
  return toRadians(feedback.getMotorPosition());
}

}  // namespace vaxo::protocol
