#include "core/cache/address_caches.hpp"

#include "core/cache/primitive_key_table.hpp"
#include "core/util/console.hpp"
#include "core/util/errors.hpp"

namespace vaxo::core::cache {
namespace {

using ipc::network::DeviceAddress;
using util::IpAddress;
using util::MacAddress;
using util::SocketAddress;
using util::UniqueIdentifier;

constexpr std::int64_t kBroadcastMac = 0xFFFFFFFFFFFF;

[[noreturn]] void notIpv4() { throw util::IllegalArgumentError("Only IPv4 addresses can be coerced to an integer."); }

// Every thread's tables; thread_local keeps them lock-free and frees them
// with their thread.
PrimitiveKeyTable<std::uint32_t, IpAddress>& inetTable() {
  thread_local PrimitiveKeyTable<std::uint32_t, IpAddress> table;
  return table;
}
PrimitiveKeyTable<std::uint64_t, SocketAddress>& socketTable() {
  thread_local PrimitiveKeyTable<std::uint64_t, SocketAddress> table;
  return table;
}
PrimitiveKeyTable<std::uint64_t, DeviceAddress>& deviceTable() {
  thread_local PrimitiveKeyTable<std::uint64_t, DeviceAddress> table;
  return table;
}
PrimitiveKeyTable<std::uint64_t, MacAddress>& macTable() {
  thread_local PrimitiveKeyTable<std::uint64_t, MacAddress> table;
  return table;
}
PrimitiveKeyTable<std::uint64_t, UniqueIdentifier>& idTable() {
  thread_local PrimitiveKeyTable<std::uint64_t, UniqueIdentifier> table;
  return table;
}

}  // namespace

const IpAddress InetAddressCache::ZERO_ADDRESS{};
const MacAddress MacAddressCache::INVALID_MAC{kBroadcastMac};
const UniqueIdentifier UniqueIdCache::NO_ID{0};

std::int32_t InetAddressCache::coerceToInt(const IpAddress& address) {
  if (!address.isV4()) notIpv4();
  return static_cast<std::int32_t>(address.toV4());
}

std::int32_t InetAddressCache::coerceToInt(const std::optional<IpAddress>& address) {
  if (!address) notIpv4();
  return coerceToInt(*address);
}

const IpAddress& InetAddressCache::fromCoercedInt(std::int32_t packed) {
  if (packed == 0) return ZERO_ADDRESS;
  const auto key = static_cast<std::uint32_t>(packed);
  return inetTable().getOrCreate(key, [key] { return IpAddress::v4(key); });
}

const SocketAddress& SocketAddressCache::getCached(const SocketAddress& address) {
  const auto ip = static_cast<std::uint32_t>(InetAddressCache::coerceToInt(address.address()));
  const std::uint64_t key = std::uint64_t{ip} | std::uint64_t{address.port()} << 32;
  return socketTable().getOrCreate(key, [&address] { return address; });
}

const SocketAddress& SocketAddressCache::fromLong(std::uint64_t packed) {
  return socketTable().getOrCreate(packed, [packed] {
    const auto ip = static_cast<std::int32_t>(static_cast<std::uint32_t>(packed));
    return SocketAddress(InetAddressCache::fromCoercedInt(ip), static_cast<std::uint16_t>(packed >> 32));
  });
}

const DeviceAddress& DeviceAddressCache::fromLong(std::uint64_t packed) {
  return deviceTable().getOrCreate(packed, [packed] {
    const auto subAddress = static_cast<std::int32_t>((packed >> 48) & DeviceAddress::kMaxSubAddress);
    return DeviceAddress(SocketAddressCache::fromLong(packed), subAddress);
  });
}

const MacAddress& MacAddressCache::fromLong(bool present, std::int64_t packed) {
  if (!present) return INVALID_MAC;
  const auto key = static_cast<std::uint64_t>(packed);
  if ((key >> 48) != 0) {
    util::console::writeErr("Received invalid mac address. Expected upper 2 bytes to be zero.\n");
    return INVALID_MAC;
  }
  return macTable().getOrCreate(key, [packed] { return MacAddress(packed); });
}

const UniqueIdentifier& UniqueIdCache::fromLong(bool present, std::int64_t value) {
  if (!present) return NO_ID;
  return idTable().getOrCreate(static_cast<std::uint64_t>(value), [value] { return UniqueIdentifier(value); });
}

const UniqueIdentifier& UniqueIdCache::deriveFromSource(const DeviceAddress& source) {
  if (!source.getAddress().isV4()) notIpv4();
  return fromLong(true, static_cast<std::int64_t>(source.toLong()));
}

const UniqueIdentifier& UniqueIdCache::deriveFromSource(const std::optional<DeviceAddress>& source) {
  if (!source) throw util::NullArgumentError("source");
  return deriveFromSource(*source);
}

}  // namespace vaxo::core::cache
