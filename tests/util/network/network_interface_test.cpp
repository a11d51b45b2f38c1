/*
 * Checks how a getifaddrs list becomes interfaces with addresses, prefix lengths, peers and
 * aliases. IfaddrsBuilder collects entries and owns the memory they point to; first() then links
 * them into the list that interfacesFrom reads, so it is called after the last entry is added. The
 * results are checked through the getters and, in one test, passed on to the lookup. The last test
 * reads the real system list and skips itself where that cannot be done.
 */
#include "util/network/network_interface.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netpacket/packet.h>

#include <cstring>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "util/errors.hpp"
#include "util/network/lookup_addresses.hpp"

namespace vaxo::util::network {
namespace {

// Builds a getifaddrs-style list; every entry and socket address lives as
// long as the builder.
class IfaddrsBuilder {
 public:
  // Adds a link-level entry, the kind that carries a hardware address. `hardware` may have at most
  // 8 bytes, the size of sll_addr.
  void packet(const char* name, unsigned flags, std::vector<unsigned char> hardware) {
    sockaddr_ll& link = links_.emplace_back();
    link.sll_family = AF_PACKET;
    link.sll_halen = static_cast<unsigned char>(hardware.size());
    std::memcpy(link.sll_addr, hardware.data(), hardware.size());
    add(name, flags, reinterpret_cast<sockaddr*>(&link), nullptr);
  }
  // `other` is the broadcast address or the peer, depending on whether `flags` has IFF_BROADCAST
  // or IFF_POINTOPOINT. A null `other` or `mask` leaves that field of the entry null.
  void inet(const char* name, unsigned flags, const char* address, const char* other = nullptr,
            const char* mask = nullptr) {
    add(name, flags, v4(address), other ? v4(other) : nullptr, mask ? v4(mask) : nullptr);
  }
  // IPv6 has no broadcast address, so that field stays null. The scope belongs to the address; the
  // mask gets 0.
  void inet6(const char* name, unsigned flags, const char* address, std::uint32_t scope,
             const char* mask = nullptr) {
    add(name, flags, v6(address, scope), nullptr, mask ? v6(mask, 0) : nullptr);
  }
  // An entry with a name and flags but no address, which getifaddrs may also give.
  void bare(const char* name, unsigned flags) { add(name, flags, nullptr, nullptr); }

  // Links the entries in the order they were added and returns the head, or null if there are
  // none. The last entry's ifa_next is still null from its creation and ends the list. Entries
  // added later are not reachable until this is called again.
  const ifaddrs* first() {
    // Written as i + 1 < size because size - 1 would wrap around on an empty, unsigned count.
    for (std::size_t i = 0; i + 1 < entries_.size(); ++i) entries_[i].ifa_next = &entries_[i + 1];
    return entries_.empty() ? nullptr : &entries_.front();
  }

 private:
  sockaddr* v6(const char* text, std::uint32_t scope) {
    sockaddr_in6& in6 = inet6s_.emplace_back();
    in6.sin6_family = AF_INET6;
    in6.sin6_scope_id = scope;
    ::inet_pton(AF_INET6, text, &in6.sin6_addr);
    // The reader tells the real type by the family field, which is why it is set above.
    return reinterpret_cast<sockaddr*>(&in6);
  }
  sockaddr* v4(const char* text) {
    sockaddr_in& in = inets_.emplace_back();
    in.sin_family = AF_INET;
    ::inet_pton(AF_INET, text, &in.sin_addr);
    return reinterpret_cast<sockaddr*>(&in);
  }
  void add(const char* name, unsigned flags, sockaddr* address, sockaddr* other, sockaddr* mask = nullptr) {
    ifaddrs& entry = entries_.emplace_back();
    // ifa_name is a plain char*, hence the cast. The text lives in names_; a short string may keep
    // its characters inside the object itself, so the object must not move.
    entry.ifa_name = const_cast<char*>(names_.emplace_back(name).c_str());
    entry.ifa_flags = flags;
    entry.ifa_addr = address;
    entry.ifa_netmask = mask;
    // On Linux this field shares its storage with the peer address, ifa_dstaddr, so one assignment
    // serves both kinds of interface.
    entry.ifa_broadaddr = other;
  }

