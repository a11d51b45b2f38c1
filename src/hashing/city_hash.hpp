#pragma once
// CityHash64 of CityHash 1.1: the unseeded 64-bit hash of a byte string.
//
// Words are read little-endian at any alignment, whatever the host's byte
// order, so a value never depends on the machine that computed it. The
// length picks the path of the published function: 0 to 16 bytes (separate
// branches for 8+, 4 to 7, 1 to 3 and no bytes), 17 to 32, 33 to 64, and the
// loop over 64-byte blocks beyond. No state, no allocation: any thread may
// hash at any time.
//
//   cityHash64({}) == 0x9AE16A3B2F90404F

#include <cstddef>
#include <cstdint>
#include <span>

namespace vaxo::hashing {

std::uint64_t cityHash64(std::span<const std::byte> bytes) noexcept;

}  // namespace vaxo::hashing
