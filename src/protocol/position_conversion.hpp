#pragma once
// Conversion between a position in radians and the wire's high-resolution
// position (whole turns of 2*pi plus a single-precision offset), and the rule
// by which actuator messages carry a position twice: once high-resolution in
// `position` and once as one float in `legacy_position`.
//
// Below five turns in magnitude a position travels as `offset` alone; from
// there on `revolutions` holds the whole turns (truncated toward zero,
// saturating at the int64 limits) and `offset` the rest with the sign of x.
// Every input is defined: NaN gives an offset of NaN, infinities give the
// saturated turn count and an infinite offset.
//
// Reading fails with vaxo::util::IllegalArgumentError "missing offset in high
// res position" when a high-resolution position that a reader must use has no
// offset. The functions hold no state and may be called from any thread on
// messages that thread owns.

#include <cstdint>

#include "protocol/protos/control/actuator.hpp"
#include "protocol/protos/types/values.hpp"

namespace vaxo::protocol {

// The double nearest to 2*pi; every conversion of the system uses this one.
inline constexpr double kTwoPi = 6.283185307179586;

// A position split as it travels: revolutions only when hasRevolutions.
struct SplitPosition {
  bool hasRevolutions;
  std::int64_t revolutions;
  float offset;
};

// The split of x radians.
SplitPosition splitRadians(double x) noexcept;

// Sets both fields of `position` from x radians; `revolutions` is cleared
// (absent, value 0) below five turns.
void setRadians(protos::types::HighResPosition& position, double x);

// revolutions * 2*pi + offset; fails when offset is absent.
double toRadians(const protos::types::HighResPosition& position);

// Sets `position` and `legacy_position` (with their has-bits) from x radians.
void setPosition(protos::control::ActuatorCommand& command, double x);
void setPosition(protos::control::ActuatorFeedback& feedback, double x);

// The position, preferring `position` when it is present with its offset,
// else `legacy_position` when present, else NaN. Never fails.
double getPosition(const protos::control::ActuatorCommand& command) noexcept;
double getPosition(const protos::control::ActuatorFeedback& feedback) noexcept;

// Whether a command carries a position set-point in either form.
bool hasPosition(const protos::control::ActuatorCommand& command) noexcept;

// The motor position, NaN when absent; it has no single-float twin, so a
// present motor position without offset fails.
double getMotorPosition(const protos::control::ActuatorFeedback& feedback);

}  // namespace vaxo::protocol
