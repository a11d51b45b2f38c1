#pragma once
// Conversions from double to the narrower wire types that are defined for
// every input. A plain static_cast is undefined for NaN, infinities and values
// outside the target range; these give a fixed, documented result instead, so
// values from files, formulas or other modules can never crash a writer.

#include <cstdint>
#include <optional>

namespace vaxo::protocol {

// Truncates toward zero; a value beyond the int64 range saturates to the
// nearest limit (so -inf gives INT64_MIN, +inf INT64_MAX) and NaN gives 0.
std::int64_t truncateToInt64(double value) noexcept;

// Rounds to the nearest float as IEEE 754 does: NaN stays NaN, a magnitude
// beyond the float range becomes an infinity of the same sign.
float roundToFloat(double value) noexcept;

// The value as an int64 when it is a finite whole number inside the int64
// range (-0.0 gives 0); nothing otherwise.
std::optional<std::int64_t> toExactInt64(double value) noexcept;

}  // namespace vaxo::protocol
