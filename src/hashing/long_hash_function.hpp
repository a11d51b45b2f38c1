#pragma once
// A 64-bit hash function over byte strings, and the one instance the system
// uses: unseeded CityHash64 of CityHash 1.1 (city_hash.hpp). The instance is
// a constant with no state, shared by every thread.
//
//   LongHashFunction::city_1_1().hashBytes(bytes)  // signed 64 bits of the hash

#include <cstddef>
#include <cstdint>
#include <span>

namespace vaxo::hashing {

class LongHashFunction {
 public:
  virtual ~LongHashFunction() = default;

  // The hash of all of bytes, its 64 bits as a signed value.
  virtual std::int64_t hashBytes(std::span<const std::byte> bytes) const noexcept = 0;

  // The hash of array[offset, offset + length); nothing is hashed and
  // vaxo::util::IndexOutOfBoundsError is thrown when that range is not
  // inside the array (a negative offset or length included).
  std::int64_t hashBytes(std::span<const std::byte> array, std::int64_t offset, std::int64_t length) const;

  // Unseeded CityHash64 1.1.
  static const LongHashFunction& city_1_1() noexcept;
};

}  // namespace vaxo::hashing
