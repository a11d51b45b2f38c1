#include "core/io/gateway/module_network.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <exception>

#include "util/network/network_interface.hpp"
#include "util/report.hpp"

namespace vaxo::core::io::gateway {

using util::network::HostNetwork;

ModuleNetwork ModuleNetwork::of(const util::IpAddress& address, std::int32_t prefixLength, std::uint16_t port,
                                const std::optional<util::IpAddress>& givenBroadcast) {
  return {HostNetwork::of(address, prefixLength, std::nullopt, givenBroadcast), port};
}

bool ModuleNetwork::contains(const util::SocketAddress& source) const {
  if (port != 0 && source.port() != port) return false;
  return network.contains(source.address());
}

std::vector<HostNetwork> ModuleNetwork::ofInterfaces(const util::network::InterfaceEnumerator& interfaces) {
  std::vector<HostNetwork> networks;
  try {
    networks = util::network::hostNetworks(interfaces);
  } catch (const std::exception& error) {
    util::report::err(fmt::format("Replies are accepted from the forward addresses only: {}\n", error.what()));
    networks.clear();
  }
  for (const HostNetwork& network : networks) {
    if (!network.prefixFromBroadcast || !network.broadcast) continue;
    util::report::err(fmt::format("The system gives no mask for {}: its network is taken as {}, from its "
                                  "broadcast address {}\n",
                                  network.address.toString(), network.toString(), network.broadcast->toString()));
  }
  return networks;
}

std::vector<ModuleNetwork> ModuleNetwork::coveredBy(const std::vector<util::SocketAddress>& forwardAddresses,
                                                    const std::vector<HostNetwork>& hostNetworks) {
  std::vector<ModuleNetwork> covered;
  for (const util::SocketAddress& forward : forwardAddresses) {
    const util::IpAddress& target = forward.address();
    bool reached = false;
    if (target.isV4()) {
      for (const HostNetwork& network : hostNetworks) {
        if (network.loopback || !network.broadcast) continue;
        if (target.toV4() != util::network::kLimitedBroadcast && *network.broadcast != target) continue;
        covered.push_back({network, forward.port()});
        reached = true;
      }
    }
    if (!reached) covered.push_back({HostNetwork::of(target, 32), forward.port()});
  }
  return covered;
}

std::vector<util::SocketAddress> ModuleNetwork::everyNetwork(const std::vector<HostNetwork>& hostNetworks,
                                                             std::uint16_t port) {
  std::vector<util::SocketAddress> targets;
  for (const HostNetwork& network : hostNetworks) {
    if (network.loopback) continue;
    const std::optional<util::IpAddress> target = network.lookupTarget();
    if (!target) continue;
    const util::SocketAddress address(*target, port);
    if (std::find(targets.begin(), targets.end(), address) == targets.end()) targets.push_back(address);
  }
  return targets;
}

}  // namespace vaxo::core::io::gateway
