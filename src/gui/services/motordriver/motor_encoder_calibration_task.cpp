/*
 * Calibrates one encoder by turning the motor through a commanded turn forward and back and
 * comparing the recorded positions bucket by bucket. The run checks its settings, reads the
 * module's present configuration, switches to the calibration configuration, records both sweeps,
 * computes one combined table and, for the Calibrate action, writes it to the module. Putting the
 * configuration back follows on success, on a stop and on a failure once the configuration phase
 * has begun. The sample store links the two threads: the listener appends to it while the run
 * marks where each sweep starts and ends.
 */
#include "gui/services/motordriver/motor_encoder_calibration_task.hpp"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <limits>
#include <sstream>

#include "core/messages/double_text.hpp"
#include "core/messages/model_enum.hpp"
#include "core/messages/nano/encoder_port_configs.hpp"
#include "gui/services/motordriver/cancellation.hpp"
#include "gui/services/motordriver/reference_commander.hpp"
#include "util/errors.hpp"
#include "util/report.hpp"

namespace vaxo::gui::services::motordriver {
namespace {

namespace enums = core::messages::enums;
using tools::config::util::RawPollingConnection;
using Task = MotorEncoderCalibrationTask;

constexpr double kTwoPi = 6.283185307179586;
constexpr double kPi = 3.141592653589793;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

std::string fixed6(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  // The largest finite double has 309 digits before the point, so with sign, point and six
  // decimals it takes 317 characters and fits.
  char text[512];
  std::snprintf(text, sizeof text, "%.6f", value);
  return text;
}

// "5s" for whole seconds, else the shortest decimal ("0.25s").
std::string secondsText(double seconds) {
  // The limit of 1e9 keeps infinities and huge values away from the integer cast, which is
  // undefined for values out of range.
  if (seconds == std::floor(seconds) && std::fabs(seconds) < 1e9) {
    return std::to_string(static_cast<std::int64_t>(seconds)) + "s";
  }
  return core::messages::doubleToString(seconds) + "s";
}

// The text holds the object's address, so it tells instances apart within a process but differs
// from run to run.
std::string identity(const char* type, const void* object) {
  if (!object) return "null";
  std::ostringstream text;
  text << "vaxo.gui.services.motordriver." << type << '@' << std::hex << reinterpret_cast<std::uintptr_t>(object);
  return text.str();
}

// The pairs of one sweep, from the raw samples of its index range.
std::unique_ptr<CalibrationSamples> sweepPairs(const MotorCalibrationSamples::Columns& columns, double turnsOffset,
                                               std::int32_t start, std::int32_t count) {
  const std::int64_t n = static_cast<std::int64_t>(columns.position.size());
  // The range is cut to the samples held: start 900 and count 200 with 1000 samples give 900 to
  // 999. A negative count is treated as zero, so the end never falls below the start.
  const std::int64_t from = std::clamp<std::int64_t>(start, 0, n);
  const std::int64_t to = std::clamp<std::int64_t>(static_cast<std::int64_t>(start) + std::max(count, 0), from, n);
  auto pairs = std::make_unique<CalibrationSamples>(static_cast<std::int32_t>(to - from));
  for (std::int64_t i = from; i < to; ++i) {
    // Only the output position is shifted by whole turns; the motor position stays as received.
    // The differences in the tables are therefore smaller by turnsOffset, which computeResult adds
    // back to the average.
    const double a = columns.position[static_cast<std::size_t>(i)] - turnsOffset;
    const double m = columns.motorPosition[static_cast<std::size_t>(i)];
    if (std::isfinite(a) && std::isfinite(m)) pairs->add(a, m);
  }
  return pairs;
}

// Meant for the failure path alone. The normal path calls shutdown directly, so that its error
// reaches the caller.
void shutdownQuietly(RawPollingConnection& connection) {
  try {
    connection.shutdown();
  } catch (const std::exception&) {
    // The run's own failure is the one to report.
  }
}

}  // namespace

Task::Result::Result(std::shared_ptr<MotorCalibrationSamples> raw, std::unique_ptr<CalibrationSamples> pairs,
                     CalibrationTable forward, CalibrationTable backward, CalibrationTable combined)
    : rawSamples(std::move(raw)),
      samples(std::move(pairs)),
      forwardTable(std::move(forward)),
      backwardTable(std::move(backward)),
      table(std::move(combined)) {}

// One instance serves the whole process and is created on first use. A change made through the
// returned pointer would be seen by every later caller.
const std::shared_ptr<Task::Result>& Task::Result::EMPTY() {
  static const std::shared_ptr<Result> empty = std::make_shared<Result>(
      nullptr, std::make_unique<CalibrationSamples>(0),
      CalibrationTable(EncoderPort::Unknown, EncoderCalibrationType::Unknown, 256),
      CalibrationTable(EncoderPort::Unknown, EncoderCalibrationType::Unknown, 256),
      CalibrationTable(EncoderPort::Unknown, EncoderCalibrationType::Unknown, 256));
  return empty;
}

std::string Task::Result::toString() const {
  using core::messages::doubleToString;
  return "MotorEncoderCalibrationTask.Result(rawSamples=" + identity("MotorCalibrationSamples", rawSamples.get()) +
         ", samples=" + identity("CalibrationSamples", samples.get()) +
         ", forwardTable=" + identity("CalibrationTable", &forwardTable) +
         ", backwardTable=" + identity("CalibrationTable", &backwardTable) +
         ", table=" + identity("CalibrationTable", &table) + ", averageOffset=" + doubleToString(averageOffset) +
         ", rotationLimitedOffset=" + doubleToString(rotationLimitedOffset) +
         ", signedRotationLimitedOffset=" + doubleToString(signedRotationLimitedOffset) +
         ", poleLimitedOffset=" + doubleToString(poleLimitedOffset) +
         ", signedPoleLimitedOffset=" + doubleToString(signedPoleLimitedOffset) +
         ", numEmptyBuckets=" + std::to_string(numEmptyBuckets) + ")";
}

// Works from the store alone, without a connection: it removes whole turns, builds a table per
// sweep, merges the two and derives the average offset in its several ranges. The store needs its
// sweep ranges and pole pairs set beforehand.
std::shared_ptr<Task::Result> Task::computeResult(const std::shared_ptr<MotorCalibrationSamples>& store,
                                                  EncoderCalibrationType calibrationType) {
  const MotorCalibrationSamples::Columns columns = store->snapshot();
  const std::size_t n = columns.position.size();
  double total = 0.0;
  for (const double p : columns.position) total += p;
  // Without samples, or with a position that is not finite, the mean is not usable: the offset
  // becomes NaN, every pair is skipped, and the check on the new mean throws.
  const double mean = total / static_cast<double>(n);
  // Finds the whole number of turns nearest to the mean. A mean of 9.5 leaves 3.217, which is
  // above pi and becomes -3.066, so turnsOffset is 12.566, two turns.
  double r = std::fmod(mean, kTwoPi);
  if (r > kPi) {
    r -= kTwoPi;
  } else if (r < -kPi) {
    r += kTwoPi;
  }
  const double turnsOffset = mean - r;
  auto pairs = sweepPairs(columns, turnsOffset, 0, static_cast<std::int32_t>(n));
  const double newMean = pairs->getAverageInput();
  // The comparison is negated so that a NaN mean is refused as well.
  if (!(std::fabs(newMean) < kTwoPi)) {
    throw vaxo::util::IllegalStateError("Applied wrong offset. Mean: " + fixed6(mean) + ", Offset: " + fixed6(turnsOffset) +
                                        ", New mean: " + fixed6(newMean));
  }
  // Each sweep's pairs come from its own raw range, so samples skipped for
  // a NaN never shift a range onto the other sweep's pairs.
  const auto forwardPairs = sweepPairs(columns, turnsOffset, store->forwardStart, store->forwardCount);
  const auto backwardPairs = sweepPairs(columns, turnsOffset, store->backwardStart, store->backwardCount);
  CalibrationTable forward =
      CalibrationTable::computeFromSamples(calibrationType, *forwardPairs, 0, forwardPairs->getNumSamples());
  CalibrationTable backward =
      CalibrationTable::computeFromSamples(calibrationType, *backwardPairs, 0, backwardPairs->getNumSamples());
  std::vector<float> combined(256);
  std::string holes;
  for (std::int32_t b = 0; b < 256; ++b) {
    const auto i = static_cast<std::size_t>(b);
    // The marks are needed because an empty bucket holds 0.0, which is also a valid offset;
    // averaging it in would halve the other sweep's value.
    const bool noForward = forward.isEmptyBucket(b);
    const bool noBackward = backward.isEmptyBucket(b);
    if (noForward && noBackward) {
      // Holes are collected rather than thrown at once, so the message names all of them.
      holes += (holes.empty() ? "" : ", ") + std::to_string(b);
    } else if (noForward) {
      combined[i] = backward.getOffsets()[i];
    } else if (noBackward) {
      combined[i] = forward.getOffsets()[i];
    } else {
      // A lag that changes sign with the direction cancels out: 0.03 forward and 0.01 backward
      // give 0.02.
      combined[i] = static_cast<float>((static_cast<double>(forward.getOffsets()[i]) + backward.getOffsets()[i]) / 2);
    }
  }
  if (!holes.empty()) {
    throw vaxo::util::IllegalStateError("Encoder calibration failed: no sample in either sweep for buckets " + holes +
                                        "; no table was computed");
  }
  // A bucket empty in both sweeps has already thrown, so this sum is the number of buckets that
  // rest on a single sweep. The combined table itself has no empty bucket and is given a count of
  // 0.
  const std::int32_t emptyBuckets = forward.getEmptyBucketCount() + backward.getEmptyBucketCount();
  auto result = std::make_shared<Result>(store, std::move(pairs), std::move(forward), std::move(backward),
                                         CalibrationTable(EncoderPort::Unknown, calibrationType, std::move(combined), 0));
  result->numEmptyBuckets = emptyBuckets;
  // Adding the removed turns gives the offset in terms of the raw positions again.
  const double average = result->table.getMean() + turnsOffset;
  result->averageOffset = average;
  if (std::isnan(average)) {
    result->rotationLimitedOffset = result->signedRotationLimitedOffset = kNaN;
    result->poleLimitedOffset = result->signedPoleLimitedOffset = kNaN;
    return result;
  }
  const double rr = std::fmod(average, kTwoPi);
  // fmod keeps the sign of the average. An average of 4 gives 4 here and -2.283 in the signed
  // form; an average of -1 gives 5.283 and -1.
  result->rotationLimitedOffset = rr < 0 ? rr + kTwoPi : rr;
  result->signedRotationLimitedOffset = rr > kPi ? rr - kTwoPi : (rr < -kPi ? rr + kTwoPi : rr);
  // The same folding within one electrical revolution. With 7 pole pairs p is 0.8976, so an
  // average of 2.5 leaves 0.7048, and the signed form is -0.1928 because that is more than half of
  // p.
  const double p = kTwoPi / store->polePairs;
  const double q = std::fmod(average, p);
  result->poleLimitedOffset = q < 0 ? q + p : q;
  result->signedPoleLimitedOffset = q > p / 2 ? q - p : (q < -p / 2 ? q + p : q);
  return result;
}

Task::MotorEncoderCalibrationTask(ProgressLogger& progressLogger, const DeviceAddress& address, EncoderPort encoderPort,
                                  CalibrationAction action, std::int32_t commandLifetimeMs, double sampleRateHz,
                                  double calibrationCurrent, double secondsPerElectricalRevolution,
                                  std::int32_t polePairs, Options options)
    : progressLogger_(progressLogger),
      address_(address),
      encoderPort_(encoderPort),
      action_(action),
      commandLifetimeMs_(commandLifetimeMs),
      sampleRateHz_(sampleRateHz),
      calibrationCurrent_(calibrationCurrent),
      secondsPerElectricalRevolution_(secondsPerElectricalRevolution),
      polePairs_(polePairs),
      options_(std::move(options)) {}

// Checks the settings and derives the sweep's figures from them. For 7 pole pairs, 1 second per
// electrical revolution and 100 Hz, the period is 0.8976 rad, the speed 0.8976 rad/s, the two
// turns take 14 s, and room is reserved for about 1500 samples.
Task::Derived Task::derive() const {
  const auto positive = [](double v) { return std::isfinite(v) && v > 0; };
  if (polePairs_ <= 0) throw vaxo::util::IllegalArgumentError("Pole pairs must be positive: " + std::to_string(polePairs_));
  if (!positive(secondsPerElectricalRevolution_) || !positive(sampleRateHz_) || !positive(calibrationCurrent_) ||
      commandLifetimeMs_ <= 0 || !(std::isfinite(options_.rampSeconds) && options_.rampSeconds >= 0) ||
      !(std::isfinite(options_.settleSeconds) && options_.settleSeconds >= 0)) {
    throw vaxo::util::IllegalArgumentError(
        "Encoder calibration needs finite, positive times, rate, current and command lifetime");
  }
  Derived d{};
  d.electricalPeriod = kTwoPi / polePairs_;
  d.sweepSpeed = d.electricalPeriod / secondsPerElectricalRevolution_;
  // Finite, positive inputs can still divide to infinity or underflow to zero, so the quotient is
  // tested on its own.
  if (!positive(d.sweepSpeed)) throw vaxo::util::IllegalArgumentError("Encoder calibration sweep speed must be positive");
  const double samples = sampleRateHz_ * 4 * kPi / d.sweepSpeed;
  // Keeps the cast below within 32 bits and bounds the memory reserved; the negated form refuses
  // NaN too.
  if (!(samples < 1.0e8)) throw vaxo::util::IllegalArgumentError("Encoder calibration would take too many samples");
  d.sampleCapacity = static_cast<std::int32_t>(samples) + 100;
  // Feedback slower than a quarter of the sweep speed is not recorded, which leaves out
  // standstill.
  d.minimumSpeed = std::fabs(d.sweepSpeed) / 4;
  // The travel adds up from the moves in call: the period plus 0.1 up to zero, a turn plus 0.1
  // forward, 0.1 back to the full turn, and a turn plus 0.1 backwards. The result only drives the
  // progress display.
  d.estimatedDuration =
      (d.electricalPeriod + 4 * kPi + 0.4) / d.sweepSpeed + options_.rampSeconds + options_.settleSeconds;
  return d;
}

Task::RootMessage Task::createMessage(ControlStrategy strategy, MotorControlMode mode, EncoderPort outputEncoder,
                                      EncoderPort motorEncoder) {
  RootMessage message;
  auto& settings = message.getMutableSettings();
  auto& actuator = settings.getMutableActuator();
  auto& motorDriver = settings.getMutableMotorDriver();
  auto& controller = motorDriver.getMutableController();
  auto& encoders = motorDriver.getMutableEncoders();
  // A value without a protocol number is left out of the message, so a setting of that kind is not
  // sent as a made-up number.
  if (const auto value = enums::toProtocol(strategy)) actuator.setStrategy(*value);
  if (const auto value = enums::toProtocol(mode)) controller.setMode(*value);
  if (const auto value = enums::toProtocol(outputEncoder)) encoders.setOutputEncoderSelection(*value);
  if (const auto value = enums::toProtocol(motorEncoder)) encoders.setMotorEncoderSelection(*value);
  return message;
}

// The order matters throughout: settings are checked before any request, the present configuration
// is read before it is changed, and the connection is shut down before the samples are evaluated.
// Failures are rethrown after the restore; a stopped run returns EMPTY.
std::shared_ptr<Task::Result> Task::call() {
  const Derived d = derive();
  // A port without an encoder configuration is refused before the module
  // is asked anything, even for its info.
  (void)core::messages::nano::getProtocolConfig(encoderPort_, RootMessage());
  const std::stop_token& stop = options_.stop;
  auto store = std::make_shared<MotorCalibrationSamples>(d.sampleCapacity);
  store->minimumSpeed = d.minimumSpeed;
  store->polePairs = polePairs_;
  RawPollingConnection connection(address_, options_.connection);

  // Has to come before the first configuration message, since the restore sends back what is
  // reported here.
  const std::unique_ptr<core::messages::nano::NanoInfo> info = requestInfo(address_, options_.exchange);
  const RootMessage& reported = info->getRootMessage();
  const auto& md = reported.getSettings().getMotorDriver();
  const bool hasMd = reported.hasSettings() && reported.getSettings().hasMotorDriver();
  const EncoderPort reportedOutput = enums::fromProtocol<EncoderPort>(
      hasMd && md.hasEncoders() && md.getEncoders().hasOutputEncoderSelection(),
      md.getEncoders().getOutputEncoderSelection());
  const auto& actuatorSettings = reported.getSettings().getActuator();
  const ControlStrategy reportedStrategy = enums::fromProtocol<ControlStrategy>(
      reported.hasSettings() && reported.getSettings().hasActuator() && actuatorSettings.hasStrategy(),
      actuatorSettings.getStrategy());
  const MotorControlMode reportedMode = enums::fromProtocol<MotorControlMode>(
      hasMd && md.hasController() && md.getController().hasMode(), md.getController().getMode());
  const auto& config = core::messages::nano::getProtocolConfig(encoderPort_, reported);
  // An absent type counts as 0 and, like any number other than 1 and 2, is taken as Disabled. The
  // type found here is used for the clear request and for the tables of the result.
  const std::int32_t previousNumber = config.hasCalibrationType() ? config.getCalibrationType() : 0;
  const EncoderCalibrationType previousType = previousNumber == 1   ? EncoderCalibrationType::Offset
                                              : previousNumber == 2 ? EncoderCalibrationType::OffsetTable256
                                                                    : EncoderCalibrationType::Disabled;

  MotorCalibrationSamples::Listener listener(*store);
  std::shared_ptr<Result> result;
  // Captures the reported settings by reference and can run from the normal path or the failure
  // handler. The controller is switched off in a message of its own before the encoder selections
  // change.
  const auto restore = [&] {
    progressLogger_.updateProgress("Turning off controller...");
    RootMessage off = createMessage(ControlStrategy::OFF, MotorControlMode::Disabled, encoderPort_,
                                    EncoderPort::PositionCommand);
    sendAcknowledged(address_, off, "switching the controller off", options_.exchange);
    progressLogger_.updateProgress("Reverting configuration changes...");
    // The calibrated port becomes the motor encoder in the next message, whatever was selected for
    // that role before. If it was also the output encoder, that role is set to Disabled so that
    // one port does not hold both.
    const EncoderPort output = reportedOutput == encoderPort_ ? EncoderPort::Disabled : reportedOutput;
    RootMessage back = createMessage(reportedStrategy, reportedMode, output, encoderPort_);
    sendAcknowledged(address_, back, "the restored configuration", options_.exchange);
    progressLogger_.updateProgress("Done.");
  };
  const auto restoreOrWarn = [&] {
    try {
      restore();
    } catch (...) {
      vaxo::util::report::err("Warning: " + address_.toString() +
                              " may be left in its calibration configuration: restoring it failed\n");
      // Passed on, so a failed restore is never reported as success. Inside the outer handler it
      // takes the place of the failure that led there.
      throw;
    }
  };

  try {
    progressLogger_.updateProgress("Setting initial configuration...");
    // The encoder being calibrated is selected as output encoder and the position command as motor
    // encoder, so the recorded difference compares the encoder with the command. The controller
    // stays off while these selections change and is enabled by the second message.
    RootMessage first = createMessage(ControlStrategy::OFF, MotorControlMode::Disabled, encoderPort_,
                                      EncoderPort::PositionCommand);
    sendAcknowledged(address_, first, "the calibration configuration", options_.exchange);
    RootMessage second = createMessage(ControlStrategy::DIRECT_FOC, MotorControlMode::FOC, encoderPort_,
                                       EncoderPort::PositionCommand);
    // Only Calibrate clears the stored table and sets the offset to 0, so that the sweeps are
    // measured without the earlier correction; the calibration type is kept.
    if (action_ == CalibrationAction::Calibrate) CalibrationTable::addClearRequest(encoderPort_, previousType, second);
    sendAcknowledged(address_, second, "the calibration configuration", options_.exchange);

    // A stop up to this point skips the motion entirely and goes straight to the restore.
    if (!stop.stop_requested()) {
      connection.setViewListener(listener);
      connection.start();
      // The polling frequency is 0 outside the sweeps and is raised to the sample rate only while
      // one is recorded.
      connection.getPollTask().setFrequency(0.0);
      DurationTimer progress = DurationTimer::createStarted(d.estimatedDuration);
      CommanderSettings settings{calibrationCurrent_, commandLifetimeMs_, stop, options_.exchange, options_.clock};
      ReferenceCommander commander(connection, [&] { progressLogger_.updateProgress(progress.getProgress()); },
                                   settings);
      const double speed = d.sweepSpeed;
      progressLogger_.updateProgress("Ramping up commands " + secondsText(options_.rampSeconds) + "... ");
      // Starts more than one electrical period below zero, at -0.9976 for 7 pole pairs. The
      // unrecorded move up to 0 runs in the sweep's own direction and at its speed, so recording
      // begins in steady motion.
      commander.idleAtPositionWithRamp(-d.electricalPeriod - 0.1, options_.rampSeconds);
      progressLogger_.updateProgress("Rotating to starting point... ");
      commander.moveToPosition(0.0, speed);
      progressLogger_.updateProgress("Rotating forward... ");
      store->startForwardSamples();
      connection.getPollTask().setFrequency(sampleRateHz_);
      try {
        // Running 0.1 rad past the full turn gives samples on both sides of the point where the
        // buckets wrap.
        commander.moveToPosition(kTwoPi + 0.1, speed);
      } catch (...) {
        // Polling and recording are ended here too, so that a failed sweep does not go on
        // collecting during the restore.
        connection.getPollTask().setFrequency(0.0);
        store->stopForwardSamples();
        throw;
      }
      connection.getPollTask().setFrequency(0.0);
      store->stopForwardSamples();
      progressLogger_.updateProgress("Settling " + secondsText(options_.settleSeconds) + "... ");
      commander.idleAtPosition(kTwoPi + 0.1, options_.settleSeconds);
      progressLogger_.updateProgress("Rotating to starting point... ");
      // The speed is negative for the way down. This short unrecorded move from 0.1 rad beyond the
      // turn takes up the reversal before the backward samples start.
      commander.moveToPosition(kTwoPi, -speed);
      progressLogger_.updateProgress("Rotating backwards... ");
      store->startBackwardSamples();
      connection.getPollTask().setFrequency(sampleRateHz_);
      try {
        commander.moveToPosition(-0.1, -speed);
      } catch (...) {
        connection.getPollTask().setFrequency(0.0);
        store->stopBackwardSamples();
        throw;
      }
      connection.getPollTask().setFrequency(0.0);
      store->stopBackwardSamples();
      commander.stopCommanding();
      // The receive side has handled every feedback in hand once shut down.
      connection.shutdown();
      progressLogger_.updateProgress("Computing results...");
      // After a stop the sweeps may be incomplete, so they are not evaluated. The next check is
      // the last point at which a stop still prevents the write.
      if (!stop.stop_requested()) {
        result = computeResult(store, previousType);
        if (action_ == CalibrationAction::Calibrate && !stop.stop_requested()) {
          progressLogger_.updateProgress("Sending calibration to device...");
          // computeResult leaves the port of the combined table as Unknown; the write needs the
          // real one.
          result->table.encoderPort = encoderPort_;
          // Once begun, the table is finished rather than left half
          // written: the write takes no stop, only its stall limit.
          TableSyncOptions sync;
          sync.stallTimeout = options_.tableStallTimeout;
          sync.connection = options_.connection;
          sync.exchange = options_.exchange;
          result->table.writeToDevice(address_, nullptr, nullptr, sync);
        }
      }
    }
  } catch (...) {
    // The connection is closed before the restore, so polling has ended when the configuration
    // messages go out.
    shutdownQuietly(connection);
    restoreOrWarn();
    throw;
  }
  restoreOrWarn();
  // After a full run this is the second shutdown; for a run stopped before the motion it is the
  // first.
  connection.shutdown();
  // A stop requested by now gives EMPTY even if a result was computed and written.
  return result && !stop.stop_requested() ? result : Result::EMPTY();
}

}  // namespace vaxo::gui::services::motordriver
