#pragma once
// The ADC offset calibration of one motor driver: all four current-sensing
// offsets (phases A, B, C and the bus) are set to a sweep of trial values;
// after each trial the module's feedback and motor-driver settings are
// requested, and per channel the pairs (offset reported, current measured)
// are collected. A least-squares line per channel gives the offset at which
// the current is zero; the four offsets, rounded to two decimals, are
// written in one acknowledged message (not persisted).
//
// The run owns its connection and shuts it down on every way out. Replies
// are collected on the connection's receive thread into the result's series
// (locked, see CalibrationSamples), and read only after the connection is
// shut down.
//
// Nothing unconfirmed or non-finite passes: the run fails, and sends no
// offsets, when the strategy is not acknowledged (no trial follows), when a
// channel has fewer than two pairs, when its fit fails or its offset is not
// finite, and when the offsets are not acknowledged. A stop request ends the
// run with InterruptedError after the connection is shut down; once a trial
// went out, a run that does not write its offsets leaves one warning line,
// as the module then holds a trial value.

#include <chrono>
#include <cstdint>
#include <memory>
#include <stop_token>

#include "core/ipc/network/device_address.hpp"
#include "core/messages/model_enums.hpp"
#include "gui/services/motordriver/acknowledged_exchange.hpp"
#include "gui/services/motordriver/calibration_samples.hpp"
#include "gui/services/motordriver/progress_logger.hpp"
#include "gui/tools/config/util/raw_polling_connection.hpp"

namespace vaxo::gui::services::motordriver {

struct AdcCalibrationOptions {
  std::stop_token stop{};
  ExchangeOptions exchange{};
  tools::config::util::RawPollingConnection::Options connection{};
  // After the last request, for the last replies to arrive.
  std::chrono::milliseconds settle{5};
  // Between a trial and its request.
  std::chrono::microseconds trialPause{1000};
};

class AdcCalibrationTask {
 public:
  using DeviceAddress = core::ipc::network::DeviceAddress;
  using ControlStrategy = core::messages::enums::ControlStrategy;

  struct Result {
    explicit Result(std::int32_t capacity) : a(capacity), b(capacity), c(capacity), bus(capacity) {}
    CalibrationSamples a;    // reported offset_i_a over phase_current_a
    CalibrationSamples b;    // reported offset_i_b over phase_current_b
    CalibrationSamples c;    // reported offset_i_c over phase_current_c
    CalibrationSamples bus;  // reported offset_i_bus over the actuator's motor_current
  };

  using Options = AdcCalibrationOptions;

  AdcCalibrationTask(ProgressLogger& progressLogger, const DeviceAddress& address, ControlStrategy controlStrategy,
                     float trialCenter, float trialSpan, std::int32_t trialCount, Options options = {});

  // Runs the procedure on the calling thread; the collected series with
  // their fits.
  std::unique_ptr<Result> call();

  // Trial i of the sweep, in single precision.
  float trialValue(std::int32_t i) const;

 private:
  ProgressLogger& progressLogger_;
  const DeviceAddress address_;
  const ControlStrategy controlStrategy_;
  const float trialCenter_;
  const float trialSpan_;
  const std::int32_t trialCount_;
  const Options options_;
};

}  // namespace vaxo::gui::services::motordriver
