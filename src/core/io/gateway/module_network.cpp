#include "core/io/gateway/module_network.hpp"

#include <fmt/format.h>

#include <exception>

#include "core/util/network/network_interface.hpp"
#include "core/util/report.hpp"

namespace vaxo::core::io::gateway {
namespace {

constexpr std::uint32_t kLimitedBroadcast = 0xFFFFFFFF;

// The prefix of the network whose broadcast address this is: its host bits
// are the trailing ones (a network part that itself ends in ones widens it
// by those bits, which a reply filter can afford).
std::int32_t broadcastPrefix(std::uint32_t broadcast) {
  std::int32_t prefix = 32;
  while (prefix > 0 && (broadcast >> (32 - prefix) & 1U) != 0) --prefix;
  return prefix;
}

// Every IPv4 address with a broadcast address of the interfaces that are up,
// aliases included.
void collectBroadcastNetworks(const util::network::InterfaceList& interfaces,
                              std::vector<util::network::InterfaceAddress>& out) {
  for (const auto& interface : interfaces) {
    if (!interface->isUp()) continue;
    collectBroadcastNetworks(interface->getSubInterfaces(), out);
    for (const util::network::InterfaceAddress& entry : interface->getInterfaceAddresses()) {
      if (entry.address.isV4() && entry.broadcast && entry.broadcast->isV4()) out.push_back(entry);
    }
  }
}

}  // namespace

std::uint32_t ModuleNetwork::mask() const {
  const std::int32_t bits = prefixLength < 0 ? 0 : (prefixLength > 32 ? 32 : prefixLength);
  return bits == 0 ? 0 : ~std::uint32_t{0} << (32 - bits);
}

bool ModuleNetwork::contains(const util::SocketAddress& source) const {
  if (port != 0 && source.port() != port) return false;
  if (!source.address().isV4() || !address.isV4()) return false;
  return (source.address().toV4() & mask()) == (address.toV4() & mask());
}

bool ModuleNetwork::isNetworkOrBroadcast(const util::IpAddress& candidate) const {
  if (!candidate.isV4() || !address.isV4()) return false;
  const std::uint32_t hostBits = ~mask();
  // A /31 holds two hosts, a /32 one (RFC 3021).
  if (hostBits < 3) return false;
  if ((candidate.toV4() & ~hostBits) != (address.toV4() & ~hostBits)) return false;
  const std::uint32_t host = candidate.toV4() & hostBits;
  return host == 0 || host == hostBits;
}

std::vector<ModuleNetwork> ModuleNetwork::coveredBy(const std::vector<util::SocketAddress>& forwardAddresses,
                                                    const util::network::InterfaceEnumerator& interfaces) {
  std::vector<util::network::InterfaceAddress> networks;
  try {
    collectBroadcastNetworks(interfaces.getNetworkInterfaces(), networks);
  } catch (const std::exception& error) {
    util::report::err(fmt::format("Replies are accepted from the forward addresses only: {}\n", error.what()));
    networks.clear();
  }
  std::vector<ModuleNetwork> covered;
  for (const util::SocketAddress& forward : forwardAddresses) {
    const util::IpAddress& target = forward.address();
    bool broadcast = false;
    if (target.isV4()) {
      for (const util::network::InterfaceAddress& entry : networks) {
        if (target.toV4() != kLimitedBroadcast && *entry.broadcast != target) continue;
        covered.push_back({entry.address, broadcastPrefix(entry.broadcast->toV4()), forward.port()});
        broadcast = true;
      }
    }
    if (!broadcast) covered.push_back({target, 32, forward.port()});
  }
  return covered;
}

}  // namespace vaxo::core::io::gateway
