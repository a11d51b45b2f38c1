/*
 * Checks how device addresses are parsed, printed, packed into 64 bits and hashed, and then the
 * parts built on them. AddressMap numbers addresses and finds them again by endpoint and
 * sub-address, which needs the packed form and so excludes IPv6. The tests of Connections use real
 * UDP ports on the loopback address, while the last test looks only at the constants of
 * ConnectionFactory. Refusals go through expectError, which checks both the type and the exact
 * text of an error.
 */
#include "core/ipc/network/device_address.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <type_traits>

#include "core/ipc/network/address_map.hpp"
#include "core/ipc/network/connection.hpp"
#include "core/ipc/network/connections.hpp"
#include "loopback_peer.hpp"
#include "util/errors.hpp"

namespace vaxo::core::ipc::network {
namespace {

using vaxo::testing::loopback;

// Keeps the address copyable as raw bytes; a member that owns memory would stop the build here.
static_assert(std::is_trivially_copyable_v<DeviceAddress>);

// Fails if the call returns normally or throws an Error with another text. An exception of an
// unrelated type is not caught here and passes out to the test.
template <typename Error>
void expectError(const std::function<void()>& call, const std::string& text) {
  try {
    call();
    ADD_FAILURE() << "no error, expected: " << text;
  } catch (const Error& error) {
    EXPECT_EQ(error.what(), text);
  }
}

// Takes the address as a number with the first octet highest: 0x0A000005 is 10.0.0.5.
util::SocketAddress v4(std::uint32_t address, std::uint16_t port) { return {util::IpAddress::v4(address), port}; }

TEST(DeviceAddressTest, IpLiteralsAgreeWithTheSystemParser) {
  // inet_pton is the independent judge of IPv4 dotted decimal.
  const char* const kTexts[] = {"10.0.0.5", "0.0.0.0",  "255.255.255.255", "10.0.0.256", "10.0.0",   "10.0.0.05",
                                "010.0.0.1", "1.2.3.4.5", " 1.2.3.4",       "1.2.3.4 ",   "localhost", "",
                                "1..2.3",    "1.2.3.-4", "0x1.2.3.4",       "1234.1.1.1", "1.2.3.4:80"};
  for (const char* text : kTexts) {
    in_addr raw{};
    // inet_pton returns 1 only for a valid text, and its verdict decides which branch a text is
    // checked by. The table therefore needs no expected results of its own.
    const bool valid = ::inet_pton(AF_INET, text, &raw) == 1;
    if (valid) {
      const DeviceAddress address = DeviceAddress::forString(text);
      // The system parser fills s_addr in network byte order, so it is turned to host order before
      // the comparison.
      EXPECT_EQ(address.getAddress().toV4(), ntohl(raw.s_addr)) << text;
      EXPECT_EQ(address.getPort(), 16665);
      EXPECT_EQ(address.getSubAddress(), 0);
    } else {
      expectError<util::IllegalArgumentError>([&] { DeviceAddress::forString(text); },
                                              std::string("'") + text + "' is not an IP string literal.");
    }
  }
}

TEST(DeviceAddressTest, PrintsPacksAndHashes) {
  struct Case {
    std::uint32_t address;
    std::uint16_t port;
    std::int32_t sub;
    const char* text;
    std::uint64_t packed;
    std::int32_t hash;
  };
  constexpr Case kCases[] = {
      {0xC0A801FF, 16665, 16383, "/192.168.1.255:16665;16383", 0x3FFF'4119'C0A8'01FFULL,
       static_cast<std::int32_t>(0xC0A801FFU + 16665U + 31U * 16383U)},
      {0x0A000005, 16665, 3, "/10.0.0.5:16665;3", 0x0003'4119'0A00'0005ULL, 0x0A000005 + 16665 + 93},
      {0x0A000005, 16665, 0, "/10.0.0.5:16665;0", 0x0000'4119'0A00'0005ULL, 0x0A000005 + 16665},
      {0, 0, 0, "/0.0.0.0:0;0", 0, 0},
  };
  for (const Case& c : kCases) {
    const DeviceAddress address(v4(c.address, c.port), c.sub);
    EXPECT_EQ(address.toString(), c.text);
    EXPECT_EQ(address.toLong(), c.packed) << c.text;
    EXPECT_EQ(address.hashCode(), c.hash) << c.text;
    EXPECT_EQ(DeviceAddress::fromLong(c.packed), address) << c.text;
  }
  EXPECT_EQ(DeviceAddress::forString("10.0.0.5").toString(), "/10.0.0.5:16665;0");
}

// Fourteen bits end at 16383. The next value and -1 are refused by the constructor instead of
// being cut to fit, so two different sub-addresses cannot silently become one.
TEST(DeviceAddressTest, SubAddressesOutsideFourteenBitsAreRefused) {
  EXPECT_EQ(DeviceAddress(v4(1, 2), 16383).getSubAddress(), 16383);
  expectError<util::IllegalArgumentError>([] { DeviceAddress(v4(1, 2), 16384); }, "SubAddress out of range: 16384");
  expectError<util::IllegalArgumentError>([] { DeviceAddress(v4(1, 2), -1); }, "SubAddress out of range: -1");
}

// Several modules can share an IP address and port, so the sub-address has to count in equality
// and in the packed form. forString gives sub-address 0, which makes its result equal to a, and
// equal addresses must hash alike.
TEST(DeviceAddressTest, SubAddressesTellModulesBehindOneEndpointApart) {
  const DeviceAddress a(v4(0x0A000005, 16665), 0), b(v4(0x0A000005, 16665), 1);
  EXPECT_NE(a, b);
  EXPECT_NE(a.toLong(), b.toLong());
  EXPECT_EQ(a, DeviceAddress::forString("10.0.0.5"));
  EXPECT_EQ(std::hash<DeviceAddress>()(a), std::hash<DeviceAddress>()(DeviceAddress::forString("10.0.0.5")));
}

// The text form writes out all eight groups in lower case and without leading zeros, so different
// spellings of one address print and compare the same. Packing throws because 128 bits do not fit
// beside port and sub-address.
TEST(DeviceAddressTest, Ipv6IsHeldAndPrintedButNotPacked) {
  const DeviceAddress loop = DeviceAddress::forString("::1");
  EXPECT_EQ(loop.toString(), "/[0:0:0:0:0:0:0:1]:16665;0");
  EXPECT_EQ(DeviceAddress::forString("fe80::a:BC:0:1").toString(), "/[fe80:0:0:0:a:bc:0:1]:16665;0");
  EXPECT_EQ(loop, DeviceAddress::forString("0:0:0:0:0:0:0:1"));
  EXPECT_NE(loop, DeviceAddress::forString("::2"));
  expectError<util::IllegalArgumentError>([&] { (void)loop.toLong(); },
                                          "Only IPv4 addresses can be coerced to an integer.");
  // A mapped IPv4 literal is that IPv4 address.
  EXPECT_EQ(DeviceAddress::forString("::ffff:10.0.0.5"), DeviceAddress::forString("10.0.0.5"));
  // Brackets belong to the printed form and are not accepted as input. A zone suffix and a second
  // run of colons are refused too.
  for (const char* bad : {"[::1]", "::1%1", ":::", "1::2::3"}) {
    expectError<util::IllegalArgumentError>([&] { DeviceAddress::forString(bad); },
                                            std::string("'") + bad + "' is not an IP string literal.");
  }
}

TEST(AddressMapTest, NumbersAddressesDenselyBothWays) {
  const DeviceAddress first = DeviceAddress::forString("10.0.0.5");
  const DeviceAddress second = DeviceAddress::forString("10.0.0.6");
  const AddressMap map = AddressMap::newMapping({first, second});
  EXPECT_EQ(map.size(), 2);
  EXPECT_EQ(map.toString(), "{addresses: [/10.0.0.5:16665;0, /10.0.0.6:16665;0]}");
  EXPECT_EQ(map.getIndexByAddress(v4(0x0A000006, 16665), 0), 1);
  EXPECT_EQ(map.getIndexByAddress(v4(0x0A000005, 16665), 0), 0);
  // The port is part of the key: the same IP address on 16666 is unknown and gives -1.
  EXPECT_EQ(map.getIndexByAddress(v4(0x0A000005, 16666), 0), -1);
  // Only the low 14 bits of a sub-address count.
  EXPECT_EQ(map.getIndexByAddress(v4(0x0A000005, 16665), 16384), 0);
  // Stops the test on null, as the next line dereferences the pointer. Indexes outside 0 to size -
  // 1 give null rather than an error.
  ASSERT_NE(map.getAddressByIndex(1), nullptr);
  EXPECT_EQ(*map.getAddressByIndex(1), second);
  EXPECT_EQ(map.getAddressByIndex(-1), nullptr);
  EXPECT_EQ(map.getAddressByIndex(2), nullptr);
}

// The first two addresses differ only in their sub-address and are both accepted. The refused ones
// must leave no trace, neither in the size nor in the address list.
TEST(AddressMapTest, RefusesDuplicatesAndIpv6WithoutChange) {
  AddressMap map;
  map.addAddress(DeviceAddress(v4(0x0A000005, 16665), 1));
  map.addAddress(DeviceAddress(v4(0x0A000005, 16665), 2));
  expectError<util::IllegalArgumentError>([&] { map.addAddress(DeviceAddress(v4(0x0A000005, 16665), 1)); },
                                          "Addresses must be unique");
  expectError<util::IllegalArgumentError>([&] { map.addAddress(DeviceAddress::forString("::1")); },
                                          "Only IPv4 addresses can be coerced to an integer.");
  EXPECT_EQ(map.size(), 2);
  EXPECT_EQ(map.getAddresses().size(), 2U);
  // Looking up an IPv6 endpoint throws as well; it is not reported as -1 like an unknown IPv4 one.
  expectError<util::IllegalArgumentError>(
      [&] { (void)map.getIndexByAddress(DeviceAddress::forString("::1").getSocketAddress(), 0); },
      "Only IPv4 addresses can be coerced to an integer.");
}

TEST(AddressMapTest, TheSharedEmptyMapHoldsNothing) {
  EXPECT_EQ(AddressMap::EMPTY.size(), 0);
  EXPECT_EQ(AddressMap::EMPTY.getAddressByIndex(0), nullptr);
  EXPECT_EQ(AddressMap::EMPTY.getIndexByAddress(v4(0x0A000005, 16665), 0), -1);
  EXPECT_EQ(AddressMap::EMPTY.toString(), "{addresses: []}");
}

TEST(ConnectionsTest, PortsAreAvailableUnlessTakenOrOutOfRange) {
  const util::IpAddress lo = util::IpAddress::v4(vaxo::testing::kLoopback);
  // Port 0 asks the system for a free port, so it counts as available.
  EXPECT_TRUE(Connections::isUdpPortAvailable(0, lo));
  // Has to live to the end of the test, as its port is expected to be taken in the checks below.
  vaxo::testing::LoopbackPeer holder;
  EXPECT_FALSE(Connections::isUdpPortAvailable(holder.port(), lo));
  // Numbers that are no port give false from the query and an error from the check, with the same
  // text as for a port in use.
  for (int port : {-1, 65536}) {
    EXPECT_FALSE(Connections::isUdpPortAvailable(port, lo));
    expectError<util::IllegalStateError>([&] { Connections::checkUdpPortAvailable(port, lo); },
                                         "UDP port " + std::to_string(port) + " is not available");
  }
  expectError<util::IllegalStateError>([&] { Connections::checkUdpPortAvailable(holder.port(), lo); },
                                       "UDP port " + std::to_string(holder.port()) + " is not available");
  Connections::checkUdpPortAvailable(0, lo);
}

TEST(ConnectionFactoryTest, NamesTheTwoKindsInOrder) {
  // As a constexpr variable this also requires that the list can be built at compile time.
  constexpr auto kValues = ConnectionFactory::values();
  ASSERT_EQ(kValues.size(), 2U);
  EXPECT_EQ(kValues[0], ConnectionFactory::UDP);
  EXPECT_EQ(kValues[1].name(), "Imitation");
  EXPECT_EQ(kValues[1].ordinal(), 1);
}

}  // namespace
}  // namespace vaxo::core::ipc::network
