#pragma once
// `vaxo internal calibrate`: runs one motor-driver calibration procedure on
// one module and prints its outcome.
//
//   --md-motor-adc                   ADC offsets (first when several are given)
//   --md-encoder-offset              encoder offset table
//   --md-table-index <int>           accepted, read by no procedure
//   --md-read-encoder-offset-table   prints the A1 table of 256 entries
//
// SIGINT and SIGTERM request one sticky stop for the run, through the exit
// hook's thread: streaming and transfers end, the module is restored, no
// table is written and the command ends with exit code 130 ("Interrupted").
// A second request ends the process at once. The encoder checklist waits
// for Enter only when standard input is a terminal.

#include <cstdint>
#include <stop_token>

#include "core/ipc/network/device_address.hpp"
#include "gui/tools/config/mixin/base_cli.hpp"
#include "gui/tools/config/mixin/device_lookup_mixin.hpp"

namespace vaxo::gui::tools::cli::internal {

class CalibrateCli final : public config::mixin::BaseCli {
 public:
  static constexpr parser::CommandInfo kInfo{"calibrate", "performs calibration tasks."};
  static constexpr std::int32_t kInterruptedExitCode = 130;

  CalibrateCli() : targetTableIndex_(0) {}

  config::mixin::DeviceLookupMixin& deviceLookup() { return deviceLookup_; }

 protected:
  void declareCommandOptions(parser::Options& options) override;
  void run() override;

 private:
  using DeviceAddress = core::ipc::network::DeviceAddress;

  void runMotorDriverAdcCalibration(const DeviceAddress& device, std::stop_token stop);
  void runMotorDriverEncoderOffsetCalibration(const DeviceAddress& device, std::stop_token stop);
  void readMotorDriverEncoderOffsetTable(const DeviceAddress& device, std::stop_token stop);
  void waitForEnter(const std::stop_token& stop);

  config::mixin::DeviceLookupMixin deviceLookup_;
  bool mdMotorAdc_ = false;
  bool mdEncoderOffset_ = false;
  std::int32_t targetTableIndex_;
  bool mdReadEncoderOffsetTable_ = false;
};

}  // namespace vaxo::gui::tools::cli::internal
