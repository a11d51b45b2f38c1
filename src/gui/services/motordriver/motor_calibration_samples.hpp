#pragma once
// The samples of one encoder calibration run: receive time, output
// position, motor position and velocity of every feedback that arrives while
// a sweep records and moves at least at minimumSpeed, with the index ranges
// of the forward and the backward sweep.
//
// The listener appends on the connection's receive thread, the run marks
// the sweeps and reads on its own. A feedback's four values are read before
// any is appended, and appended under the lock, so the columns stay
// parallel even when a read fails; the run reads the columns only through
// the locked copy (snapshot) after recording stopped. minimumSpeed and
// polePairs are set before the connection starts.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "core/ipc/event_subscriber.hpp"
#include "core/messages/nano/nano_feedback.hpp"
#include "core/messages/nano/nano_info.hpp"

namespace vaxo::gui::services::motordriver {

class MotorCalibrationSamples {
 public:
  explicit MotorCalibrationSamples(std::int32_t capacity);
  MotorCalibrationSamples(const MotorCalibrationSamples&) = delete;
  MotorCalibrationSamples& operator=(const MotorCalibrationSamples&) = delete;

  struct Columns {
    std::vector<double> time;           // seconds since the epoch
    std::vector<double> position;       // output position, radians
    std::vector<double> motorPosition;  // motor position, radians
    std::vector<double> velocity;       // output velocity, radians per second
  };

  // Records one feedback while recording; see the class note.
  void addMeasurement(const core::messages::nano::NanoFeedback& feedback);
  std::int32_t numSamples() const;

  void startForwardSamples();
  void stopForwardSamples();
  void startBackwardSamples();
  void stopBackwardSamples();
  bool isRecording() const { return recording_.load(std::memory_order_acquire); }

  // A copy of the columns, taken under the lock.
  Columns snapshot() const;

  // The connection's listener that records into a store.
  class Listener final : public core::ipc::EventSubscriber<core::messages::nano::NanoInfo> {
   public:
    explicit Listener(MotorCalibrationSamples& samples) : samples_(samples) {}
    void onEvent(core::messages::nano::NanoInfo& view, std::int64_t, bool) override { samples_.addMeasurement(view); }

   private:
    MotorCalibrationSamples& samples_;
  };

  double minimumSpeed = 0.0;
  std::int32_t polePairs = 0;
  std::int32_t forwardStart = 0;
  std::int32_t forwardCount = 0;
  std::int32_t backwardStart = 0;
  std::int32_t backwardCount = 0;

 private:
  mutable std::mutex mutex_;  // guards columns_
  Columns columns_;
  std::atomic<bool> recording_{false};
};

}  // namespace vaxo::gui::services::motordriver
