#pragma once
// The gateway's numbering of the modules whose replies passed through it:
// module i (socket address plus sub-address) has gateway sub-address i + 1,
// in the order of their first replies. Numbers are never reused or removed;
// only 1..16382 can be handed out (16383 means all devices, larger numbers
// do not fit a frame), so the map holds at most 16382 modules.

#include <cstdint>
#include <optional>

#include "core/ipc/network/address_map.hpp"

namespace vaxo::core::io::gateway {

class DeviceAddressMap {
 public:
  static constexpr std::int32_t kMaxModules = 16382;

  // The gateway sub-address of the module, assigned on first use; nothing
  // once all numbers are taken.
  std::optional<std::int32_t> getLocalSubAddress(const util::SocketAddress& socketAddress, std::int32_t subAddress);
  // The module of a gateway sub-address; null below 1 or beyond the count.
  const ipc::network::DeviceAddress* getDeviceAddress(std::int32_t gatewaySubAddress) const;

  std::int32_t size() const { return map_.size(); }

 private:
  ipc::network::AddressMap map_;
};

}  // namespace vaxo::core::io::gateway
