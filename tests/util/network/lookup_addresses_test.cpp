/*
 * Runs the choice of lookup targets and of host addresses on fake interfaces and compares the
 * resulting addresses, in order, with expected texts. A fake answers from a snapshot or throws an
 * IoError for one named query, and FakeEnumerator hands a list of such fakes to LookupAddresses or
 * InterfaceLookup. The table of cases goes through findAll; the later tests call the narrower
 * entry points, some of them on one shared list. Standard error is captured around the calls,
 * since the exact warnings, or their absence, are part of what is checked.
 */
#include "util/network/lookup_addresses.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "util/errors.hpp"
#include "util/network/interface_lookup.hpp"
#include "util/socket_addresses.hpp"

namespace vaxo::util::network {
namespace {

// Parses the text as a socket address and keeps just its address part.
IpAddress v4(const char* text) { return SocketAddresses::forString(text, 0).address(); }

// Gives the link-local address fe80:: with `last` as its final byte: v6(9) reads "fe80::9" in
// AllHostAddresses.
IpAddress v6(std::uint8_t last) {
  // The empty braces zero the array, so the 13 bytes not set below are 0.
  std::byte bytes[16]{};
  bytes[0] = std::byte{0xFE};
  bytes[1] = std::byte{0x80};
  bytes[15] = std::byte{last};
  return IpAddress::v6(bytes);
}

// An interface whose one named query fails with an IoError.
struct FakeInterface final : NetworkInterface {
  // Aliases in subInterfaces are held by pointer, so an alias can itself be a fake with a failure
  // of its own.
  InterfaceSnapshot data;
  std::string failingQuery;  // "up", "subs", "addresses", "hardware"; empty for none
  // Text of the IoError. A case may empty it to see what the warning says when the error brings no
  // text.
  std::string failure = "device gone";

