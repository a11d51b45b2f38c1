#pragma once
// What the system sends a module, written straight into an outgoing root
// message: set-points of the current command (Command) and persistent
// settings (Settings). Every write marks the field and each enclosing part
// present; values are stored as the nearest float, NaN and infinities as
// they are. Writers never check a range and never fail on a value.

#include <cstdint>

#include "core/messages/view_interfaces.hpp"
#include "core/messages/io_board.hpp"

namespace vaxo::core::messages {

class Command {
 public:
  class LedCommand {
   public:
    virtual ~LedCommand() = default;
    // Each channel 0 to 255 as the module takes it; alpha is optional.
    virtual void setColor(std::int32_t red, std::int32_t green, std::int32_t blue) = 0;
    virtual void setAlpha(std::int32_t alpha) = 0;
  };

  class SafetyLimitsCommand {
   public:
    virtual ~SafetyLimitsCommand() = default;
    virtual void setMaxPositionLimit(double radians) = 0;
    virtual void setMinPositionLimit(double radians) = 0;
  };

  class WrenchCommand {
   public:
    virtual ~WrenchCommand() = default;
    virtual void setForce(double x, double y, double z) = 0;
    virtual void setTorque(double x, double y, double z) = 0;
  };

  virtual ~Command() = default;
  virtual Generated::ActuatorCommand& getActuator() = 0;
  virtual IoBoard::IoBoardCommand& getIoBoard() = 0;
  virtual LedCommand& getLed() = 0;
  virtual Generated::MotorDriverCommand& getMotorDriver() = 0;
  virtual WrenchCommand& getWrench() = 0;
  // Milliseconds the command holds; stored unchanged.
  virtual void setLifetimeMs(std::int32_t milliseconds) = 0;
};

class Settings {
 public:
  virtual ~Settings() = default;
  virtual Generated::GainCommand& getGains() = 0;
  virtual IoBoard::IoBoardSettings& getIoBoard() = 0;
  virtual Command::SafetyLimitsCommand& getSafetyLimits() = 0;
};

}  // namespace vaxo::core::messages
