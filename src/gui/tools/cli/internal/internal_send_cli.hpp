#pragma once
// `vaxo internal send`: writes the results of an IMU calibration into one
// module, the accelerometer offset (3 numbers) and the IMU rotation matrix
// (9 numbers, row by row as given), through the calibration service of its
// remote-services part, in one acknowledged UDP exchange (or, with
// --dry-run, printed only).
//
// Values go out unchanged, each the nearest 32-bit float of its decimal
// text; a value that is not a finite 32-bit float is a usage error (exit
// code 2) before anything else happens, so a rotation of NaN or an offset
// that would overflow to infinity never reaches a module.
//
// The value counts are checked before the device selection (exit code 1),
// the single-device rule after it; every failure comes before any send.
// Every target is addressed: a module that does not answer is reported on
// standard error and the next one is still sent to, and the command then
// ends with exit code 1 ("Failed to reach <n> of <m> devices"). A module
// whose answer carries configuration errors (printed as "Received errors
// from <address>:" and the errors) fails too: once all answered, exit code
// 1 ("<n> of <m> devices answered with errors").

#include <optional>
#include <vector>

#include "gui/tools/config/mixin/base_cli.hpp"
#include "gui/tools/config/mixin/command_mixin.hpp"
#include "gui/tools/config/mixin/device_lookup_mixin.hpp"

namespace vaxo::gui::tools::cli::internal {

class InternalSendCli final : public config::mixin::BaseCli {
 public:
  static constexpr parser::CommandInfo kInfo{"send", "sends configuration options to VAXO devices."};

  config::mixin::DeviceLookupMixin& deviceLookup() { return deviceLookup_; }
  config::mixin::CommandMixin& command() { return command_; }

 protected:
  void declareCommandOptions(parser::Options& options) override;
  void run() override;

 private:
  std::optional<std::vector<float>> imuAccelOffsets_;
  std::optional<std::vector<float>> imuRotation_;
  config::mixin::DeviceLookupMixin deviceLookup_;
  config::mixin::CommandMixin command_;
};

// The nearest 32-bit float of a decimal text (an optional sign, digits,
// point, exponent); ConversionError for anything else and for a value that
// is not finite as a 32-bit float.
float toFiniteFloat(std::string_view text);

}  // namespace vaxo::gui::tools::cli::internal
