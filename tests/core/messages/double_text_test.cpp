/*
 * Checks the decimal text of doubles and floats in two ways: tables fix the exact form, and random
 * bit patterns must survive the trip to text and back. The tables cover the switch between plain
 * and exponent notation, signed zero, the extremes and the non-finite values.
 */
#include "core/messages/double_text.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>

namespace vaxo::core::messages {
namespace {

TEST(DoubleTextTest, StandardForms) {
  // Plain notation runs from 0.001 to just below 1.0e7: 9999999.0 stays plain, 1.0e7 turns into
  // 1.0E7. A digit always follows the point, hence 4.9E-324 although 5E-324 would read back too.
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {1.0, "1.0"},
      {0.001, "0.001"},
      {1234567.5, "1234567.5"},
      {9999999.0, "9999999.0"},
      {1.0e7, "1.0E7"},
      {1.25e7, "1.25E7"},
      {1.0e-4, "1.0E-4"},
      {-3.5e-9, "-3.5E-9"},
      {100.0, "100.0"},
      {0.5, "0.5"},
      {2.5, "2.5"},
      {-1.0, "-1.0"},
      {static_cast<double>(0.1f), "0.10000000149011612"},
      {13.066370614359172, "13.066370614359172"},
      {6 * 6.283185307179586 + 2.3008880615234375, "39.999999904600955"},
      {std::numeric_limits<double>::max(), "1.7976931348623157E308"},
      {std::numeric_limits<double>::denorm_min(), "4.9E-324"},
      {1.0e21, "1.0E21"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN"},
      {std::numeric_limits<double>::infinity(), "Infinity"},
      {-std::numeric_limits<double>::infinity(), "-Infinity"},
  };
  for (const auto& c : cases) EXPECT_EQ(doubleToString(c.value), c.text);
}

// Whatever the form, the text reads back as the same double.
TEST(DoubleTextTest, ReadsBackExactly) {
  std::mt19937_64 random(17);
  for (int i = 0; i < 20000; ++i) {
    const double value = std::bit_cast<double>(random());
    // Random bits with an all-ones exponent are NaN or infinity, about 1 in 2048.
    if (!std::isfinite(value)) continue;
    const std::string text = doubleToString(value);
    // Comparing bits also tells -0.0 from 0.0, which == would not.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(std::strtod(text.c_str(), nullptr)), std::bit_cast<std::uint64_t>(value))
        << text;
  }
}

}  // namespace
}  // namespace vaxo::core::messages

namespace vaxo::core::messages {
namespace {

// Widening first would give 0.1f the text 0.10000000149011612; as a float, 0.1 is enough.
TEST(DoubleTextTest, FloatsTakeTheShortestDigitsOfTheirOwnWidth) {
  const struct {
    float value;
    const char* text;
  } cases[] = {
      {0.1f, "0.1"},       {0.0001f, "1.0E-4"},    {12.5f, "12.5"},           {1.0e7f, "1.0E7"},
      {0.30888158f, "0.30888158"}, {-5.9747615f, "-5.9747615"}, {-0.0f, "-0.0"},
      {std::numeric_limits<float>::quiet_NaN(), "NaN"}, {-std::numeric_limits<float>::infinity(), "-Infinity"},
      {std::numeric_limits<float>::max(), "3.4028235E38"}, {std::numeric_limits<float>::denorm_min(), "1.4E-45"},
  };
  for (const auto& c : cases) EXPECT_EQ(floatToString(c.value), c.text) << c.text;
  // Every text reads back as its float.
  std::mt19937 random(7);
  for (int i = 0; i < 100000; ++i) {
    // The mask clears the sign and the lowest exponent bit, so the exponent is never all ones:
    // 0xFFFFFFFF becomes 0x7F7FFFFF, the largest finite float. Without NaN, == is enough below.
    const float value = std::bit_cast<float>(static_cast<std::uint32_t>(random()) & 0x7F7FFFFFu);
    EXPECT_EQ(std::strtof(floatToString(value).c_str(), nullptr), value);
  }
}

}  // namespace
}  // namespace vaxo::core::messages
