#pragma once
// The command view: writes set-points (Command) and settings (Settings)
// straight into one root message, which its user then encodes or merges
// into another. Every write marks, in order, each enclosing part and the
// field present and then stores the value (doubles as the nearest float,
// NaN and infinities as they are); writes only add presence, except the
// position rule (turns marked absent below five turns) and the d-on-error
// setters given NaN. No write checks a range or allocates.
//
// No part view binds a nested part: each write walks down from the root
// message, so the views stay valid across clear(). One thread at a time.
//
//   NanoCommand command;
//   command.getActuator().setPosition(1.0);
//   command.setLifetimeMs(100);

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "core/messages/command.hpp"
#include "core/messages/nano/nano_views.hpp"
#include "core/messages/nano/root_message_wrapper.hpp"
#include "protocol/proto_encoder.hpp"

namespace vaxo::core::messages::nano {

class NanoActuatorCommand final : public BaseNanoActuatorCommand {
 public:
  using BaseNanoActuatorCommand::BaseNanoActuatorCommand;
  // command.actuator_command.position by the high-resolution rule, then
  // legacy_position as one float.
  void setPosition(double radians) override;
};

class NanoGainCommand final : public BaseNanoGainCommand {
 public:
  using BaseNanoGainCommand::BaseNanoGainCommand;
  // NONE changes nothing beyond marking settings and settings.actuator.
  void setControlStrategy(ControlStrategy strategy) override;
  // None likewise; a value outside the enum fails with IllegalArgumentError
  // "Unknown motion stop strategy <text>" after those marks.
  void setMotionStopStrategy(MotionStopStrategy strategy) override;
  // NaN marks d_on_error absent (false); any other value stores value != 0.
  void setEffortDOnError(double value) override;
  void setPositionDOnError(double value) override;
  void setVelocityDOnError(double value) override;
};

class NanoIoBoardCommand;

// One bank: pin values into command.io_command, labels into settings.io_config.
class NanoIoBankSettings final : public IoBoard::IoBankSettings {
 public:
  NanoIoBankSettings(RootMessageWrapper::RootMessage& root, int bank) noexcept : root_(root), bank_(bank) {}
  void setPin(int pin, double value) override;
  void setPinLabel(int pin, std::string_view label) override;

 private:
  RootMessageWrapper::RootMessage& root_;
  int bank_;  // 0 to 5 for a to f
};

class NanoIoBoardCommand final : public IoBoard::IoBoardSettings {
 public:
  explicit NanoIoBoardCommand(RootMessageWrapper::RootMessage& root) noexcept;
  NanoIoBankSettings& getBankA() override { return banks_[0]; }
  NanoIoBankSettings& getBankB() override { return banks_[1]; }
  NanoIoBankSettings& getBankC() override { return banks_[2]; }
  NanoIoBankSettings& getBankD() override { return banks_[3]; }
  NanoIoBankSettings& getBankE() override { return banks_[4]; }
  NanoIoBankSettings& getBankF() override { return banks_[5]; }

 private:
  NanoIoBankSettings banks_[6];
};

class NanoLedCommand final : public Command::LedCommand {
 public:
  explicit NanoLedCommand(RootMessageWrapper::RootMessage& root) noexcept : root_(root) {}
  void setColor(std::int32_t red, std::int32_t green, std::int32_t blue) override;
  void setAlpha(std::int32_t alpha) override;

 private:
  RootMessageWrapper::RootMessage& root_;
};

class NanoSafetyLimitsCommand final : public Command::SafetyLimitsCommand {
 public:
  explicit NanoSafetyLimitsCommand(RootMessageWrapper::RootMessage& root) noexcept : root_(root) {}
  // settings.actuator.max_position / min_position by the high-resolution rule.
  void setMaxPositionLimit(double radians) override;
  void setMinPositionLimit(double radians) override;

 private:
  RootMessageWrapper::RootMessage& root_;
};

class NanoWrenchCommand final : public Command::WrenchCommand {
 public:
  explicit NanoWrenchCommand(RootMessageWrapper::RootMessage& root) noexcept : root_(root) {}
  void setForce(double x, double y, double z) override;
  void setTorque(double x, double y, double z) override;

 private:
  RootMessageWrapper::RootMessage& root_;
};

class NanoCommand final : public RootMessageWrapper, public Command, public Settings {
 public:
  // Over a new root message of its own, nothing present.
  NanoCommand();
  // Over the caller's root message, which must outlive the view; nothing in it changes.
  explicit NanoCommand(RootMessage& root);

  NanoActuatorCommand& getActuator() override { return actuatorCmd_; }
  NanoGainCommand& getGains() override { return gainCmd_; }
  NanoIoBoardCommand& getIoBoard() override { return ioBoardCmd_; }
  NanoLedCommand& getLed() override { return ledCmd_; }
  NanoMotorDriverCommand& getMotorDriver() override { return motorDriverCmd_; }
  NanoSafetyLimitsCommand& getSafetyLimits() override { return safetyLimitsCmd_; }
  NanoWrenchCommand& getWrench() override { return wrenchCmd_; }
  // command.lifetime_ms, stored unchanged.
  void setLifetimeMs(std::int32_t milliseconds) override;

  // The root message as one frame for the sub-address at buffer[0], through
  // the view's own encoder; returns the frame's size (ProtoEncoder's errors).
  std::int32_t writeDelimitedTo(std::span<std::byte> buffer, std::int32_t subAddress);

 private:
  explicit NanoCommand(RootMessage* root);

  protocol::ProtoEncoder encoder_;  // with its own sub-address header and sink
  NanoActuatorCommand actuatorCmd_;
  NanoMotorDriverCommand motorDriverCmd_;
  NanoGainCommand gainCmd_;
  NanoIoBoardCommand ioBoardCmd_;
  NanoLedCommand ledCmd_;
  NanoSafetyLimitsCommand safetyLimitsCmd_;
  NanoWrenchCommand wrenchCmd_;
};

}  // namespace vaxo::core::messages::nano
