#pragma once
// Narrowing of 64-bit byte counts to the signed 32-bit counts of the MAT
// format. Every size is computed in 64 bits and narrowed here once, so an
// overflow is a clear error rather than a wrapped count.

#include <cstdint>
#include <limits>

#include "util/errors.hpp"

namespace vaxo::matlab::mat::util {

class Casts {
 public:
  static std::int32_t sint32(std::int64_t value) {
    if (value > std::numeric_limits<std::int32_t>::max()) {
      throw vaxo::util::IllegalArgumentError("Value is above signed int32 range");
    }
    if (value < std::numeric_limits<std::int32_t>::min()) {
      throw vaxo::util::IllegalArgumentError("Value is below signed int32 range");
    }
    return static_cast<std::int32_t>(value);
  }
};

}  // namespace vaxo::matlab::mat::util
