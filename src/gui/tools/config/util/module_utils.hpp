#pragma once
// One root message to a module over a short-lived TCP connection, and the
// three requests that steer a module's bootloader. The frame is the one a
// datagram carries (length prefix, sub-address header, message), built in
// a 64-byte buffer.
//
//   sub-address 0   connect, write the frame, close: true once written
//   1 .. 16383      the message also carries an echo (sequence number 0);
//                   after writing, wait up to 1000 ms for one byte of
//                   answer: true when it came, false when the connection
//                   ended or the time ran out
//
// The connect is bounded too (kConnectTimeout), so an address that never
// answers cannot hold the caller for the system's minutes-long default.
// Every I/O failure gives false and prints nothing; the connection is
// closed on every path. A sub-address of 16384 or more ("SubAddress out of
// range: <n>") and a frame above 64 bytes ("Message does not fit into
// buffer") are argument errors that reach the caller. Stateless: any
// thread.
//
//   ModuleUtils::sendSingleTcpPacket(device, 16663, ModuleUtils::REBOOT_INTO_BOOTLOADER);

#include <chrono>
#include <cstdint>

#include "core/ipc/network/device_address.hpp"
#include "gui/tools/config/util/filler.hpp"

namespace vaxo::gui::tools::config::util {

class ModuleUtils {
 public:
  static constexpr std::size_t kFrameCapacity = 64;
  static constexpr std::chrono::milliseconds kConnectTimeout{2000};
  static constexpr std::chrono::milliseconds kReadTimeout{1000};

  // bootloader.stay_in_bootloader
  static const Filler STAY_IN_BOOTLOADER;
  // reset and bootloader.stay_in_bootloader
  static const Filler REBOOT_INTO_BOOTLOADER;
  // bootloader.boot_application
  static const Filler BOOT_APPLICATION;

  // The address's IPv4 address and sub-address are used, not its port.
  static bool sendSingleTcpPacket(const core::ipc::network::DeviceAddress& address, std::uint16_t port,
                                  const Filler& filler);
  // The same with a connect bound of the caller's, for a caller whose own
  // time budget is shorter than kConnectTimeout.
  static bool sendSingleTcpPacket(const core::ipc::network::DeviceAddress& address, std::uint16_t port,
                                  const Filler& filler, std::chrono::milliseconds connectTimeout);

  ModuleUtils() = delete;
};

}  // namespace vaxo::gui::tools::config::util
