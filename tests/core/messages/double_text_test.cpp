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
    if (!std::isfinite(value)) continue;
    const std::string text = doubleToString(value);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(std::strtod(text.c_str(), nullptr)), std::bit_cast<std::uint64_t>(value))
        << text;
  }
}

}  // namespace
}  // namespace vaxo::core::messages
