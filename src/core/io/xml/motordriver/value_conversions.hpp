#pragma once
// The conversions from the records' values to the narrower types of the
// motor-driver message fields, in one place and defined for every input
// (a plain cast of an out-of-range double is undefined behaviour in C++):
// - toFloat: the nearest float, ties to even; magnitudes beyond the float
//   range become infinities, NaN stays NaN;
// - truncateToInt32: toward zero; NaN gives 0; values at or beyond the ends
//   of the signed 32-bit range give -2147483648 or 2147483647;
// - twosComplementBits: the bits of a signed 32-bit value as an unsigned
//   field holds them (-1 is 4294967295).

#include <cstdint>

namespace vaxo::core::io::xml::motordriver {

float toFloat(double value) noexcept;
std::int32_t truncateToInt32(double value) noexcept;
std::uint32_t twosComplementBits(std::int32_t value) noexcept;

}  // namespace vaxo::core::io::xml::motordriver
