// The address caches as plain conversions: packed numbers against the values
// they stand for (texts checked against inet_ntop and std::to_chars), the
// warning line of every unusable MAC value, absent fields and the failures.
#include "core/cache/address_caches.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>

#include "util/errors.hpp"

namespace vaxo::core::cache {
namespace {

using ipc::network::DeviceAddress;
using util::IpAddress;
using util::MacAddress;
using util::SocketAddress;
using util::UniqueIdentifier;

// The constants are compile-time values.
static_assert(UniqueIdCache::NO_ID.toLong() == 0);
// INVALID_MAC is the number with all 48 bits set. A present field may carry that very value, so
// the result alone does not tell a missing address from a received FF:FF:FF:FF:FF:FF.
static_assert(MacAddressCache::INVALID_MAC.toLong() == 0xFFFFFFFFFFFF);
static_assert(InetAddressCache::ZERO_ADDRESS.isV4() && InetAddressCache::ZERO_ADDRESS.toV4() == 0);

// Compared with the whole captured output, line break included, so a second warning from the same
// call would fail as well.
const std::string kWarning = "Received invalid mac address. Expected upper 2 bytes to be zero.\n";

std::string dotted(std::uint32_t value) {
  const in_addr address{htonl(value)};
  char text[INET_ADDRSTRLEN];
  return ::inet_ntop(AF_INET, &address, text, sizeof text);
}

// Sixteen digits are the most that 64 bits need. std::to_chars writes no terminator, so the string
// is built up to the returned end. Digits are lower-case without leading zeros: 255 gives ff.
std::string hex(std::uint64_t value) {
  char text[17];
  const auto end = std::to_chars(text, text + sizeof text, value, 16).ptr;
  return std::string(text, end);
}

// Catches IllegalArgumentError alone. An error of an unrelated type passes through and fails the
// test, so a matching text also proves the type.
template <class Call>
std::string failureOf(Call call) {
  try {
    call();
  } catch (const util::IllegalArgumentError& e) {
    return e.what();
  }
  return "no error";
}

TEST(InetAddressCacheTest, PackedAddressesGiveTheirDottedAddress) {
  constexpr std::uint32_t kCases[] = {0, 1, 0x7F000001, 0xC0A80001, 0xC0A8010C, 0x80000000, 0xFFFFFFFF};
  for (const std::uint32_t value : kCases) {
    const auto packed = static_cast<std::int32_t>(value);
    const IpAddress address = InetAddressCache::fromCoercedInt(packed);
    EXPECT_TRUE(address.isV4());
    EXPECT_EQ(address.toString(), dotted(value));
    EXPECT_EQ(InetAddressCache::coerceToInt(address), packed);
    EXPECT_EQ(InetAddressCache::coerceToInt(std::optional<IpAddress>(address)), packed);
  }
  EXPECT_EQ(InetAddressCache::fromCoercedInt(0), InetAddressCache::ZERO_ADDRESS);
  EXPECT_EQ(InetAddressCache::ZERO_ADDRESS.toString(), "0.0.0.0");
  EXPECT_EQ(InetAddressCache::fromCoercedInt(static_cast<std::int32_t>(0xC0A80001U)).toString(), "192.168.0.1");
}

TEST(AddressCachesTest, OnlyIpv4AddressesHaveAPackedForm) {
  std::byte loopback6[16] = {};
  // With the last of the 16 bytes set to 1 this is ::1, a loopback address that still has no
  // 32-bit form.
  loopback6[15] = std::byte{1};
  const IpAddress v6 = IpAddress::v6(loopback6);
  const std::string text = "Only IPv4 addresses can be coerced to an integer.";
  EXPECT_EQ(failureOf([&] { InetAddressCache::coerceToInt(v6); }), text);
  // An absent address is refused with the same text as an IPv6 one.
  EXPECT_EQ(failureOf([&] { InetAddressCache::coerceToInt(std::optional<IpAddress>()); }), text);
  EXPECT_EQ(failureOf([&] { SocketAddressCache::getCached(SocketAddress(v6, 1)); }), text);
  EXPECT_EQ(failureOf([&] { UniqueIdCache::deriveFromSource(DeviceAddress(SocketAddress(v6, 16665), 0)); }), text);
  // An absent device address is reported as a null argument, unlike the absent IP address above.
  EXPECT_THROW(UniqueIdCache::deriveFromSource(std::optional<DeviceAddress>()), util::NullArgumentError);
  const SocketAddress sender(IpAddress::v4(0x7F000001), 16665);
  EXPECT_EQ(SocketAddressCache::getCached(sender), sender);
}

TEST(DeviceAddressCacheTest, PackedDeviceAddressesSplitIntoTheirParts) {
  struct Case {
    std::uint64_t packed;
    std::uint32_t address;
    std::uint16_t port;
    std::int32_t subAddress;
  };
  // The address fills bits 0-31 and the port bits 32-47. The sub-address is added from bit 48 and
  // has 14 bits, which makes 16383 its largest value.
  constexpr std::uint64_t kBase = std::uint64_t{16665} << 32 | 0x0A000005U;
  constexpr Case kCases[] = {
      {kBase, 0x0A000005, 16665, 0},
      {kBase | std::uint64_t{16383} << 48, 0x0A000005, 16665, 16383},
      {kBase | std::uint64_t{3} << 48, 0x0A000005, 16665, 3},
      // Bits 62-63 are no part of the address.
      {kBase | 0xC000000000000000ULL | std::uint64_t{1} << 48, 0x0A000005, 16665, 1},
      {0x0000FFFFFFFFFFFFULL, 0xFFFFFFFF, 0xFFFF, 0},
      {0, 0, 0, 0},
  };
  for (const Case& c : kCases) {
    // The socket part ignores everything from bit 48 up, so the first four cases give the same
    // socket address.
    const SocketAddress socket = SocketAddressCache::fromLong(c.packed);
    EXPECT_EQ(socket, SocketAddress(IpAddress::v4(c.address), c.port));
    const DeviceAddress device = DeviceAddressCache::fromLong(c.packed);
    EXPECT_EQ(device.getSocketAddress(), socket);
    EXPECT_EQ(device.getSubAddress(), c.subAddress);
    EXPECT_EQ(device.toString(),
              "/" + dotted(c.address) + ":" + std::to_string(c.port) + ";" + std::to_string(c.subAddress));
    // The mask drops bits 62-63, so packing again gives back the input without them. Only the case
    // that sets those bits loses anything.
    EXPECT_EQ(device.toLong(), c.packed & 0x3FFFFFFFFFFFFFFFULL);
  }
  // One endpoint, the sub-addresses 0 and 16383: equal sockets, different devices.
  const DeviceAddress own = DeviceAddressCache::fromLong(kCases[0].packed);
  const DeviceAddress all = DeviceAddressCache::fromLong(kCases[1].packed);
  EXPECT_NE(own, all);
  EXPECT_EQ(own.getSocketAddress(), all.getSocketAddress());
}

TEST(MacAddressCacheTest, ValuesAbsentFieldsAndTheWarningOfEveryUnusableValue) {
  struct Case {
    bool present;
    std::int64_t packed;
    const char* text;
    bool warns;
  };
  // A present value is usable when its upper 16 bits are zero. 0xFFFFFFFFFFFF is the largest such
  // value and passes silently; one more bit, bit 48, already gives INVALID_MAC and the warning, as
  // do negative numbers.
  constexpr Case kCases[] = {
      {true, 0x0123456789AB, "01:23:45:67:89:AB", false},
      {true, 0, "00:00:00:00:00:00", false},
      {true, 0xFFFFFFFFFFFF, "FF:FF:FF:FF:FF:FF", false},
      {true, std::int64_t{1} << 48 | 0x0123, "FF:FF:FF:FF:FF:FF", true},
      {true, -1, "FF:FF:FF:FF:FF:FF", true},
      {true, INT64_MIN, "FF:FF:FF:FF:FF:FF", true},
      // An absent field is not looked at: no warning, whatever its value.
      {false, std::int64_t{1} << 48 | 0x0123, "FF:FF:FF:FF:FF:FF", false},
      {false, 0x0123456789AB, "FF:FF:FF:FF:FF:FF", false},
  };
  for (const Case& c : kCases) {
    // Two calls per value, because the warning has to come with each one and not just the first
    // time a value is seen.
    for (int call = 0; call < 2; ++call) {
      ::testing::internal::CaptureStderr();
      const MacAddress mac = MacAddressCache::fromLong(c.present, c.packed);
      EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.warns ? kWarning : "") << c.packed;
      EXPECT_EQ(mac.toString(), c.text) << c.packed;
    }
  }
  EXPECT_EQ(MacAddressCache::fromLong(false, 0), MacAddressCache::INVALID_MAC);
  EXPECT_EQ(MacAddressCache::INVALID_MAC.toString(), "FF:FF:FF:FF:FF:FF");
  EXPECT_EQ(MacAddressCache::INVALID_MAC, MacAddress::fromString("FF:FF:FF:FF:FF:FF"));
}

TEST(UniqueIdCacheTest, PresentValuesAreIdentifiersAndAbsentOnesAreNot) {
  struct Case {
    bool present;
    std::int64_t value;
  };
  // The flag alone decides whether there is an identifier: a present 0 counts and an absent 42
  // does not. Negative values are included because the text shows the bits as an unsigned number.
  constexpr Case kCases[] = {{true, 0},
                             {true, 255},
                             {true, INT64_MAX},
                             {true, static_cast<std::int64_t>(0x8000000000000001ULL)},
                             {true, -1},
                             {false, 0},
                             {false, 42}};
  for (const Case& c : kCases) {
    const std::optional<UniqueIdentifier> id = UniqueIdCache::fromLong(c.present, c.value);
    // Stops the test on a mismatch, since the identifier is read through the optional further
    // down.
    ASSERT_EQ(id.has_value(), c.present) << c.value;
    if (!id) continue;
    EXPECT_EQ(id->toLong(), c.value);
    EXPECT_EQ(id->toString(), hex(static_cast<std::uint64_t>(c.value)));
  }
  // A module that reports identifier 0 has one: equal to NO_ID, and present.
  const std::optional<UniqueIdentifier> zero = UniqueIdCache::fromLong(true, 0);
  ASSERT_TRUE(zero.has_value());
  EXPECT_EQ(*zero, UniqueIdCache::NO_ID);
  EXPECT_EQ(zero->toString(), "0");
  EXPECT_EQ(UniqueIdCache::fromLong(true, -1)->toString(), "ffffffffffffffff");
  // The 7 of an absent field is dropped, so the caller's own fallback decides the result.
  EXPECT_EQ(UniqueIdCache::fromLong(false, 7).value_or(UniqueIdCache::NO_ID).toString(), "0");
}

TEST(UniqueIdCacheTest, DerivedIdentifierIsThePackedSource) {
  const DeviceAddress source(SocketAddress(IpAddress::v4(0x0A000005), 16665), 3);
  // In hexadecimal the parts line up: sub-address 3, port 16665 as 4119 and address 0a000005 join
  // to 341190a000005.
  const std::uint64_t expected = std::uint64_t{3} << 48 | std::uint64_t{16665} << 32 | 0x0A000005U;
  const UniqueIdentifier id = UniqueIdCache::deriveFromSource(source);
  EXPECT_EQ(static_cast<std::uint64_t>(id.toLong()), expected);
  EXPECT_EQ(id.toString(), hex(expected));
  EXPECT_EQ(id.toString(), "341190a000005");
  EXPECT_EQ(UniqueIdCache::deriveFromSource(std::optional<DeviceAddress>(source)), id);
  // With each part at its maximum, 14 + 16 + 32 = 62 bits are set, so the top digit is 3 and not
  // f.
  const DeviceAddress all(SocketAddress(IpAddress::v4(0xFFFFFFFF), 0xFFFF), 16383);
  EXPECT_EQ(UniqueIdCache::deriveFromSource(all).toString(), "3fffffffffffffff");
}

}  // namespace
}  // namespace vaxo::core::cache
