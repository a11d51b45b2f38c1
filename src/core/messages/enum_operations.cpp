/*
 * Maps between enum constants and numbers, by search in one direction and by table in the other,
 * throwing IllegalArgumentError where no counterpart exists.
 */
#include "core/messages/enum_operations.hpp"

#include <cmath>
#include <string>

#include "core/messages/double_text.hpp"
#include "util/errors.hpp"

namespace vaxo::core::messages {

ControlStrategy controlStrategyFromNumber(double value) {
  for (const ControlStrategy strategy : enums::values<ControlStrategy>()) {
    const double number = enums::getDoubleValue(strategy);
    // Equality catches equal infinities, whose difference is NaN; NaN fails both tests, so a NaN
    // input reaches the throw.
    if (std::fabs(number - value) <= 0.0001 || number == value) return strategy;
  }
  throw vaxo::util::IllegalArgumentError("Input cannot be mapped to a valid control strategy: " +
                                         doubleToString(value));
}

std::int32_t getCalibrationTarget(MotorDriverEnums::EncoderPort port) {
  // Indexed by ordinal, so the table must follow the order of the constants.
  const std::int32_t target = enums::EnumTable<MotorDriverEnums::EncoderPort>::kTargetNumbers[enums::ordinal(port)];
  if (target == enums::kNoNumber) {
    throw vaxo::util::IllegalArgumentError("Motor encoder must be one of: [a1,a2,b1,b2,halls]");
  }
  return target;
}

}  // namespace vaxo::core::messages
