#include "util/network/host_networks.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>

namespace vaxo::util::network {
namespace {

// What the rule says of an address of a network, by counting: the prefix
// spans `size` addresses from `first`; the first and last of a prefix of
// more than two addresses are no host's.
struct Expected {
  std::uint64_t first;
  std::uint64_t size;
  bool host(std::uint32_t candidate, std::uint32_t own) const {
    if (candidate < first || candidate >= first + size || candidate == own) return false;
    return size <= 2 || (candidate != first && candidate != first + size - 1);
  }
};

// Every prefix length 0 to 32, at random addresses, with the system giving
// no broadcast address, the address itself, or the prefix's last: the
// network's hosts, its broadcast address and its lookup target follow the
// rule, whatever the system put in the broadcast field.
TEST(HostNetworkTest, EveryPrefixLengthFollowsTheRule) {
  std::mt19937 random(68);
  for (std::int32_t prefix = 0; prefix <= 32; ++prefix) {
    for (int round = 0; round < 40; ++round) {
      const auto own = static_cast<std::uint32_t>(random());
      const std::uint64_t size = std::uint64_t{1} << (32 - prefix);
      const std::uint64_t first = own / size * size;
      const Expected expected{first, size};
      const auto last = static_cast<std::uint32_t>(first + size - 1);
      for (int given = 0; given < 3; ++given) {
        std::optional<IpAddress> broadcast;
        if (given == 1) broadcast = IpAddress::v4(own);
        if (given == 2) broadcast = IpAddress::v4(last);
        InterfaceSnapshot interface;
        interface.name = "eth0";
        interface.up = true;
        const std::optional<HostNetwork> network =
            hostNetworkOf(interface, {IpAddress::v4(own), broadcast, prefix});
        ASSERT_TRUE(network.has_value());
        SCOPED_TRACE(network->toString() + " given " + std::to_string(given));
        EXPECT_EQ(network->toString(), IpAddress::v4(static_cast<std::uint32_t>(first)).toString() + "/" +
                                           std::to_string(prefix));
        if (size > 2) {
          EXPECT_EQ(network->lookupTarget(), IpAddress::v4(last));
          EXPECT_FALSE(network->peer.has_value());
        } else if (size == 2) {
          EXPECT_EQ(network->lookupTarget(), IpAddress::v4(own ^ 1U));
          EXPECT_EQ(network->peer, IpAddress::v4(own ^ 1U));
        } else {
          EXPECT_FALSE(network->lookupTarget().has_value());
          EXPECT_EQ(network->noTargetNote(), "No module is looked for on eth0: " + IpAddress::v4(own).toString() +
                                                 "/32 has no other host on its link");
        }
        // Probes at the prefix's edges, just outside it and inside it.
        const std::uint64_t probes[] = {first, first + 1, first + size - 2, first + size - 1, first + size,
                                        first - 1, own, own ^ 1U, first + random() % size};
        for (const std::uint64_t probe : probes) {
          if (probe > 0xFFFFFFFF) continue;
          const auto candidate = static_cast<std::uint32_t>(probe);
          EXPECT_EQ(network->isOtherHost(IpAddress::v4(candidate)), expected.host(candidate, own))
              << IpAddress::v4(candidate).toString();
        }
      }
    }
  }
}

// A peer is a host, and the network is the peer's; a broadcast address the
// system gives that is not the prefix's last is no host's either.
TEST(HostNetworkTest, PeersAndGivenBroadcastAddresses) {
  InterfaceSnapshot interface;
  interface.name = "eth0";
  interface.up = true;
  const auto peered = hostNetworkOf(interface, {IpAddress::v4(0x0A000101), std::nullopt, 32, IpAddress::v4(0x0A000202)});
  ASSERT_TRUE(peered.has_value());
  EXPECT_EQ(peered->lookupTarget(), IpAddress::v4(0x0A000202));
  EXPECT_TRUE(peered->isOtherHost(IpAddress::v4(0x0A000202)));
  EXPECT_FALSE(peered->isOtherHost(IpAddress::v4(0x0A000203)));
  EXPECT_EQ(peered->toString(), "10.0.1.1/32");

  const auto wide = hostNetworkOf(interface, {IpAddress::v4(0x0A000101), std::nullopt, 24, IpAddress::v4(0x0A000202)});
  ASSERT_TRUE(wide.has_value());
  EXPECT_EQ(wide->toString(), "10.0.2.0/24");
  EXPECT_EQ(wide->lookupTarget(), IpAddress::v4(0x0A0002FF));
  EXPECT_TRUE(wide->isOtherHost(IpAddress::v4(0x0A000207)));
  EXPECT_FALSE(wide->isOtherHost(IpAddress::v4(0x0A000107)));

  const auto given = hostNetworkOf(interface, {IpAddress::v4(0x0A000101), IpAddress::v4(0x0A000100), 24});
  ASSERT_TRUE(given.has_value());
  EXPECT_EQ(given->lookupTarget(), IpAddress::v4(0x0A000100));
  EXPECT_TRUE(given->isNetworkOrBroadcast(IpAddress::v4(0x0A0001FF)));
  EXPECT_TRUE(given->isNetworkOrBroadcast(IpAddress::v4(0x0A000100)));

  InterfaceSnapshot loopback;
  loopback.name = "lo";
  loopback.up = true;
  loopback.loopback = true;
  const auto lo = hostNetworkOf(loopback, {IpAddress::v4(0x7F000001), std::nullopt, 8});
  ASSERT_TRUE(lo.has_value());
  EXPECT_EQ(lo->lookupTarget(), IpAddress::v4(0x7F000001));
  EXPECT_FALSE(lo->broadcast.has_value());
  EXPECT_TRUE(isOwnAddress({}, IpAddress::v4(0x7F000005)));
  EXPECT_TRUE(isOwnAddress({*given}, IpAddress::v4(0x0A000101)));
  EXPECT_FALSE(isOwnAddress({*given}, IpAddress::v4(0x0A000102)));
}

}  // namespace
}  // namespace vaxo::util::network
