#include "gui/tools/cli/internal/bootloader_search.hpp"

#include <algorithm>
#include <thread>

namespace vaxo::gui::tools::cli::internal {
namespace {

using config::util::ModuleUtils;
using std::chrono::milliseconds;

}  // namespace

BootloaderSearch::BootloaderSearch(const config::mixin::LoggerMixin& out, const Options& options)
    : BootloaderSearch(
          out, options,
          [](const DeviceAddress& device, std::uint16_t port, const config::util::Filler& filler,
             milliseconds connectTimeout) {
            return ModuleUtils::sendSingleTcpPacket(device, port, filler, connectTimeout);
          },
          [] { return std::chrono::steady_clock::now(); }, [](milliseconds pause) { std::this_thread::sleep_for(pause); }) {}

BootloaderSearch::BootloaderSearch(const config::mixin::LoggerMixin& out, const Options& options, Sender sender,
                                   Now now, Pause pause)
    : out_(out), options_(options), sender_(std::move(sender)), now_(std::move(now)), pause_(std::move(pause)) {}

bool BootloaderSearch::reach(const DeviceAddress& device) {
  const auto start = now_();
  // The budget left, or nothing once it is spent.
  const auto left = [&]() -> milliseconds {
    const auto elapsed = std::chrono::duration_cast<milliseconds>(now_() - start);
    return options_.budget - elapsed;
  };
  for (;;) {
    milliseconds remaining = left();
    if (remaining <= milliseconds::zero()) return false;
    out_.printInfo("Checking whether device is in bootloader");
    if (sender_(device, options_.bootloaderPort, ModuleUtils::STAY_IN_BOOTLOADER,
                std::min(options_.connectTimeout, remaining))) {
      return true;
    }
    remaining = left();
    if (remaining <= milliseconds::zero()) return false;
    out_.printInfo("Trying to reboot device");
    const bool rebooting = sender_(device, options_.rebootPort, ModuleUtils::REBOOT_INTO_BOOTLOADER,
                                   std::min(options_.connectTimeout, remaining));
    pause_(rebooting ? options_.pauseAfterReboot : options_.pauseAfterRefusal);
  }
}

}  // namespace vaxo::gui::tools::cli::internal
