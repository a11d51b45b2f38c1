/*
 * Turns setter calls on the command view into field writes in one shared root message. Each setter
 * fetches the enclosing parts through getMutable calls and stores a converted value:
 * floating-point values through NanoConversions, enums through the tables behind model_enum.hpp,
 * pins through tables of member pointers. The part views share nothing but that root, so setters
 * may be called in any order and the last write to a field wins. writeDelimitedTo encodes whatever
 * the root holds at that moment.
 */
#include "core/messages/nano/nano_command.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/messages/nano/nano_conversions.hpp"
#include "util/errors.hpp"

namespace vaxo::core::messages::nano {
namespace {

using protocol::protos::control::IoData;
using protocol::protos::control::PinBank;
using protocol::protos::control::PinValue;
using protocol::protos::settings::IoConfig;
using protocol::protos::settings::PinBankConfig;
using protocol::protos::types::Pid;

// Indexed by bank_, so the order of the entries is the mapping: 0 is bank a, 5 is bank f.
constexpr PinBank& (IoData::*kValueBanks[])() noexcept = {&IoData::getMutableA, &IoData::getMutableB,
                                                          &IoData::getMutableC, &IoData::getMutableD,
                                                          &IoData::getMutableE, &IoData::getMutableF};
// Indexed by pin - 1, as pins count from 1: pin 8 is entry 7.
constexpr PinValue& (PinBank::*kPins[])() noexcept = {
    &PinBank::getMutablePin1, &PinBank::getMutablePin2, &PinBank::getMutablePin3, &PinBank::getMutablePin4,
    &PinBank::getMutablePin5, &PinBank::getMutablePin6, &PinBank::getMutablePin7, &PinBank::getMutablePin8};
// Must keep the order of kValueBanks, since the same bank_ indexes both; otherwise labels would
// land on another bank than the values.
constexpr PinBankConfig& (IoConfig::*kConfigBanks[])() noexcept = {
    &IoConfig::getMutableA, &IoConfig::getMutableB, &IoConfig::getMutableC,
    &IoConfig::getMutableD, &IoConfig::getMutableE, &IoConfig::getMutableF};
constexpr PinBankConfig& (PinBankConfig::*kLabels[])(std::string_view) = {
    &PinBankConfig::setPin1Label, &PinBankConfig::setPin2Label, &PinBankConfig::setPin3Label,
    &PinBankConfig::setPin4Label, &PinBankConfig::setPin5Label, &PinBankConfig::setPin6Label,
    &PinBankConfig::setPin7Label, &PinBankConfig::setPin8Label};

// NaN has to be tested first, because NaN != 0.0 is true and would be stored as true. 0.5 stores
// true, and both 0.0 and -0.0 store false.
void setDOnError(Pid& gains, double value) {
  if (std::isnan(value)) {
    gains.clearDOnError();
  } else {
    gains.setDOnError(value != 0.0);
  }
}

// The whole numbers that an int64 holds exactly travel as integers.
bool isWholeInt64(double value) {
  // The upper bound is strict because 2^63 is a double but one more than the largest int64, and
  // casting it would be undefined; -2^63 is itself an int64 and passes. So 3.0 passes, while 3.5,
  // NaN and the infinities do not.
  return std::isfinite(value) && std::trunc(value) == value && value >= -9223372036854775808.0 &&
         value < 9223372036854775808.0;
}

}  // namespace

void NanoActuatorCommand::setPosition(double radians) {
  auto& command = root_.getMutableCommand().getMutableActuatorCommand();
  NanoConversions::convertDoubleToHighResPosition(command.getMutablePosition(), radians);
  // For 31.5 the position above holds 5 turns and a small offset, while this field holds the whole
  // 31.5.
  command.setLegacyPosition(NanoConversions::toFloat(radians));
}

void NanoGainCommand::setControlStrategy(ControlStrategy strategy) {
  auto& actuator = root_.getMutableSettings().getMutableActuator();
  // Guards toProtocol, whose table lookup has no bounds check. A value outside the enum is dropped
  // silently here, unlike in setMotionStopStrategy.
  if (enums::ordinal(strategy) >= enums::values<ControlStrategy>().size()) return;
  // The first constant has no number, so passing it leaves a strategy set earlier in place and
  // does not clear it.
  if (const auto number = enums::toProtocol(strategy)) actuator.setStrategy(*number);
}

void NanoGainCommand::setMotionStopStrategy(MotionStopStrategy strategy) {
  auto& actuator = root_.getMutableSettings().getMutableActuator();
  if (enums::ordinal(strategy) >= enums::values<MotionStopStrategy>().size()) {
    throw vaxo::util::IllegalArgumentError("Unknown motion stop strategy " + std::to_string(enums::ordinal(strategy)));
  }
  if (const auto number = enums::toProtocol(strategy)) actuator.setMotionStopStrategy(*number);
}

void NanoGainCommand::setEffortDOnError(double value) {
  setDOnError(root_.getMutableSettings().getMutableActuator().getMutableEffortGains(), value);
}

void NanoGainCommand::setPositionDOnError(double value) {
  setDOnError(root_.getMutableSettings().getMutableActuator().getMutablePositionGains(), value);
}

void NanoGainCommand::setVelocityDOnError(double value) {
  setDOnError(root_.getMutableSettings().getMutableActuator().getMutableVelocityGains(), value);
}

void NanoIoBankSettings::setPin(int pin, double value) {
  // Returns before anything is fetched, so a pin outside 1 to 8 marks no part present.
  if (pin < 1 || pin > 8) return;
  IoData& io = root_.getMutableCommand().getMutableIoCommand();
  // With bank_ 2 and pin 5 this calls getMutableC and then getMutablePin5. bank_ is not checked
  // here; NanoIoBoardCommand passes 0 to 5.
  PinValue& target = ((io.*kValueBanks[bank_])().*kPins[pin - 1])();
  if (isWholeInt64(value)) {
    // The other form is cleared on each write, so a pin set to 0.5 and then to 2.0 carries the
    // integer alone.
    target.clearFloatValue();
    target.setIntValue(static_cast<std::int64_t>(value));
  } else {
    target.clearIntValue();
    target.setFloatValue(NanoConversions::toFloat(value));
  }
}

void NanoIoBankSettings::setPinLabel(int pin, std::string_view label) {
  if (pin < 1 || pin > 8) return;
  IoConfig& config = root_.getMutableSettings().getMutableIoConfig();
  ((config.*kConfigBanks[bank_])().*kLabels[pin - 1])(label);
}

// Each number is the bank's index into the tables above, and its place in banks_ decides which
// getBank method returns it, so the two must agree.
NanoIoBoardCommand::NanoIoBoardCommand(RootMessageWrapper::RootMessage& root) noexcept
    : banks_{NanoIoBankSettings(root, 0), NanoIoBankSettings(root, 1), NanoIoBankSettings(root, 2),
             NanoIoBankSettings(root, 3), NanoIoBankSettings(root, 4), NanoIoBankSettings(root, 5)} {}

void NanoLedCommand::setColor(std::int32_t red, std::int32_t green, std::int32_t blue) {
  auto& led = root_.getMutableCommand().getMutableLed();
  // The cast wraps negative input modulo 2^32: -1 is stored as 4294967295.
  led.setR(static_cast<std::uint32_t>(red));
  led.setG(static_cast<std::uint32_t>(green));
  led.setB(static_cast<std::uint32_t>(blue));
}

// Separate from setColor: neither call changes what the other has written.
void NanoLedCommand::setAlpha(std::int32_t alpha) {
  root_.getMutableCommand().getMutableLed().setA(static_cast<std::uint32_t>(alpha));
}

void NanoSafetyLimitsCommand::setMaxPositionLimit(double radians) {
  auto& actuator = root_.getMutableSettings().getMutableActuator();
  NanoConversions::convertDoubleToHighResPosition(actuator.getMutableMaxPosition(), radians);
}

void NanoSafetyLimitsCommand::setMinPositionLimit(double radians) {
  auto& actuator = root_.getMutableSettings().getMutableActuator();
  NanoConversions::convertDoubleToHighResPosition(actuator.getMutableMinPosition(), radians);
}

void NanoWrenchCommand::setForce(double x, double y, double z) {
  auto& force = root_.getMutableCommand().getMutableWrench().getMutableForce();
  force.setX(NanoConversions::toFloat(x)).setY(NanoConversions::toFloat(y)).setZ(NanoConversions::toFloat(z));
}

void NanoWrenchCommand::setTorque(double x, double y, double z) {
  auto& torque = root_.getMutableCommand().getMutableWrench().getMutableTorque();
  torque.setX(NanoConversions::toFloat(x)).setY(NanoConversions::toFloat(y)).setZ(NanoConversions::toFloat(z));
}

NanoCommand::NanoCommand() : NanoCommand(nullptr) {}

NanoCommand::NanoCommand(RootMessage& root) : NanoCommand(&root) {}

// The wrapper base is built before the members, so root() already refers to the final message,
// whether owned or the caller's, when the views take it.
NanoCommand::NanoCommand(RootMessage* wrapped)
    : RootMessageWrapper(wrapped),
      actuatorCmd_(root()),
      motorDriverCmd_(root()),
      gainCmd_(root()),
      ioBoardCmd_(root()),
      ledCmd_(root()),
      safetyLimitsCmd_(root()),
      wrenchCmd_(root()) {}

void NanoCommand::setLifetimeMs(std::int32_t milliseconds) { root().getMutableCommand().setLifetimeMs(milliseconds); }

std::int32_t NanoCommand::writeDelimitedTo(std::span<std::byte> buffer, std::int32_t subAddress) {
  // The encoder takes a 32-bit length. Without the cap, a buffer of 3000000000 bytes would turn
  // into the negative length -1294967296.
  const auto length = static_cast<std::int32_t>(std::min<std::size_t>(buffer.size(), 0x7FFFFFFF));
  return encoder_.writeDelimitedTo(buffer, length, subAddress, root());
}

}  // namespace vaxo::core::messages::nano
