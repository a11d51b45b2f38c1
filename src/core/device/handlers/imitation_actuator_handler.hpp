#pragma once
// The actuator of a simulated module, without dynamics: feedback reports the
// last commanded position, velocity and effort at once, and an IMU at rest
// (orientation 1,0,0,0, gyro 0, accel 0,0,9.81). A command request reports
// the commands themselves, or NaN once their lifetime ran out; expiry is
// noticed only then, and the reported values stay.
//
// Lifetimes of 1 to 5000 ms count from the wall clock (microseconds); any
// other lifetime, or none, never expires. The clock is injectable so tests
// need no sleeps. A commanded high-resolution position without offset fails
// with IllegalArgumentError "missing offset in high res position" before
// anything of the command is applied.

#include <cstdint>
#include <limits>

#include "core/device/handlers/message_handler.hpp"
#include "protocol/protos/control/command.hpp"

namespace vaxo::core::device::handlers {

class ImitationActuatorHandler final : public MessageHandler {
 public:
  // Microseconds since the epoch.
  using WallClock = std::int64_t (*)();

  // The wall clock of the event time base by default.
  explicit ImitationActuatorHandler(WallClock clock = nullptr);

  bool handleMessage(const MessageSource& source, const RootMessage& request, RootMessage& response) override;

  // Sets the expiry from a command's lifetime_ms.
  void handleLifetime(const protocol::protos::control::Command& command);

 private:
  static constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  static constexpr float kNaNf = std::numeric_limits<float>::quiet_NaN();

  WallClock clock_;
  double positionCommand_ = kNaN;  // radians
  float velocityCommand_ = kNaNf;
  float effortCommand_ = kNaNf;
  float focIdCommand_ = kNaNf;  // reported as the motor-driver currents; never commanded
  float focIqCommand_ = kNaNf;
  std::int64_t commandExpiry_ = 0;  // wall-clock microseconds
  double position_ = 0;             // reported, radians
  float velocity_ = 0;
  float effort_ = 0;
};

}  // namespace vaxo::core::device::handlers
