#include "gui/services/motordriver/reference_commander.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>

#include "core/messages/double_text.hpp"
#include "gui/services/motordriver/cancellation.hpp"
#include "util/errors.hpp"

namespace vaxo::gui::services::motordriver {
namespace {

constexpr double kTwoPi = 6.283185307179586;
// Below 2^63: every double in (-2^63, 2^63) truncates into an int64.
constexpr double kInt64Limit = 9223372036854775808.0;

}  // namespace

std::int64_t monotonicNanos() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

double PositionReference::updateDelta() {
  const std::int64_t now = clock();
  const std::int64_t previous = lastUpdateNanos;
  lastUpdateNanos = now;
  return static_cast<double>(now - previous) * 1e-9;
}

void PositionReference::setVelocity(double v) {
  updatePosition();
  velocity = v;
  lastUpdateNanos = clock();
}

void PositionReference::standStill(double at) {
  position = at;
  velocity = 0.0;
  lastUpdateNanos = clock();
}

DurationTimer DurationTimer::createStarted(double durationSeconds) {
  DurationTimer timer;
  timer.restart(durationSeconds);
  return timer;
}

void DurationTimer::restart(double seconds) {
  durationSeconds = seconds;
  startNanos = clock();
}

double DurationTimer::elapsed() const { return static_cast<double>(clock() - startNanos) * 1e-9; }

double DurationTimer::getProgress() const { return std::min(std::max(elapsed() / durationSeconds, 0.0), 1.0); }

ReferenceCommander::ReferenceCommander(tools::config::util::RawPollingConnection& connection,
                                       std::function<void()> progressHook, CommanderSettings settings)
    : connection_(connection), progressHook_(std::move(progressHook)), settings_(std::move(settings)) {
  reference_.clock = settings_.clock;
  stepTimer_.clock = settings_.clock;
}

ReferenceCommander::RootMessage& ReferenceCommander::buildCommand(double position, double current) {
  const double turns = position / kTwoPi;
  if (!(std::fabs(turns) < kInt64Limit)) {
    throw vaxo::util::IllegalArgumentError("Position out of range: " + core::messages::doubleToString(position));
  }
  const auto r = static_cast<std::int64_t>(turns);
  command_.clear();
  auto& command = command_.getMutableCommand();
  auto& actuator = command.getMutableActuatorCommand();
  actuator.setLegacyPosition(static_cast<float>(position));
  if (r >= 5 || r <= -5) {
    actuator.getMutablePosition().setRevolutions(r).setOffset(
        static_cast<float>(position - static_cast<double>(r) * kTwoPi));
  } else {
    actuator.getMutablePosition().setOffset(static_cast<float>(position));
  }
  command.getMutableMotorDriverCommand().setFocId(static_cast<float>(current)).setFocIq(0.0f);
  command.setLifetimeMs(settings_.commandLifetimeMs);
  return command_;
}

void ReferenceCommander::stream(double current) {
  connection_.send(connection_.getDevice(), buildCommand(reference_.position, current));
  if (progressHook_) progressHook_();
}

void ReferenceCommander::idle(double position, double durationSeconds, bool ramp) {
  reference_.standStill(position);
  stepTimer_.restart(durationSeconds);
  for (;;) {
    if (settings_.stop.stop_requested()) return;
    if (stepTimer_.isDone()) return;
    reference_.updatePosition();
    stream(ramp ? stepTimer_.getProgress() * settings_.calibrationCurrent : settings_.calibrationCurrent);
    pause(settings_.stop, std::chrono::milliseconds(1));
  }
}

void ReferenceCommander::moveToPosition(double target, double velocity) {
  reference_.setVelocity(velocity);
  const auto continues = [&](double p) { return velocity < 0 ? p >= target : p <= target; };
  for (;;) {
    if (settings_.stop.stop_requested()) return;
    if (!continues(reference_.position)) return;
    stream(settings_.calibrationCurrent);
    pause(settings_.stop, std::chrono::milliseconds(1));
    reference_.updatePosition();
  }
}

void ReferenceCommander::stopCommanding() {
  command_.clear();
  auto& command = command_.getMutableCommand();
  command.getMutableMotorDriverCommand().setFocId(0.0f).setFocIq(0.0f);
  command.setLifetimeMs(1);
  sendAcknowledged(connection_.getDevice(), command_, "the stop command", settings_.exchange);
}

}  // namespace vaxo::gui::services::motordriver
