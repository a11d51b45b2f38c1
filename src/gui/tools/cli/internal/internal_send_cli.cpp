/*
 * Turns two optional comma-separated number lists into calibration fields of a message and sends
 * it through the command mixin. toFiniteFloat converts the list elements, so run() is left to
 * check the counts, select the devices, fill the messages and send them. Failures are tallied
 * during the send loop and become a single error after it.
 */
#include "gui/tools/cli/internal/internal_send_cli.hpp"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <string>

#include "gui/tools/cli/parser/options.hpp"
#include "gui/tools/cli/parser/value_converters.hpp"
#include "protocol/protos/core/root_message.hpp"
#include "util/errors.hpp"

namespace vaxo::gui::tools::cli::internal {
namespace {

using config::util::ReturnCodeError;
using RootMessage = protocol::protos::core::RootMessage;

constexpr std::size_t kAccelValues = 3;
constexpr std::size_t kRotationValues = 9;

}  // namespace

float toFiniteFloat(std::string_view text) {
  // text stays whole for the error message while digits may lose its sign. "+1.5" is parsed as
  // "1.5", but "+-1.5" keeps its plus and is rejected; stripping it would let it pass as -1.5.
  std::string_view digits = text;
  // from_chars takes no "+"; the command line may.
  if (digits.size() > 1 && digits[0] == '+' && digits[1] != '-') digits.remove_prefix(1);
  float value = 0;
  // Parsed as a float directly: going through a double first could round
  // twice and miss the nearest float.
  const auto [end, error] =
      std::from_chars(digits.data(), digits.data() + digits.size(), value, std::chars_format::general);
  // from_chars stops at the first character it cannot use, so "1.5x" gives 1.5 with end before the
  // x and fails the end test. It also accepts "inf" and "nan", which only the isfinite test turns
  // away.
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || !std::isfinite(value)) {
    throw parser::ConversionError(fmt::format("'{}' is not a finite 32-bit number", text));
  }
  return value;
}

void InternalSendCli::declareCommandOptions(parser::Options& options) {
  options
      .list({"--imu-accel-offset"},
            "Sets the xyz accelerometer offset after calibration. Expects 3 numbers separated by commas.",
            imuAccelOffsets_, toFiniteFloat)
      .split(",");
  options
      .list({"--imu-rotation"},
            "Sets the 3x3 rotation matrix of the IMU after calibration. Expects 9 numbers  separated by commas.",
            imuRotation_, toFiniteFloat)
      .split(",");
  options.add(deviceLookup_);
  options.add(command_);
}

void InternalSendCli::run() {
  deviceLookup_.setLogger(logger());
  command_.setLogger(logger());
  if (imuAccelOffsets_ && imuAccelOffsets_->size() != kAccelValues) {
    throw ReturnCodeError::error("Accelerometer offset expects 3 values: [x,y,z]. Got %d.",
                                 static_cast<int>(imuAccelOffsets_->size()));
  }
  if (imuRotation_ && imuRotation_->size() != kRotationValues) {
    throw ReturnCodeError::error("IMU rotation expects 9 values separated by commas. Got %d. ",
                                 static_cast<int>(imuRotation_->size()));
  }
  const std::vector<config::mixin::DeviceLookupMixin::DeviceAddress>& devices = deviceLookup_.getDevices();
  // One message per device, matched by index. With neither option given they stay empty and are
  // still sent.
  std::vector<RootMessage> messages(devices.size());
  if (imuAccelOffsets_) {
    // An empty selection is refused as well, which keeps messages[0] in range.
    if (devices.size() != 1) throw ReturnCodeError::error("--imu-accel-offset only supports single devices");
    auto& calibrate = messages[0].getMutableRemoteServices().getMutableCalibrate();
    calibrate.setSetAccelOffset(true);
    for (const float value : *imuAccelOffsets_) calibrate.addSetAccelOffsetValue(value);
  }
  if (imuRotation_) {
    if (devices.size() != 1) throw ReturnCodeError::error("--imu-rotation only supports single devices");
    // Both options write into the same message, so one send carries offset and rotation together.
    auto& calibrate = messages[0].getMutableRemoteServices().getMutableCalibrate();
    calibrate.setSetImuRotation(true);
    for (const float value : *imuRotation_) calibrate.addSetImuRotationValue(value);
  }
  // Every target is tried before the outcome is judged, so one silent
  // module does not keep the next from its values.
  std::size_t failed = 0;
  // Answers that refused the values or carried configuration errors: the
  // module did not take them all.
  std::size_t refused = 0;
  // Only an IoError is counted and passed over; another exception type leaves the loop at once and
  // skips the remaining devices.
  for (std::size_t i = 0; i < devices.size(); ++i) {
    try {
      if (!command_.send(devices[i], messages[i])) {
        ++failed;
      } else if (command_.lastAnswerHadErrors()) {
        ++refused;
      }
    } catch (const vaxo::util::IoError& e) {
      logger().printError(e.what());
      ++failed;
    }
  }
  // Unreached devices take precedence: with one silent and one refusing among three, the error is
  // "Failed to reach 1 of 3 devices" and the refusal goes unmentioned in it.
  if (failed > 0) {
    throw ReturnCodeError::error("Failed to reach %d of %d devices", static_cast<int>(failed),
                                 static_cast<int>(devices.size()));
  }
  if (refused > 0) {
    throw ReturnCodeError::error("%d of %d devices answered with errors", static_cast<int>(refused),
                                 static_cast<int>(devices.size()));
  }
}

}  // namespace vaxo::gui::tools::cli::internal
