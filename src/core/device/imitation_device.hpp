#pragma once
// A simulated module: the module base with the actuator, I/O board and
// debug handlers after the name and info handlers, over a store made with
// the imitation identity (drivers::Database). setName and setFamily
// overwrite the stored name part directly.
//
//   auto device = ImitationDevice::forSocketAddress(SocketAddress(IpAddress::v4(0x7F000001), 16665));
//   device->setFamily("Arm").setName("J1");

#include <memory>
#include <string_view>

#include "core/device/drivers/database.hpp"
#include "core/device/vaxo_device.hpp"
#include "util/ip_address.hpp"

namespace vaxo::core::device {

class ImitationDevice final : public VaxoDevice {
 public:
  // IllegalArgumentError for an IPv6 address (see Database::forImitation).
  static std::unique_ptr<ImitationDevice> forSocketAddress(const util::SocketAddress& address);

  explicit ImitationDevice(std::unique_ptr<drivers::Database> database);

  ImitationDevice& setName(std::string_view name);
  ImitationDevice& setFamily(std::string_view family);
};

}  // namespace vaxo::core::device
