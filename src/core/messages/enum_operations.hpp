#pragma once
// The operations of single model enums that go beyond their tables.

#include <cstdint>

#include "core/messages/model_enum.hpp"
#include "core/messages/motor_driver_enums.hpp"

namespace vaxo::core::messages {

// The strategy whose export value is within 0.0001 of value (NONE, whose
// value is NaN, matches no number). IllegalArgumentError "Input cannot be
// mapped to a valid control strategy: <value>" when none is.
ControlStrategy controlStrategyFromNumber(double value);

// The calibration target (the wire number of the protocol's
// CalibrationTarget) that names the port's encoder: A1, A2, B1, B2 and Halls
// have one; IllegalArgumentError "Motor encoder must be one of:
// [a1,a2,b1,b2,halls]" for the others.
std::int32_t getCalibrationTarget(MotorDriverEnums::EncoderPort port);

}  // namespace vaxo::core::messages
