/*
 * Copies the parts of a view into fresh local records, joins their texts with some values read
 * straight from the view, and returns a number made from the result. The records do not depend on
 * one another, so the order of the copies carries no meaning.
 */
#pragma once
// Reads every value an info view offers, through the plain records' copies
// of each part (which call every getter) and the view's own operations; for
// the hostile-input tests and the fuzz target, which require that nothing
// here throws, whatever the view decoded.

#include <string>

#include "core/messages/nano/nano_info.hpp"
#include "core/messages/simple/simple_records.hpp"

namespace vaxo::core::messages::testing {

// Takes the view as const and compares nothing. The caller learns something from the call
// returning at all, not from the number it gets.
inline std::size_t readEverything(const nano::NanoInfo& view) {
  simple::SimpleActuatorFeedback actuator;
  actuator.copyFrom(view.getActuator());
  simple::SimpleActuatorStateFeedback state;
  state.copyFrom(view.getActuatorState());
  simple::SimpleDebugFeedback debug;
  debug.copyFrom(view.getDebug());
  simple::SimpleGpsFeedback gps;
  gps.copyFrom(view.getGps());
  simple::SimpleIoBoardFeedback io;
  io.copyFrom(view.getIoBoard());
  simple::SimpleLedFeedback led, ledCommand;
  led.copyFrom(view.getLed());
  ledCommand.copyFrom(view.getLedCommand());
  simple::SimpleMobileFeedback mobile;
  mobile.copyFrom(view.getMobile());
  simple::SimpleMotorDriverFeedback motorDriver;
  motorDriver.copyFrom(view.getMotorDriver());
  simple::SimpleFirmwareInfo firmware;
  firmware.copyFrom(view.getFirmwareInfo());
  simple::SimpleGainFeedback gains;
  gains.copyFrom(view.getGains());
  simple::SimpleHardwareInfo hardware;
  hardware.copyFrom(view.getHardwareInfo());
  simple::SimpleImuInfo imu;
  imu.copyFrom(view.getImuInfo());
  simple::SimpleMotorDriverInfo motorDriverInfo;
  motorDriverInfo.copyFrom(view.getMotorDriverInfo());
  simple::SimpleNetworkInfo network;
  network.copyFrom(view.getNetworkInfo());
  simple::SimpleRemoteServices services;
  services.copyFrom(view.getRemoteServices());
  simple::SimpleSafetyLimits limits;
  limits.copyFrom(view.getSafetyLimits());
  std::string text = view.toString();
  text += view.getName();
  text += view.getFamily();
  text += view.getSenderId().toString();
  // Asks for ten pin numbers, 0 and 9 included; each of them has to yield a label and none may
  // throw.
  for (int pin = 0; pin <= 9; ++pin) text += view.getIoBoardInfo().getBankInfoA().getPinLabel(pin);
  text += actuator.toString() + state.toString() + debug.toString() + gps.toString() + io.toString() + led.toString() +
          mobile.toString() + motorDriver.toString() + firmware.toString() + gains.toString() + hardware.toString() +
          imu.toString() + motorDriverInfo.toString() + network.toString() + services.toString() + limits.toString();
  // The error count can be negative. Converting it to size_t wraps, which is well defined for
  // unsigned types: a count of -1 lowers the sum by one.
  return text.size() + static_cast<std::size_t>(view.isResponseToFeedbackRequest()) +
         static_cast<std::size_t>(view.getNumErrors());
}

}  // namespace vaxo::core::messages::testing
