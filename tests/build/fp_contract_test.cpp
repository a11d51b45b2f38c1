// The numbers the tool prints and stores (the power function, shortest
// floats, CSV and JSON number text, positions) are pinned bit for bit on
// every target. On 64-bit Arm GCC fuses a * b + c into one instruction with
// a single rounding unless contraction is off, and the results change in the
// last bit. This file is compiled with the project's flags like every other:
// if they stop turning contraction off, it sees the fused rounding.

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

namespace vaxo::testing {
namespace {

// Opaque to the optimiser, so the product and the sum happen at run time.
double opaque(double value) {
  volatile double held = value;
  return held;
}

TEST(FloatContractionTest, ProductAndSumRoundSeparately) {
  // a * a = 1 + 2^-26 + 2^-54 exactly; rounded alone it loses the 2^-54 and
  // the sum below is exactly 2^-26. Fused, the 2^-54 survives.
  const double a = opaque(1.0 + 0x1p-27);
  const double c = opaque(-1.0);
  const double result = a * a + c;
  EXPECT_EQ(std::bit_cast<std::uint64_t>(result), std::bit_cast<std::uint64_t>(0x1p-26))
      << "a * b + c was fused: the build lost -ffp-contract=off";
}

TEST(FloatContractionTest, SinglePrecisionToo) {
  const float a = static_cast<float>(opaque(1.0 + 0x1p-12));
  const float c = static_cast<float>(opaque(-1.0));
  const float result = a * a + c;
  EXPECT_EQ(std::bit_cast<std::uint32_t>(result), std::bit_cast<std::uint32_t>(0x1p-11f));
}

}  // namespace
}  // namespace vaxo::testing
