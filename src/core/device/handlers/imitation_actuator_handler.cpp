#include "core/device/handlers/imitation_actuator_handler.hpp"

#include <cmath>

#include "core/ipc/timestamp.hpp"
#include "protocol/numeric_narrowing.hpp"
#include "protocol/position_conversion.hpp"

namespace vaxo::core::device::handlers {
namespace {

constexpr std::int32_t kMaxLifetimeMillis = 5000;
constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max();

bool isSet(bool has, bool value) { return has && value; }

}  // namespace

ImitationActuatorHandler::ImitationActuatorHandler(WallClock clock)
    : clock_(clock != nullptr ? clock : &ipc::Timestamp::wallClockNow) {}

void ImitationActuatorHandler::handleLifetime(const protocol::protos::control::Command& command) {
  const std::int32_t lifetime = command.hasLifetimeMs() ? command.getLifetimeMs() : 0;
  if (lifetime < 1 || lifetime > kMaxLifetimeMillis) {
    commandExpiry_ = kNever;
    return;
  }
  const std::int64_t now = clock_();
  const std::int64_t span = std::int64_t{lifetime} * 1000;
  commandExpiry_ = now > kNever - span ? kNever : now + span;
}

bool ImitationActuatorHandler::handleMessage(const MessageSource& /*source*/, const RootMessage& request,
                                             RootMessage& response) {
  if (request.hasCommand() && request.getCommand().hasActuatorCommand()) {
    const auto& c = request.getCommand().getActuatorCommand();
    if (c.hasPosition()) {
      positionCommand_ = protocol::toRadians(c.getPosition());
    } else if (c.hasLegacyPosition()) {
      positionCommand_ = c.getLegacyPosition();
    }
    if (c.hasVelocity()) velocityCommand_ = c.getVelocity();
    if (c.hasEffort()) effortCommand_ = c.getEffort();
    handleLifetime(request.getCommand());
    if (!std::isnan(positionCommand_)) position_ = positionCommand_;
    if (!std::isnan(velocityCommand_)) velocity_ = velocityCommand_;
    if (!std::isnan(effortCommand_)) effort_ = effortCommand_;
  }

  bool answered = false;
  if (isSet(request.hasRequestFeedback(), request.getRequestFeedback())) {
    auto& feedback = response.getMutableFeedback();
    auto& actuator = feedback.getMutableActuatorFeedback();
    protocol::setPosition(actuator, position_);
    actuator.setVelocity(velocity_);
    actuator.setEffort(effort_);
    feedback.getMutableOrientation().setW(1).setX(0).setY(0).setZ(0);
    feedback.getMutableGyro().setX(0).setY(0).setZ(0);
    feedback.getMutableAccel().setX(0).setY(0).setZ(9.81F);
    answered = true;
  }
  if (isSet(request.hasRequestCommand(), request.getRequestCommand())) {
    if (commandExpiry_ < clock_()) {
      positionCommand_ = kNaN;
      velocityCommand_ = effortCommand_ = focIdCommand_ = focIqCommand_ = kNaNf;
    }
    auto& command = response.getMutableCommand();
    auto& actuator = command.getMutableActuatorCommand();
    protocol::setPosition(actuator, positionCommand_);
    actuator.setVelocity(velocityCommand_);
    actuator.setEffort(effortCommand_);
    command.getMutableMotorDriverCommand().setFocId(focIdCommand_).setFocIq(focIqCommand_);
    answered = true;
  }
  return answered;
}

}  // namespace vaxo::core::device::handlers
