#include "core/io/gateway/module_network.hpp"

#include <fmt/format.h>

#include <exception>

#include "core/util/network/network_interface.hpp"
#include "core/util/report.hpp"

namespace vaxo::core::io::gateway {
namespace {

constexpr std::uint32_t kLimitedBroadcast = 0xFFFFFFFF;

// The prefix of the network whose broadcast address this is, where nothing
// better is known: its host bits are the trailing ones.
std::int32_t broadcastPrefix(std::uint32_t broadcast) {
  std::int32_t prefix = 32;
  while (prefix > 0 && (broadcast >> (32 - prefix) & 1U) != 0) --prefix;
  return prefix;
}

void collectNetworks(const util::network::InterfaceList& interfaces, std::vector<ModuleNetwork>& out) {
  for (const auto& interface : interfaces) {
    if (!interface->isUp()) continue;
    collectNetworks(interface->getSubInterfaces(), out);
    for (const util::network::InterfaceAddress& entry : interface->getInterfaceAddresses()) {
      if (!entry.address.isV4()) continue;
      std::optional<util::IpAddress> broadcast;
      if (entry.broadcast && entry.broadcast->isV4()) broadcast = entry.broadcast;
      if (entry.prefixLength && *entry.prefixLength >= 0 && *entry.prefixLength <= 32) {
        out.push_back({entry.address, *entry.prefixLength, 0, broadcast});
      } else if (broadcast) {
        const ModuleNetwork guessed{entry.address, broadcastPrefix(broadcast->toV4()), 0, broadcast};
        util::report::err(fmt::format("The system gives no mask for {}: its network is taken as {}, from its "
                                      "broadcast address {}\n",
                                      entry.address.toString(), guessed.toString(), broadcast->toString()));
        out.push_back(guessed);
      }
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
  if (broadcast && candidate == *broadcast) return true;
  const std::uint32_t hostBits = ~mask();
  // A /31 holds two hosts, a /32 one (RFC 3021).
  if (hostBits < 3) return false;
  if ((candidate.toV4() & ~hostBits) != (address.toV4() & ~hostBits)) return false;
  const std::uint32_t host = candidate.toV4() & hostBits;
  return host == 0 || host == hostBits;
}

std::string ModuleNetwork::toString() const {
  if (!address.isV4()) return address.toString();
  return fmt::format("{}/{}", util::IpAddress::v4(address.toV4() & mask()).toString(),
                     prefixLength < 0 ? 0 : (prefixLength > 32 ? 32 : prefixLength));
}

std::vector<ModuleNetwork> ModuleNetwork::ofInterfaces(const util::network::InterfaceEnumerator& interfaces) {
  std::vector<ModuleNetwork> networks;
  try {
    collectNetworks(interfaces.getNetworkInterfaces(), networks);
  } catch (const std::exception& error) {
    util::report::err(fmt::format("Replies are accepted from the forward addresses only: {}\n", error.what()));
    networks.clear();
  }
  return networks;
}

std::vector<ModuleNetwork> ModuleNetwork::coveredBy(const std::vector<util::SocketAddress>& forwardAddresses,
                                                    const std::vector<ModuleNetwork>& interfaceNetworks) {
  std::vector<ModuleNetwork> covered;
  for (const util::SocketAddress& forward : forwardAddresses) {
    const util::IpAddress& target = forward.address();
    bool broadcast = false;
    if (target.isV4()) {
      for (const ModuleNetwork& network : interfaceNetworks) {
        if (!network.broadcast) continue;
        if (target.toV4() != kLimitedBroadcast && *network.broadcast != target) continue;
        ModuleNetwork reached = network;
        reached.port = forward.port();
        covered.push_back(reached);
        broadcast = true;
      }
    }
    if (!broadcast) covered.push_back({target, 32, forward.port(), std::nullopt});
  }
  return covered;
}

}  // namespace vaxo::core::io::gateway
