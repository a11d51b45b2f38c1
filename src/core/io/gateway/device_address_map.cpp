/*
 * Hands out gateway numbers as map index plus one and turns them back by subtracting that one.
 */
#include "core/io/gateway/device_address_map.hpp"

namespace vaxo::core::io::gateway {

std::optional<std::int32_t> DeviceAddressMap::getLocalSubAddress(const util::SocketAddress& socketAddress,
                                                                 std::int32_t subAddress) {
  // The lookup comes before the limit check, so a module already numbered is still found when the
  // map is full.
  const std::int32_t index = map_.getIndexByAddress(socketAddress, subAddress);
  if (index >= 0) return index + 1;
  if (map_.size() >= kMaxModules) return std::nullopt;
  map_.addAddress(ipc::network::DeviceAddress(socketAddress, subAddress & ipc::network::DeviceAddress::kMaxSubAddress));
  return map_.size();
}

const ipc::network::DeviceAddress* DeviceAddressMap::getDeviceAddress(std::int32_t gatewaySubAddress) const {
  return map_.getAddressByIndex(gatewaySubAddress - 1);
}

}  // namespace vaxo::core::io::gateway
