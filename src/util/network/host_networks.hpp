#pragma once
// What a network of this host is, in one place for every user of it (the
// lookup's targets, the relay's default targets, its module numbering and
// its client refusals): every IPv4 address of every interface that is up,
// alias interfaces included, with its mask, as the system gives them at the
// moment of the listing.
//
// The rule, for an address A with prefix length p:
// - on a loopback interface the network is A/p, and a lookup sends to A;
// - with a peer P (a point-to-point link, or `ip addr add A peer P` on any
//   link) the network is P/p and P is a host; a lookup sends to P when
//   p is 31 or 32, else to the broadcast address of P/p;
// - on a /31 without a peer the other address of the prefix is the peer;
// - on a /32 without a peer no other host is on the link: nothing is sent;
// - otherwise the broadcast address is the one the system gives, or, where
//   it gives none or the address itself, the last of the prefix (A | ~mask).
// The first and last address of a prefix of at most 30 bits, and a
// broadcast address the system gives, are never a host's.
//
// Values; any thread. The listing functions print nothing.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "util/ip_address.hpp"
#include "util/network/network_interface.hpp"

namespace vaxo::util::network {

// 255.255.255.255: every network of the host at once.
inline constexpr std::uint32_t kLimitedBroadcast = 0xFFFFFFFF;

struct HostNetwork {
  std::string interfaceName;
  bool loopback = false;
  // The host's own address on the network.
  IpAddress address;
  std::int32_t prefixLength = 32;
  // The other end of a point-to-point link or of a /31: a host.
  std::optional<IpAddress> peer;
  // Where a broadcast reaches every host of the network; none on a /31, a
  // /32, a peer's /31 or /32 and a loopback interface.
  std::optional<IpAddress> broadcast;
  // A broadcast address the system gives that is not the prefix's last.
  std::optional<IpAddress> givenBroadcast;
  // The system gave no mask: the prefix is the broadcast address's, whose
  // trailing one-bits are taken for the host part (too wide where the
  // network part itself ends in ones; Linux gives every address its mask).
  bool prefixFromBroadcast = false;

  // The network bits of prefixLength (clamped to 0..32).
  std::uint32_t mask() const;
  // Whether the address lies in the network: in its prefix, or its peer.
  bool contains(const IpAddress& candidate) const;
  // The network's own or broadcast address: never a host nor a client.
  bool isNetworkOrBroadcast(const IpAddress& candidate) const;
  // A host of the network other than this host's own address.
  bool isOtherHost(const IpAddress& candidate) const;
  // Where a lookup of this network sends: the loopback address itself, the
  // broadcast address, or the peer; nothing on a /32 without a peer.
  std::optional<IpAddress> lookupTarget() const;
  // "10.0.1.0/24": the prefix the network's hosts lie in.
  std::string toString() const;
  // "No module is looked for on eth0: 10.0.1.1/32 has no other host on its
  // link": what a network without a lookup target says; empty otherwise.
  std::string noTargetNote() const;

  // The network of an address with that prefix length (0..32), its peer
  // and the broadcast address the system gives, by the rule above.
  static HostNetwork of(const IpAddress& address, std::int32_t prefixLength,
                        const std::optional<IpAddress>& peer = std::nullopt,
                        const std::optional<IpAddress>& givenBroadcast = std::nullopt);

  friend bool operator==(const HostNetwork&, const HostNetwork&) = default;
};

// The network one address of an interface forms; nothing for an IPv6
// address, or one with neither a usable mask nor a broadcast address nor a
// peer.
std::optional<HostNetwork> hostNetworkOf(const NetworkInterface& interface, const InterfaceAddress& entry);

// Every network of the interfaces that are up, aliases after their parent's
// own addresses, in the system's order. IoError when they cannot be listed.
std::vector<HostNetwork> hostNetworks(const InterfaceEnumerator& interfaces);
std::vector<HostNetwork> hostNetworks(const InterfaceList& interfaces);

// Whether the address is one of this host's own: any 127.0.0.0/8 address
// or the address of a network listed.
bool isOwnAddress(const std::vector<HostNetwork>& networks, const IpAddress& candidate);

}  // namespace vaxo::util::network
