// The per-thread caches: identity within a thread, equality across threads,
// the shared constants, and the packed forms.
#include "core/cache/address_caches.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <thread>
#include <vector>

#include "core/cache/primitive_key_table.hpp"
#include "core/util/errors.hpp"

namespace vaxo::core::cache {
namespace {

using ipc::network::DeviceAddress;
using util::IpAddress;
using util::MacAddress;
using util::SocketAddress;
using util::UniqueIdentifier;


template <class F>
auto onOtherThread(F f) {
  std::optional<decltype(f())> result;
  std::thread([&] { result.emplace(f()); }).join();
  return *result;
}

TEST(AddressCachesTest, ZeroAddressIsTheOneInstanceOnEveryThread) {
  EXPECT_EQ(&InetAddressCache::fromCoercedInt(0), &InetAddressCache::ZERO_ADDRESS);
  EXPECT_EQ(onOtherThread([] { return &InetAddressCache::fromCoercedInt(0); }), &InetAddressCache::ZERO_ADDRESS);
  EXPECT_EQ(InetAddressCache::coerceToInt(InetAddressCache::ZERO_ADDRESS), 0);
  EXPECT_EQ(InetAddressCache::ZERO_ADDRESS.toString(), "0.0.0.0");
}

TEST(AddressCachesTest, AddressesRoundTripThroughTheirPackedForm) {
  for (const std::uint32_t value : {0x7F000001U, 0xC0A8000CU, 0xFFFFFFFFU, 0x00000001U, 0x80000000U}) {
    const IpAddress& address = InetAddressCache::fromCoercedInt(static_cast<std::int32_t>(value));
    EXPECT_EQ(address, IpAddress::v4(value));
    EXPECT_EQ(static_cast<std::uint32_t>(InetAddressCache::coerceToInt(address)), value);
    EXPECT_EQ(&InetAddressCache::fromCoercedInt(static_cast<std::int32_t>(value)), &address);
  }
  EXPECT_EQ(InetAddressCache::fromCoercedInt(static_cast<std::int32_t>(0xC0A80001U)).toString(), "192.168.0.1");
}

TEST(AddressCachesTest, OnlyIpv4AddressesCoerce) {
  const std::byte loopback6[16] = {std::byte{0}, std::byte{0}, std::byte{0}, std::byte{0}, std::byte{0}, std::byte{0},
                                   std::byte{0}, std::byte{0}, std::byte{0}, std::byte{0}, std::byte{0}, std::byte{0},
                                   std::byte{0}, std::byte{0}, std::byte{0}, std::byte{1}};
  const IpAddress v6 = IpAddress::v6(loopback6);
  const std::string text = "Only IPv4 addresses can be coerced to an integer.";
  const auto expectFailure = [&](auto call) {
    try {
      call();
      ADD_FAILURE() << "no error";
    } catch (const util::IllegalArgumentError& e) {
      EXPECT_EQ(e.what(), text);
    }
  };
  expectFailure([&] { InetAddressCache::coerceToInt(v6); });
  expectFailure([&] { InetAddressCache::coerceToInt(std::optional<IpAddress>()); });
  expectFailure([&] { SocketAddressCache::getCached(SocketAddress(v6, 1)); });
  expectFailure([&] { UniqueIdCache::deriveFromSource(DeviceAddress(SocketAddress(v6, 16665), 0)); });
  EXPECT_THROW(UniqueIdCache::deriveFromSource(std::optional<DeviceAddress>()), util::NullArgumentError);
}

TEST(AddressCachesTest, GetCachedKeepsTheFirstInstanceOfEachThread) {
  const SocketAddress first(IpAddress::v4(0x0A000063), 4000);
  const SocketAddress second(IpAddress::v4(0x0A000063), 4000);
  const SocketAddress* seen = &SocketAddressCache::getCached(first);
  EXPECT_EQ(*seen, first);
  EXPECT_EQ(&SocketAddressCache::getCached(second), seen);
  // fromLong of the same address and port hits the instance getCached stored.
  EXPECT_EQ(&SocketAddressCache::fromLong(0x00000FA00A000063ULL), seen);
  const SocketAddress* other = onOtherThread([&] { return &SocketAddressCache::getCached(second); });
  EXPECT_NE(other, seen);
}

TEST(AddressCachesTest, SubAddressesGiveEqualSocketAddressesAndDistinctDeviceAddresses) {
  const std::uint64_t base = std::uint64_t{16665} << 32 | 0x0A000005U;
  const std::uint64_t all = base | std::uint64_t{16383} << 48;
  const DeviceAddress& plain = DeviceAddressCache::fromLong(base);
  const DeviceAddress& every = DeviceAddressCache::fromLong(all);
  EXPECT_NE(plain, every);
  EXPECT_EQ(plain.getSocketAddress(), every.getSocketAddress());
  EXPECT_EQ(plain.toString(), "/10.0.0.5:16665;0");
  EXPECT_EQ(every.toString(), "/10.0.0.5:16665;16383");
  EXPECT_EQ(&DeviceAddressCache::fromLong(all), &every);
  EXPECT_NE(&SocketAddressCache::fromLong(base), &SocketAddressCache::fromLong(all));
  EXPECT_EQ(SocketAddressCache::fromLong(base), SocketAddressCache::fromLong(all));
  // Bits 62-63 take no part in the value.
  EXPECT_EQ(DeviceAddressCache::fromLong(all | 0xC000000000000000ULL), every);
}

TEST(AddressCachesTest, MacAddressesWithUpperBitsAreInvalidAndReportedEveryTime) {
  const std::int64_t upper = std::int64_t{1} << 48 | 0x0123;
  for (int i = 0; i < 2; ++i) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(&MacAddressCache::fromLong(true, upper), &MacAddressCache::INVALID_MAC);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Received invalid mac address. Expected upper 2 bytes to be zero.\n");
  }
  testing::internal::CaptureStderr();
  EXPECT_EQ(&MacAddressCache::fromLong(false, upper), &MacAddressCache::INVALID_MAC);
  EXPECT_EQ(&MacAddressCache::fromLong(true, -1), &MacAddressCache::INVALID_MAC);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(MacAddressCache::INVALID_MAC.toString(), "FF:FF:FF:FF:FF:FF");
  const MacAddress& mac = MacAddressCache::fromLong(true, 0x0123456789AB);
  EXPECT_EQ(mac.toString(), "01:23:45:67:89:AB");
  EXPECT_EQ(&MacAddressCache::fromLong(true, 0x0123456789AB), &mac);
  // A module that reports the broadcast value sends a real field: equal, not the constant.
  EXPECT_NE(&MacAddressCache::fromLong(true, 0xFFFFFFFFFFFF), &MacAddressCache::INVALID_MAC);
}

TEST(AddressCachesTest, APresentZeroIdentifierIsNotNoId) {
  EXPECT_EQ(&UniqueIdCache::fromLong(false, 42), &UniqueIdCache::NO_ID);
  const UniqueIdentifier& zero = UniqueIdCache::fromLong(true, 0);
  EXPECT_EQ(zero, UniqueIdCache::NO_ID);
  EXPECT_NE(&zero, &UniqueIdCache::NO_ID);
  EXPECT_EQ(zero.toString(), "0");
  EXPECT_EQ(UniqueIdCache::fromLong(true, static_cast<std::int64_t>(0x8000000000000001ULL)).toString(),
            "8000000000000001");
}

TEST(AddressCachesTest, DerivedIdentifierIsThePackedSource) {
  const DeviceAddress source(SocketAddress(IpAddress::v4(0x0A000005), 16665), 3);
  const UniqueIdentifier& id = UniqueIdCache::deriveFromSource(source);
  const std::uint64_t expected = std::uint64_t{3} << 48 | std::uint64_t{16665} << 32 | 0x0A000005U;
  EXPECT_EQ(static_cast<std::uint64_t>(id.toLong()), expected);
  EXPECT_EQ(id.toString(), "341190a000005");
  EXPECT_EQ(&UniqueIdCache::deriveFromSource(std::optional<DeviceAddress>(source)), &id);
}

TEST(AddressCachesTest, ThreadsHoldEqualButSeparateInstances) {
  const UniqueIdentifier* here = &UniqueIdCache::fromLong(true, 77);
  const UniqueIdentifier* there = onOtherThread([] { return &UniqueIdCache::fromLong(true, 77); });
  EXPECT_NE(here, there);
  EXPECT_EQ(onOtherThread([] { return UniqueIdCache::fromLong(true, 77); }), *here);
}

TEST(PrimitiveKeyTableTest, ReferencesSurviveGrowth) {
  PrimitiveKeyTable<std::uint64_t, std::uint64_t> table;
  std::vector<const std::uint64_t*> stored;
  for (std::uint64_t key = 0; key < 5000; ++key) stored.push_back(&table.getOrCreate(key * 65536, [key] { return key; }));
  ASSERT_EQ(table.size(), 5000U);
  int made = 0;
  for (std::uint64_t key = 0; key < 5000; ++key) {
    const std::uint64_t& value = table.getOrCreate(key * 65536, [&] {
      ++made;
      return std::uint64_t{0};
    });
    EXPECT_EQ(&value, stored[key]);
    EXPECT_EQ(value, key);
  }
  EXPECT_EQ(made, 0);
}

}  // namespace
}  // namespace vaxo::core::cache
