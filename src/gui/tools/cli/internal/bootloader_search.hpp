#pragma once
// Brings a module's bootloader into control before its firmware is
// written: asks the bootloader (TCP port 16671) to stay, and while it does
// not answer asks the running application (port 16663) to reboot into it,
// within a time budget of 20 s on a monotonic clock.
//
//   cycle: "Checking whether device is in bootloader", stay request
//          delivered -> done
//          "Trying to reboot device", reboot request, pause 3 s when it
//          was delivered, else 500 ms
//
// Each request is one packet of ModuleUtils::sendSingleTcpPacket, its
// connect bounded by the budget left (at most the usual 2 s), and no new
// request starts once the budget is spent, so the search ends within the
// budget plus one pause however slowly a host answers. The clock, the
// pause and the sender can be replaced, so tests run the search without
// waiting for it. One thread.
//
//   BootloaderSearch search(logger(), {});
//   if (!search.reach(device)) ... timeout

#include <chrono>
#include <cstdint>
#include <functional>

#include "core/ipc/network/device_address.hpp"
#include "gui/tools/config/mixin/logger_mixin.hpp"
#include "gui/tools/config/util/filler.hpp"
#include "gui/tools/config/util/module_utils.hpp"

namespace vaxo::gui::tools::cli::internal {

class BootloaderSearch {
 public:
  using DeviceAddress = core::ipc::network::DeviceAddress;
  using Sender = std::function<bool(const DeviceAddress& device, std::uint16_t port, const config::util::Filler& filler,
                                    std::chrono::milliseconds connectTimeout)>;
  using Now = std::function<std::chrono::steady_clock::time_point()>;
  using Pause = std::function<void(std::chrono::milliseconds)>;

  struct Options {
    std::uint16_t bootloaderPort = 16671;
    std::uint16_t rebootPort = 16663;
    std::chrono::milliseconds budget{20000};
    std::chrono::milliseconds pauseAfterReboot{3000};
    std::chrono::milliseconds pauseAfterRefusal{500};
    std::chrono::milliseconds connectTimeout = config::util::ModuleUtils::kConnectTimeout;
  };

  // The lines go to out, which must outlive the search.
  BootloaderSearch(const config::mixin::LoggerMixin& out, const Options& options);
  BootloaderSearch(const config::mixin::LoggerMixin& out, const Options& options, Sender sender, Now now, Pause pause);

  // True once a stay request was delivered; false when the budget ran out.
  bool reach(const DeviceAddress& device);

 private:
  const config::mixin::LoggerMixin& out_;
  Options options_;
  Sender sender_;
  Now now_;
  Pause pause_;
};

}  // namespace vaxo::gui::tools::cli::internal