  // Called first in a getter, so the failure wins over whatever the snapshot holds. The comparison
  // is by content, and the default empty failingQuery matches none of the names used here.
  void failIf(const char* query) const {
    if (failingQuery == query) throw IoError(failure);
  }
  std::string getName() const override { return data.name; }
  bool isUp() const override {
    failIf("up");
    return data.up;
  }
  bool isLoopback() const override { return data.loopback; }
  InterfaceList getSubInterfaces() const override {
    failIf("subs");
    return data.subInterfaces;
  }
  // Shares the name "addresses" with getInterfaceAddresses, so a case need not know which of the
  // two the tested code asks.
  std::vector<IpAddress> getAddresses() const override {
    failIf("addresses");
    return data.getAddresses();
  }
  std::vector<InterfaceAddress> getInterfaceAddresses() const override {
    failIf("addresses");
    return data.interfaceAddresses;
  }
  std::optional<std::vector<std::byte>> getHardwareAddress() const override {
    failIf("hardware");
    return data.hardwareAddress;
  }
};

// Parentheses choose the fill constructor: mac(20) is 20 bytes of 0x42, not a list of two values.
std::vector<std::byte> mac(int length = 6) {
  return std::vector<std::byte>(static_cast<std::size_t>(length), std::byte{0x42});
}

// Makes a new object per call, up and with a 6-byte hardware address, so a case can change its
// interface without touching another's.
std::shared_ptr<FakeInterface> ethernet(const char* name, std::vector<InterfaceAddress> addresses) {
  auto i = std::make_shared<FakeInterface>();
  i->data.name = name;
  i->data.up = true;
  i->data.interfaceAddresses = std::move(addresses);
  i->data.hardwareAddress = mac();
  return i;
}

std::shared_ptr<FakeInterface> loopback() {
  auto i = ethernet("lo", {{v6(1), std::nullopt, 64}, {v4("127.0.0.1"), std::nullopt, 8}});
  i->data.loopback = true;
  // Undoes what ethernet() set.
  i->data.hardwareAddress.reset();
  return i;
}

// Changes the interface in place and hands back the same pointer, not a copy, which lets a
// variation be written inside an initializer list.
template <typename F>
std::shared_ptr<FakeInterface> with(std::shared_ptr<FakeInterface> i, F change) {
  change(*i);
  return i;
}

struct FakeEnumerator final : InterfaceEnumerator {
  InterfaceList interfaces;
  // Optional rather than an empty string, so that a failure without text could still be told from
  // no failure.
  std::optional<std::string> failure;
  InterfaceList getNetworkInterfaces() const override {
    if (failure) throw IoError(*failure);
    return interfaces;
  }
};

struct LookupCase {
  const char* name;
  InterfaceList interfaces;
  // Order counts: the list is compared element by element.
  std::vector<const char*> lookup;  // what findAll returns
  // Compared in full; an empty string means that nothing may be printed.
  std::string errors;               // what it prints on standard error
  // The tun0 interface without hardware address is run under this default and under "android",
  // with the same target expected.
  const char* platform = "desktop";
};

std::vector<LookupCase> lookupCases() {
  const InterfaceAddress net1 = {v4("192.168.1.20"), v4("192.168.1.255"), 24};
  const InterfaceAddress net1b = {v4("192.168.1.21"), v4("192.168.1.255"), 24};
  const InterfaceAddress net2 = {v4("10.0.0.5"), v4("10.0.0.255"), 24};
  const InterfaceAddress noBroadcast = {v4("172.16.0.1"), std::nullopt, 16};
  // Expected in the cases that find no target, after any warning that tells of a failure on the
  // way there.
  const std::string nothing = "[Warning]: could not find any networking interfaces for lookup\n";
  return {
      {"every address of an interface", {ethernet("eth0", {net1, net2})}, {"192.168.1.255", "10.0.0.255"}, ""},
      {"common broadcast address once", {ethernet("eth0", {net1}), ethernet("eth1", {net1b})}, {"192.168.1.255"}, ""},
      {"loopback gives its own address", {loopback()}, {"127.0.0.1"}, ""},
      {"IPv6 is passed over, an address without broadcast sends to its prefix's last",
       {ethernet("eth0", {{v6(7), std::nullopt, 64}, noBroadcast, net2})},
       {"172.16.255.255", "10.0.0.255"},
       ""},
      {"the address itself in the broadcast's place is no broadcast",
       {ethernet("eth0", {{v4("10.0.1.1"), v4("10.0.1.1"), 24}})},
       {"10.0.1.255"},
       ""},
      {"a /31 sends to its other address",
       {ethernet("eth0", {{v4("10.0.2.4"), std::nullopt, 31}}), ethernet("eth1", {{v4("10.0.2.7"), std::nullopt, 31}})},
       {"10.0.2.5", "10.0.2.6"},
       ""},
      {"a peer is a host",
       {ethernet("eth0", {{v4("10.0.3.1"), std::nullopt, 32, v4("10.0.3.9")}})},
       {"10.0.3.9"},
       ""},
      {"a /32 leaves its interface without a target, and says so",
       {ethernet("eth0", {{v4("10.0.4.1"), std::nullopt, 32}}), ethernet("eth1", {{v4("10.0.5.1"), std::nullopt, 32}, net2})},
       {"10.0.0.255"},
       "No module is looked for on eth0: 10.0.4.1/32 has no other host on its link\n"},
      {"down interface and its aliases give nothing",
       {with(ethernet("eth0", {net1}),
             [&](FakeInterface& i) {
               // The alias below stays up, so an empty result shows that a down parent shuts out
               // its aliases as well.
               i.data.up = false;
               i.data.subInterfaces = {ethernet("eth0:1", {net2})};
             })},
       {},
       nothing},
      {"aliases come before their parent",
       {with(ethernet("eth0", {net2}), [&](FakeInterface& i) { i.data.subInterfaces = {ethernet("eth0:1", {net1})}; }),
        loopback()},
       {"192.168.1.255", "10.0.0.255", "127.0.0.1"},
       ""},
      {"a tunnel without hardware address is a network like any other",
       {with(ethernet("tun0", {net1}), [](FakeInterface& i) { i.data.hardwareAddress.reset(); })},
       {"192.168.1.255"},
       ""},
      {"so is one whose hardware address is not 6 bytes",
       {with(ethernet("ib0", {net1}), [](FakeInterface& i) { i.data.hardwareAddress = mac(20); })},
       {"192.168.1.255"},
       ""},
      {"mobile platforms hide the hardware address",
       {with(ethernet("tun0", {net1}), [](FakeInterface& i) { i.data.hardwareAddress.reset(); })},
       {"192.168.1.255"},
       "",
       "android"},
      {"mobile platform in any letter case",
       {with(ethernet("pdp0", {net2}), [](FakeInterface& i) { i.data.hardwareAddress.reset(); })},
       {"10.0.0.255"},
       "",
       "iOS"},
      {"IPv6 only gives nothing", {ethernet("eth0", {{v6(3), std::nullopt, 64}})}, {}, nothing},
      {"no interfaces at all",
       {},
       {},
       "[Warning]: failed to list network interfaces. No network interfaces configured\n" + nothing},
      {"a failing interface does not stop the others",
       {ethernet("eth0", {net1}),
        with(ethernet("eth1", {net2}), [](FakeInterface& i) { i.failingQuery = "addresses"; }), loopback()},
       {"192.168.1.255", "127.0.0.1"},
       "[Warning]: failed to get interface details. device gone\n"},
      {"a failing alias does not stop its parent",
       {with(ethernet("eth0", {net2}),
             [&](FakeInterface& i) {
               i.data.subInterfaces = {
                   with(ethernet("eth0:1", {net1}), [](FakeInterface& s) { s.failingQuery = "up"; })};
             })},
       {"10.0.0.255"},
       "[Warning]: failed to get interface details. device gone\n"},
      {"an error without text",
       {with(ethernet("eth0", {net1}),
             [](FakeInterface& i) {
               i.failingQuery = "addresses";
               i.failure = "";
             })},
       {},
       "[Warning]: failed to get interface details. an unexpected end of input or a failed read or write\n" +
           nothing},
  };
}

TEST(LookupAddressesTest, FindAllOnFakeInterfaces) {
  for (const LookupCase& c : lookupCases()) {
    // Names the case in a failure message, as the checks below are the same lines for the whole
    // table.
    SCOPED_TRACE(c.name);
    FakeEnumerator enumerator;
    enumerator.interfaces = c.interfaces;
    testing::internal::CaptureStderr();
    const LookupAddresses::AddressList list = LookupAddresses::findAll(enumerator, c.platform);
    // Ends the capture as well as reading it. GoogleTest allows one stderr capture at a time, so
    // this must run before the next case starts another.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.errors);
    std::vector<std::string> found;
    for (const IpAddress& a : list) found.push_back(a.toString());
    // Turns the C strings into std::string, so the comparison is by content and not by pointer.
    EXPECT_EQ(found, std::vector<std::string>(c.lookup.begin(), c.lookup.end()));
  }
}

TEST(LookupAddressesTest, ListingFailureAndSharedList) {
  FakeEnumerator failing;
  failing.failure = "Permission denied";
  LookupAddresses::AddressList list;
  // Put in beforehand to show two things: a failed listing leaves the list as it was, and an
  // address already there is not added again.
  list.add(v4("10.9.9.255"));
  testing::internal::CaptureStderr();
  LookupAddresses::getLookupAddresses(failing, "desktop", list);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[Warning]: failed to list network interfaces. Permission denied\n");
  // Still just the address added by hand.
  EXPECT_EQ(list.size(), 1U);

  // The lookup command's way: one list over interfaces it listed itself.
  testing::internal::CaptureStderr();
  LookupAddresses::getLookupAddress(*ethernet("eth0", {{v4("10.9.9.1"), v4("10.9.9.255"), 24}}), "desktop", list);
  LookupAddresses::getLookupAddress(*loopback(), "desktop", list);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  // One address from before and one from the loopback; index 1 below relies on this, hence ASSERT.
  ASSERT_EQ(list.size(), 2U);
  EXPECT_EQ(list[1], v4("127.0.0.1"));

  // Only I/O errors become warnings.
  struct Broken final : NetworkInterface {
    std::string getName() const override { return "x"; }
    // A logic_error stands for a programming mistake, which must reach the caller instead of
    // ending as a warning.
    bool isUp() const override { throw std::logic_error("bug"); }
    bool isLoopback() const override { return false; }
    InterfaceList getSubInterfaces() const override { return {}; }
    std::vector<IpAddress> getAddresses() const override { return {}; }
    std::vector<InterfaceAddress> getInterfaceAddresses() const override { return {}; }
    std::optional<std::vector<std::byte>> getHardwareAddress() const override { return {}; }
  };
  EXPECT_THROW(LookupAddresses::getLookupAddress(Broken(), "desktop", list), std::logic_error);
  // This variant lets even an IoError out, so code calling it directly has to deal with a failing
  // interface itself.
  EXPECT_THROW(LookupAddresses::getLookupAddress0(
                   *with(ethernet("eth0", {}), [](FakeInterface& i) { i.failingQuery = "subs"; }), "desktop", list),
               IoError);
}

// Host addresses follow other rules than lookup targets: IPv6 counts, repeats stay, and loopback,
// down interfaces and aliases are left out.
TEST(InterfaceLookupTest, AllHostAddresses) {
  const InterfaceAddress a = {v4("192.168.1.20"), v4("192.168.1.255"), 24};
  const InterfaceAddress b = {v6(9), std::nullopt, 64};
  FakeEnumerator enumerator;
  // eth3 fails, and eth4 after it is healthy but missing from the expected result: the first
  // failure ends the walk, and what was gathered until then is returned.
  enumerator.interfaces = {
      loopback(),
      ethernet("eth0", {a, b, a}),
      with(ethernet("eth1", {{v4("10.0.0.1"), std::nullopt, 24}}), [](FakeInterface& i) { i.data.up = false; }),
      with(ethernet("eth2", {{v4("10.1.0.1"), std::nullopt, 24}}),
           [&](FakeInterface& i) {
             i.data.subInterfaces = {ethernet("eth2:1", {{v4("10.1.0.2"), std::nullopt, 24}})};
           }),
      with(ethernet("eth3", {{v4("10.2.0.1"), std::nullopt, 24}}), [](FakeInterface& i) { i.failingQuery = "addresses"; }),
      ethernet("eth4", {{v4("10.3.0.1"), std::nullopt, 24}}),
  };
  // One capture spans the three calls below; unlike the lookup, this listing prints nothing even
  // when it fails.
  testing::internal::CaptureStderr();
  std::vector<std::string> found;
  for (const IpAddress& address : InterfaceLookup::getAllHostAddresses(enumerator)) found.push_back(address.toString());
  // eth0 gives three entries, its repeated address included, and eth2 gives one.
  EXPECT_EQ(found, (std::vector<std::string>{"192.168.1.20", "fe80::9", "192.168.1.20", "10.1.0.1"}));

  FakeEnumerator none;
  EXPECT_TRUE(InterfaceLookup::getAllHostAddresses(none).empty());
  // The same enumerator now throws instead of listing nothing. The result is empty either way, so
  // a caller cannot tell the two apart.
  none.failure = "no netlink";
  EXPECT_TRUE(InterfaceLookup::getAllHostAddresses(none).empty());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
}  // namespace vaxo::util::network
