/*
 * Sweeps trial offsets over a motor driver, collects what it reports back and writes the offsets
 * fitted from that. Control runs on the caller's thread in call(): strategy, sweep, shutdown,
 * fits, final write. Meanwhile PairCollector fills the result's series from the connection's
 * replies. The strategy and the final offsets go through sendAcknowledged, while trials and their
 * requests go out on the polling connection without waiting for an answer. The shutdown between
 * sweep and fits is what separates writing the series from reading them.
 */
#include "gui/services/motordriver/adc_calibration_task.hpp"

#include <cmath>
#include <limits>
#include <string>

#include "core/ipc/timestamp.hpp"
#include "core/messages/model_enum.hpp"
#include "gui/services/motordriver/cancellation.hpp"
#include "util/errors.hpp"
#include "util/report.hpp"

namespace vaxo::gui::services::motordriver {
namespace {

using protocol::protos::core::RootMessage;
using tools::config::util::RawPollingConnection;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Appends the (offset reported, current measured) pair of every channel
// whose two values the reply carries and are finite.
class PairCollector final : public core::ipc::EventSubscriber<core::messages::nano::NanoInfo> {
 public:
  explicit PairCollector(AdcCalibrationTask::Result& result) : result_(result) {}

  // The pair uses the offset the module reports, not the trial value sent. A lost trial or a late
  // reply therefore still gives a matching pair, and a missing reply only leaves one point fewer.
  void onEvent(core::messages::nano::NanoInfo& view, std::int64_t, bool) override {
    const RootMessage& reply = view.getRootMessage();
    const auto& bc = reply.getSettings().getMotorDriver().getBoardCalibration();
    // Presence is tested at each level, as an unset offset would otherwise be taken for a measured
    // one.
    const bool settings = reply.hasSettings() && reply.getSettings().hasMotorDriver() &&
                          reply.getSettings().getMotorDriver().hasBoardCalibration();
    const auto& md = reply.getFeedback().getMotorDriverFeedback();
    const auto& actuator = reply.getFeedback().getActuatorFeedback();
    const bool feedback = reply.hasFeedback();
    add(result_.a, settings && bc.hasOffsetIA(), bc.getOffsetIA(), feedback && md.hasPhaseCurrentA(), md.getPhaseCurrentA());
    add(result_.b, settings && bc.hasOffsetIB(), bc.getOffsetIB(), feedback && md.hasPhaseCurrentB(), md.getPhaseCurrentB());
    add(result_.c, settings && bc.hasOffsetIC(), bc.getOffsetIC(), feedback && md.hasPhaseCurrentC(), md.getPhaseCurrentC());
    add(result_.bus, settings && bc.hasOffsetIBus(), bc.getOffsetIBus(), feedback && actuator.hasMotorCurrent(),
        actuator.getMotorCurrent());
  }

 private:
  static void add(CalibrationSamples& series, bool hasInput, float input, bool hasOutput, float output) {
    // An absent value becomes NaN, so the one finite test below drops absent and non-finite values
    // alike, and a half pair never enters the series.
    const double in = hasInput ? input : kNaN;
    const double out = hasOutput ? output : kNaN;
    if (std::isfinite(in) && std::isfinite(out)) series.add(in, out);
  }

