#include "gui/tools/cli/internal/calibrate_cli.hpp"

#include <poll.h>
#include <unistd.h>

#include <span>
#include <string>

#include "core/messages/double_text.hpp"
#include "core/messages/model_enum.hpp"
#include "gui/services/motordriver/adc_calibration_task.hpp"
#include "gui/services/motordriver/calibration_table.hpp"
#include "gui/services/motordriver/cancellation.hpp"
#include "gui/services/motordriver/motor_encoder_calibration_task.hpp"
#include "gui/services/motordriver/progress_logger.hpp"
#include "gui/tools/cli/parser/options.hpp"
#include "gui/tools/exit_hook.hpp"
#include "util/errors.hpp"
#include "wirelet/json_sink.hpp"

namespace vaxo::gui::tools::cli::internal {
namespace {

namespace md = services::motordriver;
namespace enums = core::messages::enums;
using config::util::ReturnCode;
using config::util::ReturnCodeError;
using RootMessage = protocol::protos::core::RootMessage;

std::string doubles(std::span<const double> values) {
  std::string text = "[";
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) text += ", ";
    core::messages::appendDouble(text, values[i]);
  }
  return text + "]";
}

std::string floats(std::span<const float> values) {
  std::string text = "[";
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) text += ", ";
    core::messages::appendFloat(text, values[i]);
  }
  return text + "]";
}

ReturnCodeError interrupted() {
  return ReturnCodeError("Interrupted", static_cast<ReturnCode>(CalibrateCli::kInterruptedExitCode));
}

constexpr const char* kChecklist =
    "Make sure the following are set:\n"
    "   Motor Driver: [Output Encoder] is set to your configured encoder (e.g. A1)\n"
    "   Motor Driver: [Motor Encoder] is set to POSITION_COMMAND\n"
    "   Motor Driver: [Controller Mode] is set to FOC\n"
    "   Gains:        [Control Strategy] is set to DIRECT_FOC\n"
    "Press Enter to continue...\n";

}  // namespace

void CalibrateCli::declareCommandOptions(parser::Options& options) {
  options.add(deviceLookup_);
  options.flag({"--md-motor-adc"}, "Runs a calibration procedure and sets motor driver offsets", mdMotorAdc_);
  options.flag({"--md-encoder-offset"}, "Runs a calibration procedure and sets encoder offsets", mdEncoderOffset_);
  options.value({"--md-table-index"}, "Selects the target calibration table index.", targetTableIndex_);
  options.flag({"--md-read-encoder-offset-table"}, "Reads the current encoder offset table", mdReadEncoderOffsetTable_);
}

void CalibrateCli::run() {
  // Before any thread exists: the end signals then reach only the hook's
  // thread, which turns them into the run's stop.
  const ExitHook::BlockedEndSignals blocked;
  deviceLookup_.setLogger(logger());
  const DeviceAddress device = deviceLookup_.getSingleDevice();
  std::stop_source stop;
  const ExitHook hook([&] { stop.request_stop(); });
  try {
    if (mdMotorAdc_) {
      runMotorDriverAdcCalibration(device, stop.get_token());
    } else if (mdEncoderOffset_) {
      runMotorDriverEncoderOffsetCalibration(device, stop.get_token());
    } else if (mdReadEncoderOffsetTable_) {
      readMotorDriverEncoderOffsetTable(device, stop.get_token());
    }
  } catch (const md::InterruptedError&) {
    throw interrupted();
  }
}

void CalibrateCli::runMotorDriverAdcCalibration(const DeviceAddress& device, std::stop_token stop) {
  logger().printInfo("Running ADC calibration on " + device.toString());
  md::AdcCalibrationOptions options;
  options.stop = std::move(stop);
  md::AdcCalibrationTask task(md::ProgressLogger::getDefault(), device, enums::ControlStrategy::OFF, 38.0f, 4.0f, 200,
                              options);
  const auto result = task.call();
  logger().printInfo("Computed fit coefficients for ADC offsets");
  logger().printInfo("A:   " + doubles(result->a.getFitCoeffs()));
  logger().printInfo("B:   " + doubles(result->b.getFitCoeffs()));
  logger().printInfo("C:   " + doubles(result->c.getFitCoeffs()));
  logger().printInfo("Bus: " + doubles(result->bus.getFitCoeffs()));
}

