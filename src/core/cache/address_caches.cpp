#include "core/cache/address_caches.hpp"

#include "util/errors.hpp"
#include "util/report.hpp"

namespace vaxo::core::cache {
namespace {

using ipc::network::DeviceAddress;
using util::IpAddress;
using util::MacAddress;
using util::SocketAddress;
using util::UniqueIdentifier;

static_assert(sizeof(MacAddress) == sizeof(std::int64_t), "INVALID_MAC is built from the packed value's bits");
static_assert(InetAddressCache::fromCoercedInt(0) == InetAddressCache::ZERO_ADDRESS);

[[noreturn]] void notIpv4() { throw util::IllegalArgumentError("Only IPv4 addresses can be coerced to an integer."); }

}  // namespace

std::int32_t InetAddressCache::coerceToInt(const IpAddress& address) {
  if (!address.isV4()) notIpv4();
  return static_cast<std::int32_t>(address.toV4());
}

std::int32_t InetAddressCache::coerceToInt(const std::optional<IpAddress>& address) {
  if (!address) notIpv4();
  return coerceToInt(*address);
}

SocketAddress SocketAddressCache::getCached(const SocketAddress& address) {
  if (!address.address().isV4()) notIpv4();
  return address;
}

DeviceAddress DeviceAddressCache::fromLong(std::uint64_t packed) { return DeviceAddress::fromLong(packed); }

MacAddress MacAddressCache::fromLong(bool present, std::int64_t packed) {
  if (!present) return INVALID_MAC;
  if ((static_cast<std::uint64_t>(packed) >> 48) != 0) {
    util::report::err("Received invalid mac address. Expected upper 2 bytes to be zero.\n");
    return INVALID_MAC;
  }
  return MacAddress(packed);
}

UniqueIdentifier UniqueIdCache::deriveFromSource(const DeviceAddress& source) {
  if (!source.getAddress().isV4()) notIpv4();
  return UniqueIdentifier(static_cast<std::int64_t>(source.toLong()));
}

UniqueIdentifier UniqueIdCache::deriveFromSource(const std::optional<DeviceAddress>& source) {
  if (!source) throw util::NullArgumentError("source");
  return deriveFromSource(*source);
}

}  // namespace vaxo::core::cache