  // deques keep element addresses stable while growing
  std::deque<ifaddrs> entries_;
  std::deque<std::string> names_;
  std::deque<sockaddr_in> inets_;
  std::deque<sockaddr_in6> inet6s_;
  std::deque<sockaddr_ll> links_;
};

// Compares addresses as text, which also shows the scope of an IPv6 address, as in "fe80::1%2".
std::vector<std::string> texts(const std::vector<IpAddress>& addresses) {
  std::vector<std::string> out;
  for (const IpAddress& a : addresses) out.push_back(a.toString());
  return out;
}

TEST(NetworkInterfaceTest, MapsGetifaddrsEntries) {
  // Both flags are needed to count as up: wlan0 below has IFF_UP alone and is expected to be down.
  constexpr unsigned kUp = IFF_UP | IFF_RUNNING;
  IfaddrsBuilder b;
  // An interface's link entry and its address entries are apart in the list, so they have to be
  // joined by name.
  b.packet("lo", kUp | IFF_LOOPBACK, {0, 0, 0, 0, 0, 0});
  b.packet("eth0", kUp | IFF_BROADCAST, {0x02, 0x11, 0x22, 0x33, 0x44, 0x55});
  b.packet("wlan0", IFF_UP | IFF_BROADCAST, {0x02, 0, 0, 0, 0, 9});  // up but not running
  b.bare("tun0", kUp | IFF_POINTOPOINT);
  b.inet("lo", kUp | IFF_LOOPBACK, "127.0.0.1");
  b.inet("eth0", kUp | IFF_BROADCAST, "192.168.1.20", "192.168.1.255");
  // Has no link entry of its own; it must end up below eth0 and report eth0's hardware address.
  b.inet("eth0:1", kUp | IFF_BROADCAST, "10.0.0.5", "10.0.0.255");
  b.inet("tun0", kUp | IFF_POINTOPOINT, "10.8.0.2", "10.8.0.1");   // the peer, not a broadcast address
  b.inet("vpn:x", kUp | IFF_BROADCAST, "10.9.0.2", "10.9.0.255");  // no interface "vpn": stays on top
  b.inet6("eth0", kUp | IFF_BROADCAST, "fe80::1", 2);

  const InterfaceList all = interfacesFrom(b.first());
  std::vector<std::string> names;
  for (const auto& i : all) names.push_back(i->getName());
  // The order is that of first appearance. ASSERT, because the references below index into the
  // list.
  ASSERT_EQ(names, (std::vector<std::string>{"lo", "eth0", "wlan0", "tun0", "vpn:x"}));
  const NetworkInterface& lo = *all[0];
  const NetworkInterface& eth0 = *all[1];
  const NetworkInterface& wlan0 = *all[2];
  const NetworkInterface& tun0 = *all[3];

  EXPECT_TRUE(lo.isUp() && lo.isLoopback());
  EXPECT_FALSE(lo.getHardwareAddress().has_value());  // all zero
  EXPECT_EQ(texts(lo.getAddresses()), std::vector<std::string>{"127.0.0.1"});

  EXPECT_TRUE(eth0.isUp());
  EXPECT_FALSE(eth0.isLoopback());
  EXPECT_EQ(eth0.getHardwareAddress()->size(), 6U);
  EXPECT_EQ(texts(eth0.getAddresses()), (std::vector<std::string>{"192.168.1.20", "fe80::1%2"}));
  ASSERT_EQ(eth0.getInterfaceAddresses().size(), 2U);
  EXPECT_EQ(eth0.getInterfaceAddresses()[0].broadcast->toString(), "192.168.1.255");
  // Entry 1 is the IPv6 address.
  EXPECT_FALSE(eth0.getInterfaceAddresses()[1].broadcast.has_value());

  ASSERT_EQ(eth0.getSubInterfaces().size(), 1U);
  const NetworkInterface& alias = *eth0.getSubInterfaces()[0];
  EXPECT_EQ(alias.getName(), "eth0:1");
  EXPECT_EQ(alias.getHardwareAddress(), eth0.getHardwareAddress());
  EXPECT_EQ(texts(alias.getAddresses()), std::vector<std::string>{"10.0.0.5"});

  EXPECT_FALSE(wlan0.isUp());
  EXPECT_FALSE(tun0.getHardwareAddress().has_value());
  ASSERT_EQ(tun0.getInterfaceAddresses().size(), 1U);
  EXPECT_FALSE(tun0.getInterfaceAddresses()[0].broadcast.has_value());
  EXPECT_EQ(tun0.getInterfaceAddresses()[0].peer, IpAddress::v4(0x0A080001));
  EXPECT_TRUE(tun0.isPointToPoint());
  EXPECT_FALSE(eth0.getInterfaceAddresses()[0].peer.has_value());

  EXPECT_TRUE(interfacesFrom(nullptr).empty());

  struct Listed final : InterfaceEnumerator {
    InterfaceList interfaces;
    InterfaceList getNetworkInterfaces() const override { return interfaces; }
  } listed;
  listed.interfaces = all;
  std::vector<std::string> lookup;
  for (const IpAddress& a : LookupAddresses::findAll(listed, "desktop")) lookup.push_back(a.toString());
  // The tunnel's peer is a host; without masks, eth0's and the alias's
  // networks are taken from their broadcast addresses.
  EXPECT_EQ(lookup,
            (std::vector<std::string>{"127.0.0.1", "10.0.0.255", "192.168.1.255", "10.8.0.1", "10.9.0.255"}));
}

// Where the system gives the address itself in the broadcast field (an
// address set without a broadcast address), no broadcast address is read.
TEST(NetworkInterfaceTest, TheAddressItselfIsNoBroadcastAddress) {
  constexpr unsigned kUp = IFF_UP | IFF_RUNNING;
  IfaddrsBuilder b;
  b.inet("eth0", kUp | IFF_BROADCAST, "10.0.1.1", "10.0.1.1", "255.255.255.0");
  const InterfaceList all = interfacesFrom(b.first());
  ASSERT_EQ(all.size(), 1U);
  ASSERT_EQ(all[0]->getInterfaceAddresses().size(), 1U);
  EXPECT_FALSE(all[0]->getInterfaceAddresses()[0].broadcast.has_value());
  // Nor is the address taken for its own peer.
  EXPECT_FALSE(all[0]->getInterfaceAddresses()[0].peer.has_value());
  EXPECT_EQ(all[0]->getInterfaceAddresses()[0].prefixLength, 24);
}

// The prefix length is the mask's leading ones; a mask missing, or whose
// ones do not run from the top, gives none.
TEST(NetworkInterfaceTest, TakesThePrefixLengthFromTheMask) {
  constexpr unsigned kUp = IFF_UP | IFF_RUNNING | IFF_BROADCAST;
  IfaddrsBuilder b;
  b.inet("eth0", kUp, "10.0.1.1", "10.0.1.255", "255.255.255.0");
  // 252 is 11111100 in binary: 24 ones and 6 more give 30.
  b.inet("eth0", kUp, "10.0.0.5", "10.0.0.7", "255.255.255.252");
  b.inet("eth0", kUp, "192.0.2.1", "192.0.2.255");
  // The ones stop after 8 bits and start again, so the result is no prefix at all, not 8 or 16.
  b.inet("eth0", kUp, "198.51.100.1", "198.51.100.255", "255.0.255.0");
  b.inet("eth0", kUp, "203.0.113.9", nullptr, "255.255.255.255");
  // A mask of zeros is a valid one and gives 0, which must stay distinct from a missing mask.
  b.inet("eth0", kUp, "0.0.0.1", nullptr, "0.0.0.0");
  // Four groups of 16 ones give 64.
  b.inet6("eth0", kUp, "fe80::1", 2, "ffff:ffff:ffff:ffff::");
  const InterfaceList all = interfacesFrom(b.first());
  ASSERT_EQ(all.size(), 1U);
  std::vector<std::optional<std::int32_t>> prefixes;
  for (const InterfaceAddress& entry : all[0]->getInterfaceAddresses()) prefixes.push_back(entry.prefixLength);
  EXPECT_EQ(prefixes,
            (std::vector<std::optional<std::int32_t>>{24, 30, std::nullopt, std::nullopt, 32, 0, 64}));
}

// Reads this host's interfaces; sends nothing.
TEST(NetworkInterfaceTest, SystemListHasAnUpLoopback) {
  InterfaceList all;
  // A host that refuses to list its interfaces says nothing about the code, so the test is
  // skipped, not failed.
  try {
    all = systemInterfaces().getNetworkInterfaces();
  } catch (const IoError& e) {
    GTEST_SKIP() << e.what();
  }
  for (const auto& i : all) {
    // The first loopback that is up decides the test: the return below ends it there.
    if (!i->isLoopback() || !i->isUp()) continue;
    for (const InterfaceAddress& entry : i->getInterfaceAddresses()) {
      if (entry.address.isV4()) {
        EXPECT_TRUE(entry.prefixLength.has_value()) << entry.address.toString();
      }
    }
    LookupAddresses::AddressList list;
    LookupAddresses::getLookupAddress(*i, "desktop", list);
    for (const IpAddress& a : list) EXPECT_EQ(a.bytes()[0], 127) << a.toString();
    return;
  }
  // Reached only when the loop found no loopback that is up.
  GTEST_SKIP() << "no loopback interface is up";
}

}  // namespace
}  // namespace vaxo::util::network
