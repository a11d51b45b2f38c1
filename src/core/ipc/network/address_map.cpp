#include "core/ipc/network/address_map.hpp"

#include <algorithm>

#include "util/errors.hpp"

namespace vaxo::core::ipc::network {

const AddressMap AddressMap::EMPTY;

AddressMap AddressMap::newMapping(std::span<const DeviceAddress> addresses) {
  AddressMap map;
  for (const DeviceAddress& address : addresses) map.addAddress(address);
  return map;
}

AddressMap AddressMap::newMapping(std::initializer_list<DeviceAddress> addresses) {
  return newMapping(std::span<const DeviceAddress>(addresses.begin(), addresses.size()));
}

void AddressMap::addAddress(const DeviceAddress& address) {
  // Equal addresses have equal keys, so the list is scanned only for a key
  // already taken (or an IPv6 address, which has none): building a map of
  // thousands of addresses stays linear.
  const bool keyTaken = !address.getAddress().isV4() || indexByKey_.contains(address.toLong());
  if (keyTaken && std::find(addresses_.begin(), addresses_.end(), address) != addresses_.end()) {
    throw util::IllegalArgumentError("Addresses must be unique");
  }
  const std::uint64_t key = address.toLong();  // refuses IPv6 before anything changes
  indexByKey_.emplace(key, size());
  addresses_.push_back(address);
}

std::int32_t AddressMap::getIndexByAddress(const util::SocketAddress& socketAddress, std::int32_t subAddress) const {
  return getIndexByKey(DeviceAddress::toLong(socketAddress, subAddress));
}

std::int32_t AddressMap::getIndexByKey(std::uint64_t packed) const {
  const auto found = indexByKey_.find(packed);
  return found == indexByKey_.end() ? -1 : found->second;
}

const DeviceAddress* AddressMap::getAddressByIndex(std::int32_t index) const {
  if (index < 0 || index >= size()) return nullptr;
  return &addresses_[static_cast<std::size_t>(index)];
}

std::string AddressMap::toString() const {
  std::string text = "{addresses: [";
  for (std::size_t i = 0; i < addresses_.size(); ++i) {
    if (i > 0) text += ", ";
    text += addresses_[i].toString();
  }
  return text + "]}";
}

}  // namespace vaxo::core::ipc::network
