#pragma once
// What a module reports of its safety and drive state, as the model's enums.
// A state the module did not report reads as its Unknown constant.

#include "core/messages/model_enum.hpp"

namespace vaxo::core::messages {

class ActuatorStateFeedback {
 public:
  using CommandLockState = enums::CommandLockState;
  using DrivetrainState = enums::DrivetrainState;
  using MStopState = enums::MStopState;
  using SafetyLimitState = enums::SafetyLimitState;
  using TemperatureState = enums::TemperatureState;

  virtual ~ActuatorStateFeedback() = default;

  virtual CommandLockState getCommandLockState() const = 0;
  virtual DrivetrainState getDrivetrainState() const = 0;
  virtual SafetyLimitState getEffortLimitState() const = 0;
  virtual MStopState getMotionStopState() const = 0;
  virtual SafetyLimitState getPositionLimitState() const = 0;
  // Triggered while the reset button is pressed.
  virtual MStopState getResetButtonState() const = 0;
  virtual TemperatureState getTemperatureState() const = 0;
  virtual SafetyLimitState getVelocityLimitState() const = 0;
  virtual bool isNeedsReset() const = 0;
};

}  // namespace vaxo::core::messages
