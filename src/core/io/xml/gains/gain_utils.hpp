#pragma once
// The names of a gains file: the three gain categories and the fourteen
// gain fields, each with its element tag, and the one routine that stores a
// value of one field through a gains command view. Constant tables only;
// any thread.

#include <array>
#include <string_view>

#include "core/messages/view_interfaces.hpp"

namespace vaxo::core::io::xml::gains {

class GainUtils {
 public:
  GainUtils() = delete;

  enum class GainCategory { Position, Velocity, Effort };
  enum class GainField {
    kp, ki, kd, feedForward, deadZone, iClamp, punch, minTarget, maxTarget, targetLowPass, minOutput, maxOutput,
    outputLowPass, dOnError
  };

  static constexpr std::array<GainCategory, 3> kCategories{GainCategory::Position, GainCategory::Velocity,
                                                          GainCategory::Effort};
  static constexpr std::array<GainField, 14> kFields{
      GainField::kp,        GainField::ki,        GainField::kd,            GainField::feedForward,
      GainField::deadZone,  GainField::iClamp,    GainField::punch,         GainField::minTarget,
      GainField::maxTarget, GainField::targetLowPass, GainField::minOutput, GainField::maxOutput,
      GainField::outputLowPass, GainField::dOnError};

  static std::array<GainCategory, 3> categoryValues() noexcept { return kCategories; }
  static std::array<GainField, 14> fieldValues() noexcept { return kFields; }

  // "position", "velocity", "effort".
  static std::string_view tag(GainCategory category) noexcept;
  // "kp" ... "d_on_error", lower case.
  static std::string_view tag(GainField field) noexcept;

  // NaN sets nothing and marks nothing present. Any other value goes to the
  // category's setter of the field: a gain as the nearest float (beyond the
  // float range an infinity), d_on_error true for anything but zero.
  static void setValue(messages::Generated::GainCommand& gains, GainCategory category, GainField field,
                       double value);
};

}  // namespace vaxo::core::io::xml::gains
