/*
 * Binds the motor-driver views to the settings of a root message, and turns a reply that refuses a
 * configuration into an error text. Both public error functions share one builder and differ only
 * in the function that appends each reason.
 */
#include "core/messages/nano/nano_motor_driver.hpp"

#include "util/shown.hpp"

namespace vaxo::core::messages::nano {

NanoEncoderInfo::NanoEncoderInfo(const protocol::protos::motordriver::Encoders& encoders) noexcept
    : BaseNanoEncoderInfo(encoders),
      halls_(encoders.getHallConfig()),
      a1_(encoders.getEncoderA1Config()),
      a2_(encoders.getEncoderA2Config()),
      b1_(encoders.getEncoderB1Config()),
      b2_(encoders.getEncoderB2Config()) {}

// The part views are built from motorDriver_, so it must be declared before them: members
// initialise in declaration order, whatever the order here. The gear train comes from the actuator
// settings instead.
NanoMotorDriver::NanoMotorDriver(RootMessage& root)
    : RootMessageWrapper(&root),
      motorDriver_(root.getSettings().getMotorDriver()),
      thermalModelInfo_(motorDriver_.getThermalModel()),
      controllerInfo_(motorDriver_.getController()),
      boardInfo_(motorDriver_.getBoard()),
      boardCalibrationInfo_(motorDriver_.getBoardCalibration()),
      gearTrainInfo_(root.getSettings().getActuator().getGearTrain()),
      motorInfo_(motorDriver_.getMotor()),
      encoderInfo_(motorDriver_.getEncoders()) {}

std::optional<std::string> NanoMotorDriver::tryGetConfigError(const RootMessage* reply) {
  return tryGetConfigError(reply, appendReason);
}

std::optional<std::string> NanoMotorDriver::tryGetShownConfigError(const RootMessage* reply) {
  return tryGetConfigError(reply, appendShownReason);
}

std::optional<std::string> NanoMotorDriver::tryGetConfigError(const RootMessage* reply,
                                                              void (*append)(std::string&, std::string_view)) {
  // Also guards the dereference below, since a null reply is never a refusal.
  if (!refusesConfiguration(reply)) return std::nullopt;
  const auto& motorDriver = reply->getSettings().getMotorDriver();
  std::string text = "Failed to set the desired configuration";
  const wirelet::RepeatedString& reasons = motorDriver.getConfigErrors();
  // Reasons "a" and "b" give the headline, then "* a" and "* b" on lines of their own; without
  // reasons the headline stands alone.
  for (std::int32_t i = 0; i < reasons.length(); ++i) append(text, reasons.get(i));
  return text;
}

// Only a success flag that is present and false counts as refusal; a reply without the flag, or
// without motor-driver settings, yields no error.
bool NanoMotorDriver::refusesConfiguration(const RootMessage* reply) noexcept {
  if (reply == nullptr || !reply->hasSettings() || !reply->getSettings().hasMotorDriver()) return false;
  const auto& motorDriver = reply->getSettings().getMotorDriver();
  return motorDriver.hasConfigSuccess() && !motorDriver.getConfigSuccess();
}

void NanoMotorDriver::appendReason(std::string& text, std::string_view reason) {
  text += "\n* ";
  text += reason;
}

// Same layout as appendReason, but the reason passes through appendShown instead of being added
// unchanged.
void NanoMotorDriver::appendShownReason(std::string& text, std::string_view reason) {
  text += "\n* ";
  vaxo::util::appendShown(text, reason);
}

}  // namespace vaxo::core::messages::nano