  AdcCalibrationTask::Result& result_;
};

void shutdownQuietly(RawPollingConnection& connection) {
  try {
    connection.shutdown();
  } catch (const std::exception&) {
    // The run's own failure is the one to report.
  }
}

}  // namespace

AdcCalibrationTask::AdcCalibrationTask(ProgressLogger& progressLogger, const DeviceAddress& address,
                                       ControlStrategy controlStrategy, float trialCenter, float trialSpan,
                                       std::int32_t trialCount, Options options)
    : progressLogger_(progressLogger),
      address_(address),
      controlStrategy_(controlStrategy),
      trialCenter_(trialCenter),
      trialSpan_(trialSpan),
      trialCount_(trialCount),
      options_(std::move(options)) {}

// The sweep starts at the lower edge and stops one step short of the upper one. With center 0,
// span 4 and count 4 the step is 1 and the trials are -2, -1, 0 and 1.
float AdcCalibrationTask::trialValue(std::int32_t i) const {
  const float step = trialSpan_ / static_cast<float>(trialCount_);
  return (trialCenter_ - trialSpan_ / 2.0f) + step * static_cast<float>(i);
}

std::unique_ptr<AdcCalibrationTask::Result> AdcCalibrationTask::call() {
  // Checked before the connection exists, so a bad argument sends nothing. A line needs two
  // distinct points, hence two trials and a span above zero.
  if (trialCount_ < 2 || !std::isfinite(trialCenter_) || !std::isfinite(trialSpan_) || !(trialSpan_ > 0.0f)) {
    throw vaxo::util::IllegalArgumentError("ADC calibration needs at least 2 trials over a finite, positive span");
  }
  auto result = std::make_unique<Result>(trialCount_);
  RawPollingConnection connection(address_, options_.connection);
  RootMessage message;
  // Declared after the connection and so destroyed before it: the receive side must be shut down
  // before this scope is left, or it could call a dead listener.
  PairCollector collector(*result);
  // Tells the handler below whether the module may hold a trial value. A failure while setting the
  // strategy leaves it false and gives no warning.
  bool trialsSent = false;
  const std::stop_token& stop = options_.stop;
  try {
    progressLogger_.updateProgress("Setting control strategy");
    const std::optional<std::int32_t> strategy = core::messages::enums::toProtocol(controlStrategy_);
    message.getMutableSettings().getMutableActuator().setStrategy(strategy.value_or(0));
    sendAcknowledged(address_, message, "the control strategy", options_.exchange);

    // Set before start(), so that no early reply goes by without a listener.
    connection.setViewListener(collector);
    connection.start();
    progressLogger_.updateProgress("Testing different inputs...");
    std::int64_t echo = 0;
    for (std::int32_t i = 0; i < trialCount_; ++i) {
      if (stop.stop_requested()) throw InterruptedError();
      const float v = trialValue(i);
      message.clearQuick();
      auto& settings = message.getMutableSettings();
      settings.setPersistAll(false);
      // One value serves all four channels, so a single sweep calibrates them together.
      settings.getMutableMotorDriver().getMutableBoardCalibration().setOffsetIA(v).setOffsetIB(v).setOffsetIC(v).setOffsetIBus(v);
      connection.send(address_, message);
      trialsSent = true;
      // Gives the module time to apply the trial before its current is requested.
      pause(stop, options_.trialPause);
      // The message is reused; without clearing, the request would carry the trial settings again.
      message.clearQuick();
      // Both flags are needed: the feedback brings the current, the settings bring the offset it
      // belongs to.
      message.setRequestFeedback(true).setRequestMotorDriverSettings(true);
      message.getMutableEcho()
          .setTxTime(static_cast<std::uint64_t>(core::ipc::Timestamp::now()))
          .setSequenceNumber(static_cast<std::uint64_t>(echo++));
      connection.send(address_, message);
    }
    pause(stop, options_.settle);
    // No reply appends once the receive side is shut down; the fits read
    // a closed series.
    connection.shutdown();

    progressLogger_.updateProgress("Computing linear regressions on " + std::to_string(result->a.getNumSamples()) +
                                   " samples:");
    struct Channel {
      const char* name;
      CalibrationSamples& series;
    };
    // The order fixes the meaning of offsets[0] to offsets[3] in the final message.
    const Channel channels[] = {{"A", result->a}, {"B", result->b}, {"C", result->c}, {"Bus", result->bus}};
    float offsets[4];
    for (std::size_t k = 0; k < 4; ++k) {
      const Channel& channel = channels[k];
      const std::int32_t n = channel.series.getNumSamples();
      if (n < 2) {
        throw vaxo::util::IllegalStateError(std::string("ADC calibration failed: channel ") + channel.name + " has " +
                                            std::to_string(n) + " usable samples, at least 2 are needed; no offsets were sent");
      }
      // The first call runs the fit. A failed fit does not throw but yields NaN, which the test
      // below turns into an error.
      const double offset = channel.series.getOffsetRounded2();
      offsets[k] = static_cast<float>(offset);
      // The float is tested too, as a finite double such as 1e39 does not fit in one. All four
      // channels pass before anything is sent, so the module never gets a partial set.
      if (!std::isfinite(offset) || !std::isfinite(offsets[k])) {
        throw vaxo::util::IllegalStateError(std::string("ADC calibration failed: the fit of channel ") + channel.name +
                                            " gave no finite offset; no offsets were sent");
      }
    }
    // The last check of the stop token here; a later request does not hold back the offsets.
    if (stop.stop_requested()) throw InterruptedError();

    progressLogger_.updateProgress("Sending determined offsets...");
    message.clearQuick();
    message.getMutableSettings().getMutableMotorDriver().getMutableBoardCalibration()
        .setOffsetIA(offsets[0]).setOffsetIB(offsets[1]).setOffsetIC(offsets[2]).setOffsetIBus(offsets[3]);
    message.getMutableEcho().setTxTime(static_cast<std::uint64_t>(core::ipc::Timestamp::now()));
    sendAcknowledged(address_, message, "the ADC offsets", options_.exchange);
    progressLogger_.updateProgress("Done.");
  } catch (...) {
    // Comes first, so that replies have stopped before the warning and before the collector is
    // destroyed. After a failed fit this is the second shutdown of the connection.
    shutdownQuietly(connection);
    if (trialsSent) {
      vaxo::util::report::err("Warning: " + address_.toString() +
                              " is left with trial ADC offsets; run the calibration again\n");
    }
    throw;
  }
  // Repeats the shutdown made before the fits, so shutdown() has to accept a second call.
  connection.shutdown();
  return result;
}

}  // namespace vaxo::gui::services::motordriver
