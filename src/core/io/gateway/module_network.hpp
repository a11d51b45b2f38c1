#pragma once
// A network (address and prefix length) and a port (0: any) that module
// replies may come from, and what the gateway's forward targets cover.

#include <cstdint>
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

  bool contains(const util::SocketAddress& source) const;
  // Whether the address is the first or last of the prefix, which name the
  // network and its broadcast, never a module; a prefix of 31 or 32 bits
  // has neither, every address of it is a host's.
  bool isNetworkOrBroadcast(const util::IpAddress& candidate) const;

  // What each forward target reaches, with the target's port: a broadcast
  // address of one of the interfaces the network of that interface, the
  // limited broadcast 255.255.255.255 every such network, any other target
  // itself. Interfaces that cannot be listed leave each target itself.
  static std::vector<ModuleNetwork> coveredBy(const std::vector<util::SocketAddress>& forwardAddresses,
                                              const util::network::InterfaceEnumerator& interfaces);

 private:
  // The network bits of prefixLength, clamped to 0..32.
  std::uint32_t mask() const;
};

}  // namespace vaxo::core::io::gateway
