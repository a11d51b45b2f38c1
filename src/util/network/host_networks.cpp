/*
 * Turns the host's interface list into IPv4 networks and answers whether an address lies on one,
 * is reserved there or belongs to this host. hostNetworks walks the interfaces, hostNetworkOf
 * settles a prefix length for each address, and HostNetwork::of derives the peer and broadcast
 * that the queries later read. Where a peer is set, membership is reckoned from the peer's
 * address, not the host's own.
 */
#include "util/network/host_networks.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace vaxo::util::network {
namespace {

std::int32_t clampedPrefix(std::int32_t prefixLength) { return std::clamp(prefixLength, 0, 32); }

std::uint32_t maskOf(std::int32_t prefixLength) {
  const std::int32_t bits = clampedPrefix(prefixLength);
  // Shifting a 32-bit value by 32 is undefined, so /0 is handled apart; /24 shifts by 8 and gives
  // 0xFFFFFF00.
  return bits == 0 ? 0 : ~std::uint32_t{0} << (32 - bits);
}

void collect(const InterfaceList& interfaces, std::vector<HostNetwork>& out) {
  for (const auto& interface : interfaces) {
    // Skipping an interface that is down also skips its sub-interfaces, as the recursion below is
    // not reached.
    if (!interface->isUp()) continue;
    for (const InterfaceAddress& entry : interface->getInterfaceAddresses()) {
      if (std::optional<HostNetwork> network = hostNetworkOf(*interface, entry)) out.push_back(std::move(*network));
    }
    collect(interface->getSubInterfaces(), out);
  }
}

}  // namespace

std::uint32_t HostNetwork::mask() const { return maskOf(prefixLength); }

bool HostNetwork::contains(const IpAddress& candidate) const {
  if (!candidate.isV4()) return false;
  if (peer && candidate == *peer) return true;
  const std::uint32_t base = (peer ? *peer : address).toV4();
  return (candidate.toV4() & mask()) == (base & mask());
}

bool HostNetwork::isNetworkOrBroadcast(const IpAddress& candidate) const {
  if (!candidate.isV4()) return false;
  // A given broadcast does not free the computed one: the host-bits test at the end still refuses
  // the all-ones address.
  if (givenBroadcast && candidate == *givenBroadcast) return true;
  if (broadcast && candidate == *broadcast) return true;
  const std::uint32_t hostBits = ~mask();
  // A /31 holds two hosts, a /32 one.
  if (hostBits < 3) return false;
  const std::uint32_t base = (peer ? *peer : address).toV4();
  if ((candidate.toV4() & ~hostBits) != (base & ~hostBits)) return false;
  const std::uint32_t host = candidate.toV4() & hostBits;
  return host == 0 || host == hostBits;
}

bool HostNetwork::isOtherHost(const IpAddress& candidate) const {
  return candidate.isV4() && candidate != address && contains(candidate) && !isNetworkOrBroadcast(candidate);
}

std::optional<IpAddress> HostNetwork::lookupTarget() const {
  // Loopback comes first because such a network has neither broadcast nor peer. A /32 without a
  // peer falls through to an empty result, which noTargetNote reports.
  if (loopback) return address;
  if (broadcast) return broadcast;
  return peer;
}

std::string HostNetwork::toString() const {
  // A /32 shows the host's own address even with a peer; for a computed /31 pair either end masks
  // to the same base.
  const std::uint32_t base = (peer && prefixLength < 31 ? *peer : address).toV4();
  return fmt::format("{}/{}", IpAddress::v4(base & mask()).toString(),
                     clampedPrefix(prefixLength));
}

std::string HostNetwork::noTargetNote() const {
  if (lookupTarget()) return {};
  return fmt::format("No module is looked for on {}: {}/{} has no other host on its link", interfaceName,
                     address.toString(), prefixLength);
}

HostNetwork HostNetwork::of(const IpAddress& address, std::int32_t prefixLength, const std::optional<IpAddress>& peer,
                            const std::optional<IpAddress>& givenBroadcast) {
  HostNetwork network;
  network.address = address;
  network.prefixLength = clampedPrefix(prefixLength);
  if (!address.isV4()) return network;
  if (peer && peer->isV4() && *peer != address) network.peer = peer;
  if (network.prefixLength >= 31) {
    if (!network.peer && network.prefixLength == 31) network.peer = IpAddress::v4(address.toV4() ^ 1U);
    return network;
  }
  const std::uint32_t last = (network.peer ? *network.peer : address).toV4() | ~network.mask();
  network.broadcast = IpAddress::v4(last);
  // The system gives the address itself where the address was set without
  // one; on a broadcast link that is no broadcast address.
  if (givenBroadcast && givenBroadcast->isV4() && *givenBroadcast != address && givenBroadcast->toV4() != last) {
    network.givenBroadcast = givenBroadcast;
    network.broadcast = givenBroadcast;
  }
  return network;
}

std::optional<HostNetwork> hostNetworkOf(const NetworkInterface& interface, const InterfaceAddress& entry) {
  if (!entry.address.isV4()) return std::nullopt;
  std::int32_t prefixLength = 32;
  bool fromBroadcast = false;
  // A prefix length outside 0 to 32 counts as absent. The broadcast is tried next; failing that,
  // loopback and peer links keep /32 and other entries are dropped.
  if (entry.prefixLength && *entry.prefixLength >= 0 && *entry.prefixLength <= 32) {
    prefixLength = *entry.prefixLength;
  } else if (entry.broadcast && entry.broadcast->isV4() && !interface.isLoopback()) {
    prefixLength = 32;
    while (prefixLength > 0 && (entry.broadcast->toV4() >> (32 - prefixLength) & 1U) != 0) --prefixLength;
    fromBroadcast = true;
  } else if (!interface.isLoopback() && !entry.peer) {
    return std::nullopt;
  }
  HostNetwork network;
  if (interface.isLoopback()) {
    network.address = entry.address;
    network.prefixLength = prefixLength;
    network.loopback = true;
  } else {
    network = HostNetwork::of(entry.address, prefixLength, entry.peer, entry.broadcast);
  }
  // Set after the branches because of() returns a fresh network without a name.
  network.interfaceName = interface.getName();
  network.prefixFromBroadcast = fromBroadcast;
  return network;
}

std::vector<HostNetwork> hostNetworks(const InterfaceEnumerator& interfaces) {
  return hostNetworks(interfaces.getNetworkInterfaces());
}

std::vector<HostNetwork> hostNetworks(const InterfaceList& interfaces) {
  std::vector<HostNetwork> networks;
  collect(interfaces, networks);
  return networks;
}

bool isOwnAddress(const std::vector<HostNetwork>& networks, const IpAddress& candidate) {
  if (!candidate.isV4()) return false;
  if ((candidate.toV4() >> 24) == 127) return true;
  for (const HostNetwork& network : networks) {
    if (network.address == candidate) return true;
  }
  return false;
}

}  // namespace vaxo::util::network
