/*
 * Gathers the feedback of both sweeps into one set of parallel columns and remembers each sweep as
 * a start index and a count. The run calls start and stop around the forward sweep, then around
 * the backward one, and reads a snapshot afterwards.
 */
#include "gui/services/motordriver/motor_calibration_samples.hpp"

#include <cmath>

namespace vaxo::gui::services::motordriver {

MotorCalibrationSamples::MotorCalibrationSamples(std::int32_t capacity) {
  if (capacity < 1) return;
  const auto n = static_cast<std::size_t>(capacity);
  columns_.time.reserve(n);
  columns_.position.reserve(n);
  columns_.motorPosition.reserve(n);
  columns_.velocity.reserve(n);
}

void MotorCalibrationSamples::addMeasurement(const core::messages::nano::NanoFeedback& feedback) {
  if (!recording_.load(std::memory_order_acquire)) return;
  const auto& actuator = feedback.getActuator();
  const double v = actuator.getVelocity();
  // The negated comparison also drops a NaN velocity, which a plain less-than test would let
  // through.
  if (!(std::fabs(v) >= minimumSpeed)) return;
  // Microseconds become seconds: 1500000 is stored as 1.5.
  const double time = static_cast<double>(feedback.getReceiveTime()) * 1e-6;
  const double position = actuator.getPosition();
  const double motorPosition = actuator.getMotorPosition();
  std::lock_guard<std::mutex> lock(mutex_);
  columns_.time.push_back(time);
  columns_.position.push_back(position);
  columns_.velocity.push_back(v);
  columns_.motorPosition.push_back(motorPosition);
}

std::int32_t MotorCalibrationSamples::numSamples() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<std::int32_t>(columns_.time.size());
}

void MotorCalibrationSamples::startForwardSamples() {
  // The index is taken before recording opens, so the sweep's first sample lies inside its range.
  forwardStart = numSamples();
  recording_.store(true, std::memory_order_release);
}

void MotorCalibrationSamples::stopForwardSamples() {
  recording_.store(false, std::memory_order_release);
  // With a start of 1200 and 2500 samples now held, the sweep has 1300.
  forwardCount = numSamples() - forwardStart;
}

void MotorCalibrationSamples::startBackwardSamples() {
  backwardStart = numSamples();
  recording_.store(true, std::memory_order_release);
}

void MotorCalibrationSamples::stopBackwardSamples() {
  recording_.store(false, std::memory_order_release);
  backwardCount = numSamples() - backwardStart;
}

MotorCalibrationSamples::Columns MotorCalibrationSamples::snapshot() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return columns_;
}

}  // namespace vaxo::gui::services::motordriver
