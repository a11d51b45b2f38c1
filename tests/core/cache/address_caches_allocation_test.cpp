// Counts every operator new of the process around the conversions of the
// receive paths: none may allocate, the first call for a value included.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "core/cache/address_caches.hpp"
#include "allocation_counter.hpp"

namespace vaxo::core::cache {
namespace {

using ipc::network::DeviceAddress;
using util::IpAddress;
using util::SocketAddress;

TEST(AddressCachesAllocationTest, NoConversionAllocates) {
  const SocketAddress sender(IpAddress::v4(0x7F000001), 16665);
  const DeviceAddress source(sender, 3);
  // Keeps the results alive so that nothing is optimised away.
  std::uint64_t sum = 0;
  ::vaxo::testing::resetCountedAllocations();
  ::vaxo::testing::startCountingAllocations();
  for (std::uint64_t i = 0; i < 1000; ++i) {
    const std::uint64_t packed = i * 0x9E3779B97F4A7C15ULL;
    sum += InetAddressCache::fromCoercedInt(static_cast<std::int32_t>(packed)).toV4();
    sum += static_cast<std::uint64_t>(InetAddressCache::coerceToInt(InetAddressCache::fromCoercedInt(0)));
    sum += SocketAddressCache::fromLong(packed).port();
    sum += SocketAddressCache::getCached(sender).port();
    sum += DeviceAddressCache::fromLong(packed).toLong();
    sum += static_cast<std::uint64_t>(MacAddressCache::fromLong(true, static_cast<std::int64_t>(packed >> 16)).toLong());
    sum += static_cast<std::uint64_t>(MacAddressCache::fromLong(false, 0).toLong());
    sum += static_cast<std::uint64_t>(UniqueIdCache::fromLong(true, static_cast<std::int64_t>(packed))->toLong());
    sum += UniqueIdCache::fromLong(false, 0).has_value() ? 1U : 0U;
    sum += static_cast<std::uint64_t>(UniqueIdCache::deriveFromSource(source).toLong());
  }
  // The warning of an unusable MAC value goes out without allocating too.
  ::vaxo::testing::stopCountingAllocations();
  const std::uint64_t before = ::vaxo::testing::countedAllocations();
  ::testing::internal::CaptureStderr();
  ::vaxo::testing::startCountingAllocations();
  sum += static_cast<std::uint64_t>(MacAddressCache::fromLong(true, -1).toLong());
  ::vaxo::testing::stopCountingAllocations();
  const std::uint64_t warned = ::vaxo::testing::countedAllocations() - before;
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(before, 0U);
  EXPECT_EQ(warned, 0U);
  EXPECT_EQ(err, "Received invalid mac address. Expected upper 2 bytes to be zero.\n");
  EXPECT_NE(sum, 0U);
}

}  // namespace
}  // namespace vaxo::core::cache
