#pragma once
// Dense numbering of a set of modules: each DeviceAddress gets the next
// index 0, 1, 2, ... in the order added, and both directions are answered
// (index to address by list, address to index by a hash table keyed by the
// packed address, so a datagram's source resolves without allocating). A
// map only grows; it is filled by one thread before it is shared and is
// read-only afterwards, when any number of threads may read it.
//
//   auto map = AddressMap::newMapping({a, b});
//   map.getIndexByAddress(b.getSocketAddress(), b.getSubAddress());  // 1

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/ipc/network/device_address.hpp"

namespace vaxo::core::ipc::network {

class AddressMap {
 public:
  // The shared map without entries.
  static const AddressMap EMPTY;

  AddressMap() = default;

  static AddressMap newMapping(std::span<const DeviceAddress> addresses);
  static AddressMap newMapping(std::initializer_list<DeviceAddress> addresses);

  // Gives the address the next index. IllegalArgumentError "Addresses must
  // be unique" for an address already held, "Only IPv4 addresses can be
  // coerced to an integer." for an IPv6 one; either leaves the map as it was.
  void addAddress(const DeviceAddress& address);

  // The index of the module, or -1. The sub-address contributes its low 14
  // bits. IllegalArgumentError for an IPv6 socket address.
  std::int32_t getIndexByAddress(const util::SocketAddress& socketAddress, std::int32_t subAddress) const;
  // The index of a packed address, or -1.
  std::int32_t getIndexByKey(std::uint64_t packed) const;

  // The address at the index, or null outside 0..size-1.
  const DeviceAddress* getAddressByIndex(std::int32_t index) const;

  std::int32_t size() const { return static_cast<std::int32_t>(addresses_.size()); }
  std::span<const DeviceAddress> getAddresses() const { return addresses_; }

  // "{addresses: [" the addresses joined by ", " "]}".
  std::string toString() const;

 private:
  std::vector<DeviceAddress> addresses_;                 // index order
  std::unordered_map<std::uint64_t, std::int32_t> indexByKey_;  // packed address to index
};

}  // namespace vaxo::core::ipc::network
