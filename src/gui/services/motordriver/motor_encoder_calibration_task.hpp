#pragma once
// The encoder offset calibration of one motor driver: the driver is switched
// to field-oriented control with the commanded position as its motor
// encoder and the encoder under calibration as its output encoder; the host
// streams position commands with a fixed d-axis current over one forward
// and one backward mechanical revolution while feedback is polled, reduces
// the differences between output and motor position to a 256-bucket table
// and, to calibrate, writes it into the module. Then the controller is
// switched off and the module's strategy, mode and encoders are put back.
//
// Failures: invalid parameters (pole pairs <= 0, non-finite or non-positive
// times, rates, currents, zero speed) and ports other than A1, A2, B1, B2
// are refused before anything is sent. From the first configuration on,
// every way out (end, stop, failure) runs the restore sequence, then shuts
// the connection down; a failing restore leaves one warning line and its
// failure replaces the earlier one. Every configuration, the stop and both
// restores must be acknowledged. A bucket that one sweep missed takes the
// other sweep's value; one that both missed fails the run, so no table with
// holes reaches the module. A stop request ends streaming at once; the run
// restores and ends with Result::EMPTY() or InterruptedError, and never
// writes a table after it.

#include <cstdint>
#include <memory>
#include <stop_token>
#include <string>

#include "core/ipc/network/device_address.hpp"
#include "core/messages/model_enums.hpp"
#include "core/messages/motor_driver_enums.hpp"
#include "gui/services/motordriver/acknowledged_exchange.hpp"
#include "gui/services/motordriver/calibration_samples.hpp"
#include "gui/services/motordriver/calibration_table.hpp"
#include "gui/services/motordriver/motor_calibration_samples.hpp"
#include "gui/services/motordriver/progress_logger.hpp"
#include "gui/services/motordriver/reference_commander.hpp"
#include "gui/tools/config/util/raw_polling_connection.hpp"

namespace vaxo::gui::services::motordriver {

struct EncoderCalibrationOptions {
  std::stop_token stop{};
  ExchangeOptions exchange{};
  tools::config::util::RawPollingConnection::Options connection{};
  double rampSeconds = 5.0;    // the current ramp at the start
  double settleSeconds = 1.0;  // the hold between the sweeps
  // The table transfer's stall limit.
  std::chrono::milliseconds tableStallTimeout{30000};
  // The clock the streamed reference moves by (see ReferenceCommander).
  NanoClock clock = monotonicNanos;
};

class MotorEncoderCalibrationTask {
 public:
  using DeviceAddress = core::ipc::network::DeviceAddress;
  using EncoderPort = core::messages::MotorDriverEnums::EncoderPort;
  using EncoderCalibrationType = core::messages::MotorDriverEnums::EncoderCalibrationType;
  using MotorControlMode = core::messages::MotorDriverEnums::MotorControlMode;
  using ControlStrategy = core::messages::enums::ControlStrategy;
  using RootMessage = protocol::protos::core::RootMessage;
  using Options = EncoderCalibrationOptions;

  enum class CalibrationAction { Calibrate, Verify };

  struct Result {
    Result(std::shared_ptr<MotorCalibrationSamples> raw, std::unique_ptr<CalibrationSamples> pairs, CalibrationTable forward,
           CalibrationTable backward, CalibrationTable combined);

    std::shared_ptr<MotorCalibrationSamples> rawSamples;  // null in EMPTY
    std::unique_ptr<CalibrationSamples> samples;  // shifted output position over motor position
    CalibrationTable forwardTable;
    CalibrationTable backwardTable;
    CalibrationTable table;  // the mean of both; the table written
    double averageOffset = 0.0;
    double rotationLimitedOffset = 0.0;
    double signedRotationLimitedOffset = 0.0;
    double poleLimitedOffset = 0.0;
    double signedPoleLimitedOffset = 0.0;
    std::int32_t numEmptyBuckets = 0;

    std::string toString() const;
    // The one shared result of an interrupted run.
    static const std::shared_ptr<Result>& EMPTY();
  };

  struct Derived {
    double electricalPeriod;
    double sweepSpeed;
    std::int32_t sampleCapacity;
    double minimumSpeed;
    double estimatedDuration;
  };

  MotorEncoderCalibrationTask(ProgressLogger& progressLogger, const DeviceAddress& address, EncoderPort encoderPort,
                              CalibrationAction action, std::int32_t commandLifetimeMs, double sampleRateHz,
                              double calibrationCurrent, double secondsPerElectricalRevolution, std::int32_t polePairs,
                              Options options = {});

  std::shared_ptr<Result> call();

  // The run's derived quantities; IllegalArgumentError for parameters
  // that give no finite, positive motion.
  Derived derive() const;

  static RootMessage createMessage(ControlStrategy strategy, MotorControlMode mode, EncoderPort outputEncoder,
                                   EncoderPort motorEncoder);
  // Reduces a run's samples to its result; IllegalStateError for samples
  // that give no consistent table (see the class note).
  static std::shared_ptr<Result> computeResult(const std::shared_ptr<MotorCalibrationSamples>& samples,
                                               EncoderCalibrationType calibrationType);

 private:
  ProgressLogger& progressLogger_;
  const DeviceAddress address_;
  const EncoderPort encoderPort_;
  const CalibrationAction action_;
  const std::int32_t commandLifetimeMs_;
  const double sampleRateHz_;
  const double calibrationCurrent_;
  const double secondsPerElectricalRevolution_;
  const std::int32_t polePairs_;
  const Options options_;
};

}  // namespace vaxo::gui::services::motordriver
