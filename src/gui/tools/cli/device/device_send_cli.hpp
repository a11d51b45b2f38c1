#pragma once
// `vaxo device send`: configures modules in one run. It reads its input
// files (motor driver, safety parameters, gains, mobile layout, in that
// order), selects the targets, builds one message per target
// (outgoing_messages.hpp), sends them one after another through the
// acknowledged exchange and, with --reset, resets every target after a
// 100 ms pause.
//
// The phases never overlap, so a bad file, a count that fits no target list
// or a message too large for one datagram leaves every module untouched.
// Once sending has begun every target is addressed and the reset still goes
// out; the command then ends with exit code 1 when a target gave no answer,
// an answer that does not decode or one that reports configuration errors,
// so that a script sees a module that was not configured. Only a socket
// that fails ends the sending early. Runs on the calling thread.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <vector>

#include "gui/tools/cli/device/outgoing_messages.hpp"
#include "gui/tools/config/mixin/base_cli.hpp"
#include "gui/tools/config/mixin/command_mixin.hpp"
#include "gui/tools/config/mixin/device_lookup_mixin.hpp"

namespace vaxo::gui::tools::cli::device {

class DeviceSendCli final : public config::mixin::BaseCli {
 public:
  static constexpr parser::CommandInfo kInfo{"send", "sends configuration options to VAXO devices."};

  // The whole file; refused when it is larger than one message can carry.
  static std::vector<std::byte> loadMobileLayout(const std::filesystem::path& file);
  // The gains file, read and checked; its commands are built by the fill.
  static core::io::xml::gains::GroupGainReader loadGains(const std::filesystem::path& file);

 protected:
  void declareCommandOptions(parser::Options& options) override;
  void run() override;

 private:
  std::optional<std::filesystem::path> motorDriverXml_;
  std::optional<std::filesystem::path> gainsXml_;
  std::optional<std::filesystem::path> safetyParamsXml_;
  std::optional<std::filesystem::path> mobileLayoutJson_;
  bool persist_ = false;
  bool reset_ = false;
  config::mixin::DeviceLookupMixin deviceLookup_;
  config::mixin::CommandMixin command_;
};

}  // namespace vaxo::gui::tools::cli::device