void CalibrateCli::waitForEnter(const std::stop_token& stop) {
  if (::isatty(STDIN_FILENO) != 1) return;
  for (;;) {
    if (stop.stop_requested()) throw interrupted();
    pollfd ready{STDIN_FILENO, POLLIN, 0};
    if (::poll(&ready, 1, 100) != 1) continue;
    char c = 0;
    const ssize_t n = ::read(STDIN_FILENO, &c, 1);
    if (n <= 0 || c == '\n') return;
  }
}

void CalibrateCli::runMotorDriverEncoderOffsetCalibration(const DeviceAddress& device, std::stop_token stop) {
  logger().printInfo("Running encoder offset calibration on " + device.toString());
  logger().printInfo(kChecklist);
  waitForEnter(stop);
  logger().printVerbose("Requesting current motor encoder configuration");
  std::unique_ptr<core::messages::nano::NanoInfo> info;
  try {
    info = md::requestInfo(device);
  } catch (const std::runtime_error&) {
    throw ReturnCodeError::error("Failed to get info message from device");
  }
  const RootMessage& reply = info->getRootMessage();
  const auto& encoders = reply.getSettings().getMotorDriver().getEncoders();
  const bool present = reply.hasSettings() && reply.getSettings().hasMotorDriver() &&
                       reply.getSettings().getMotorDriver().hasEncoders() && encoders.hasMotorEncoderSelection();
  const auto port = enums::fromProtocol<md::MotorEncoderCalibrationTask::EncoderPort>(present,
                                                                                     encoders.getMotorEncoderSelection());
  logger().printVerbose("Using motor encoder " + std::string(enums::toString(port)));
  md::EncoderCalibrationOptions options;
  options.stop = stop;
  md::MotorEncoderCalibrationTask task(md::ProgressLogger::getDefault(), device, port,
                                       md::MotorEncoderCalibrationTask::CalibrationAction::Calibrate, 250, 500.0, 15.0,
                                       2.0, 11, options);
  const auto result = task.call();
  if (result == md::MotorEncoderCalibrationTask::Result::EMPTY()) throw interrupted();
  logger().printInfo("Fit Coeffs: " + doubles(result->samples->getFitCoeffs()));
}

void CalibrateCli::readMotorDriverEncoderOffsetTable(const DeviceAddress& device, std::stop_token stop) {
  logger().printVerbose("Requesting current motor encoder offsets");
  logger().printInfo("TODO: currently hardcoded A1 w/ 256 buckets. We need to add more parameters to define the target.");
  md::CalibrationTable table(md::CalibrationTable::EncoderPort::A1,
                             md::CalibrationTable::EncoderCalibrationType::OffsetTable256, 256);
  md::CalibrationTable::TableReader reader(table);
  // Each listener has a writer of its own: they run on two threads.
  wirelet::JsonSink requests = wirelet::JsonSink::newPrettyInstance();
  wirelet::JsonSink replies = wirelet::JsonSink::newPrettyInstance();
  const auto printer = [this](wirelet::JsonSink& sink) {
    return [this, &sink](const RootMessage& message) {
      if (!logger().verbose) return;
      sink.clear();
      sink.writeMessageSilent(message);
      logger().printVerbose(config::mixin::DataText{sink.toString()});
    };
  };
  md::CalibrationTable::SyncOptions options;
  options.stop = std::move(stop);
  md::CalibrationTable::syncTable(device, reader, printer(requests), printer(replies), options);
  logger().printInfo(floats(table.getOffsets()));
}

}  // namespace vaxo::gui::tools::cli::internal
