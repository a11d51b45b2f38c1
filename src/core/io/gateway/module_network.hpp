#pragma once
// An IPv4 network (address and prefix length) and a port (0: any): where
// module replies may come from, and what the host's own interfaces are
// (their networks' own and broadcast addresses are no client's).
//
// The prefix of an interface's network is the one its mask gives, read
// from the system beside its broadcast address. Only where the system gives
// no mask is it taken from the broadcast address itself (its trailing
// one-bits are the host part), which is said on the error stream once: a
// network part that itself ends in ones widens that guess.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/util/ip_address.hpp"

namespace vaxo::core::util::network {
class InterfaceEnumerator;
}

namespace vaxo::core::io::gateway {

struct ModuleNetwork {
  util::IpAddress address;
  std::int32_t prefixLength = 32;
  std::uint16_t port = 0;
  // The broadcast address the system gives for the network, when it gives
  // one; like the prefix's last address, never a host's.
  std::optional<util::IpAddress> broadcast;

  bool contains(const util::SocketAddress& source) const;
  // Whether the address is the first or last of the prefix, which name the
  // network and its broadcast, or the network's own broadcast address: never
  // a module nor a client. A prefix of 31 or 32 bits has neither first nor
  // last, every address of it is a host's.
  bool isNetworkOrBroadcast(const util::IpAddress& candidate) const;
  // "10.0.1.0/24": the network's first address and its prefix length.
  std::string toString() const;

  // The IPv4 networks of the interfaces that are up, aliases included, with
  // port 0: each address with a mask, or else with a broadcast address (see
  // above). Interfaces that cannot be listed give none, which is said on
  // the error stream.
  static std::vector<ModuleNetwork> ofInterfaces(const util::network::InterfaceEnumerator& interfaces);
  // What each forward target reaches, with the target's port: the broadcast
  // address of one of the interface networks that network, the limited
  // broadcast 255.255.255.255 every such network that has a broadcast
  // address, any other target itself.
  static std::vector<ModuleNetwork> coveredBy(const std::vector<util::SocketAddress>& forwardAddresses,
                                              const std::vector<ModuleNetwork>& interfaceNetworks);

 private:
  // The network bits of prefixLength, clamped to 0..32.
  std::uint32_t mask() const;
};

}  // namespace vaxo::core::io::gateway
