#include "core/io/xml/motordriver/value_conversions.hpp"

#include <cmath>
#include <limits>

namespace vaxo::core::io::xml::motordriver {

float toFloat(double value) noexcept {
  // Halfway between the largest float and 2^128: from here on (ties to even,
  // and the largest float is odd) the nearest float is the infinity.
  constexpr double kOverflow = 0x1.ffffffp127;
  if (std::fabs(value) >= kOverflow) {
    return value > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
  }
  return static_cast<float>(value);
}

std::int32_t truncateToInt32(double value) noexcept {
  if (std::isnan(value)) return 0;
  if (value >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  if (value <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(value);
}

std::uint32_t twosComplementBits(std::int32_t value) noexcept { return static_cast<std::uint32_t>(value); }

}  // namespace vaxo::core::io::xml::motordriver
