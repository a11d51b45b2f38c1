#pragma once
// A network module replies may come from, with a port (0: any): one of the
// host's networks (util::network::HostNetwork, the one rule of what a
// network is, its hosts and its broadcast address) reached by a forward
// target, or a unicast target alone.
//
// Values; any thread.

#include <cstdint>
#include <string>
#include <vector>

#include "util/ip_address.hpp"
#include "util/network/host_networks.hpp"

namespace vaxo::util::network {
class InterfaceEnumerator;
}

namespace vaxo::core::io::gateway {

struct ModuleNetwork {
  util::network::HostNetwork network;
  std::uint16_t port = 0;

  // A network by its address and prefix length at a port, by the rule of
  // the host's networks (a given broadcast address beside the prefix's last).
  static ModuleNetwork of(const util::IpAddress& address, std::int32_t prefixLength, std::uint16_t port,
                          const std::optional<util::IpAddress>& givenBroadcast = std::nullopt);

  bool contains(const util::SocketAddress& source) const;
  // The network's own or broadcast address: never a module nor a client.
  bool isNetworkOrBroadcast(const util::IpAddress& candidate) const {
    return network.isNetworkOrBroadcast(candidate);
  }
  // "10.0.1.0/24": the network's first address and its prefix length.
  std::string toString() const { return network.toString(); }

  // The host's IPv4 networks as the system gives them now (every address of
  // every interface that is up, aliases included); none when the interfaces
  // cannot be listed, which is said on the error stream, as is a network
  // whose prefix had to be taken from its broadcast address.
  static std::vector<util::network::HostNetwork> ofInterfaces(const util::network::InterfaceEnumerator& interfaces);
  // What each forward target reaches, with the target's port: the lookup
  // target of one of the host's networks (its broadcast address) that
  // network, the limited broadcast 255.255.255.255 every network with a
  // broadcast address but the loopback one, any other target itself.
  static std::vector<ModuleNetwork> coveredBy(const std::vector<util::SocketAddress>& forwardAddresses,
                                              const std::vector<util::network::HostNetwork>& hostNetworks);
  // The default forward targets: the lookup target of every network but
  // the loopback one, each once, at the port.
  static std::vector<util::SocketAddress> everyNetwork(const std::vector<util::network::HostNetwork>& hostNetworks,
                                                       std::uint16_t port);
};

}  // namespace vaxo::core::io::gateway
