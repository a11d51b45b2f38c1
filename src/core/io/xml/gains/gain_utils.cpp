/*
 * Gain names and setters are found by table lookup, with the enum values as indexes. A category
 * picks the row and a field the column of a table of member function pointers, and two parallel
 * tables give the element tags. The order of enumerators in the header and of entries here must
 * therefore change together.
 */
#include "core/io/xml/gains/gain_utils.hpp"

#include <cmath>
#include <cstddef>

namespace vaxo::core::io::xml::gains {
namespace {

using Setter = void (messages::Generated::GainCommand::*)(double);
using Command = messages::Generated::GainCommand;

// Rows in category order, columns in field order.
constexpr std::array<std::array<Setter, 14>, 3> kSetters{{
    {&Command::setPositionKp, &Command::setPositionKi, &Command::setPositionKd, &Command::setPositionFeedForward,
     &Command::setPositionDeadZone, &Command::setPositionIClamp, &Command::setPositionPunch,
     &Command::setPositionMinTargetValue, &Command::setPositionMaxTargetValue, &Command::setPositionTargetLowpassGain,
     &Command::setPositionMinOutputValue, &Command::setPositionMaxOutputValue,
     &Command::setPositionOutputLowpassGain, &Command::setPositionDOnError},
    {&Command::setVelocityKp, &Command::setVelocityKi, &Command::setVelocityKd, &Command::setVelocityFeedForward,
     &Command::setVelocityDeadZone, &Command::setVelocityIClamp, &Command::setVelocityPunch,
     &Command::setVelocityMinTargetValue, &Command::setVelocityMaxTargetValue, &Command::setVelocityTargetLowpassGain,
     &Command::setVelocityMinOutputValue, &Command::setVelocityMaxOutputValue,
     &Command::setVelocityOutputLowpassGain, &Command::setVelocityDOnError},
    {&Command::setEffortKp, &Command::setEffortKi, &Command::setEffortKd, &Command::setEffortFeedForward,
     &Command::setEffortDeadZone, &Command::setEffortIClamp, &Command::setEffortPunch,
     &Command::setEffortMinTargetValue, &Command::setEffortMaxTargetValue, &Command::setEffortTargetLowpassGain,
     &Command::setEffortMinOutputValue, &Command::setEffortMaxOutputValue, &Command::setEffortOutputLowpassGain,
     &Command::setEffortDOnError},
}};

// The position of a tag is its enumerator's value: Velocity is 1, which gives "velocity" here and
// the second row of kSetters.
constexpr std::array<std::string_view, 3> kCategoryTags{"position", "velocity", "effort"};
// Same order as GainField and the columns of kSetters. For example targetLowPass is 9, which
// selects "target_lowpass" here and, for Position, setPositionTargetLowpassGain. An entry inserted
// in one table alone would silently pair later tags with the wrong setters.
constexpr std::array<std::string_view, 14> kFieldTags{
    "kp",         "ki",         "kd",         "feed_forward",   "dead_zone",  "i_clamp",    "punch",
    "min_target", "max_target", "target_lowpass", "min_output", "max_output", "output_lowpass", "d_on_error"};

}  // namespace

// The cast value is used as an index without a range check, so only declared enumerators may be
// passed; the same holds for the field overload and setValue.
std::string_view GainUtils::tag(GainCategory category) noexcept {
  return kCategoryTags[static_cast<std::size_t>(category)];
}

std::string_view GainUtils::tag(GainField field) noexcept { return kFieldTags[static_cast<std::size_t>(field)]; }

void GainUtils::setValue(messages::Generated::GainCommand& gains, GainCategory category, GainField field,
                         double value) {
  // This lets a vector skip single modules: with "1 NaN" module 0 gets the gain 1 and module 1
  // keeps the field unset.
  if (std::isnan(value)) return;
  (gains.*kSetters[static_cast<std::size_t>(category)][static_cast<std::size_t>(field)])(value);
}

}  // namespace vaxo::core::io::xml::gains
