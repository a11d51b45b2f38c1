#pragma once
// `vaxo internal program --application <image>`: writes an application
// firmware image into one module over TCP, in three phases: reach the
// bootloader (BootloaderSearch), write the image (the firmware writer on
// port 16671 with the module's sub-address) and ask the bootloader to
// start the application.
//
// The image is checked before anything goes to the module: no option
// ("Invalid '--application' file : null", exit code 1), not a regular file
// ("File not found: ..." , 3), empty or of 2^32 bytes or more (1). A search
// that runs out prints "Unable to get into bootloader mode due to timeout"
// and fails with "Failed to get into bootloader" (1). A writer failure ends
// the command with the writer's message (1), and no boot request is sent:
// the module stays in its bootloader. A boot request that cannot be
// delivered leaves the exit code 0, the image being written, with a warning
// line on standard error.

#include <filesystem>
#include <optional>

#include "gui/services/bootloader/module_task.hpp"
#include "gui/tools/cli/internal/bootloader_search.hpp"
#include "gui/tools/config/mixin/base_cli.hpp"
#include "gui/tools/config/mixin/device_lookup_mixin.hpp"

namespace vaxo::gui::tools::cli::internal {

class ProgramCli final : public config::mixin::BaseCli {
 public:
  static constexpr parser::CommandInfo kInfo{"program", "programs device firmware."};
  static constexpr std::uint16_t kBootloaderPort = 16671;

  config::mixin::DeviceLookupMixin& deviceLookup() { return deviceLookup_; }
  // For tests: the search's ports and times, and the writer's connections.
  void setSearchOptions(const BootloaderSearch::Options& options) { searchOptions_ = options; }
  void setWriterOptions(const services::bootloader::ModuleTask::Options& options) { writerOptions_ = options; }

 protected:
  void declareCommandOptions(parser::Options& options) override;
  void run() override;

 private:
  std::optional<std::filesystem::path> application_;
  config::mixin::DeviceLookupMixin deviceLookup_;
  BootloaderSearch::Options searchOptions_;
  services::bootloader::ModuleTask::Options writerOptions_;
};

}  // namespace vaxo::gui::tools::cli::internal
