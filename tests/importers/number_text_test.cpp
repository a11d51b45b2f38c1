// The number syntax of OBJ and MTL tokens: every accepted form and the
// refusals, with the nearest float or double.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "importers/number_text.hpp"
#include "util/errors.hpp"

namespace vaxo::importers {
namespace {

// Checks the number parsers against tables of tokens. Accepted floats are paired with the value
// they must give and compared bit by bit, while each refused token must throw NumberFormatError.
struct FloatCase {
  const char* token;
  float expected;
};

TEST(NumberTextTest, Floats) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  // Values out of range are no errors: 1e50 becomes infinity and 1e-60 becomes zero. 16777217 is
  // 2^24 + 1, halfway between two floats, and goes to the even one. The last token lies just below
  // the point where rounding would give infinity.
  const FloatCase cases[] = {
      {"1", 1.0f},           {"-0", -0.0f},         {"+2.5", 2.5f},       {".5", 0.5f},
      {"5.", 5.0f},          {"1e3", 1000.0f},      {"1E-2", 0.01f},      {"2.5f", 2.5f},
      {"2.5D", 2.5f},        {" 7 ", 7.0f},         {"Infinity", kInf},   {"-Infinity", -kInf},
      {"0x1.8p1", 3.0f},     {"-0X10p-4", -1.0f},   {"1e50", kInf},       {"-1e50", -kInf},
      {"1e-60", 0.0f},       {"0.1", 0.1f},         {"16777217", 16777216.0f},
      {"3.4028235677973366e38", std::numeric_limits<float>::max()},
  };
  for (const FloatCase& c : cases) {
    SCOPED_TRACE(c.token);
    const float value = parseFloat(c.token);
    // Comparing bits tells -0 from 0, which == would not.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(value), std::bit_cast<std::uint32_t>(c.expected));
  }
  EXPECT_TRUE(std::isnan(parseFloat("NaN")));
  EXPECT_TRUE(std::isnan(parseFloat("-NaN")));
  // Read straight to float, not through double: a double rounding would
  // give 1 + 2^-23 here.
  EXPECT_EQ(parseFloat("1.00000005960464477550"), std::nextafter(1.0f, 2.0f));
  EXPECT_EQ(parseDouble("96.078431"), 96.078431);
  EXPECT_EQ(parseDouble("1e400"), std::numeric_limits<double>::infinity());
}

TEST(NumberTextTest, RefusedFloats) {
  // Case matters: "NaN" and "Infinity" are accepted, "nan" and "inf" are not. A hexadecimal number
  // needs its p exponent, and only one type suffix may follow.
  for (const char* token : {"", " ", "nan", "NAN", "inf", "abc", "1e", "1.2.3", "1 2", "1,5", "0x1.8", "--1", "1ff",
                            "#", "1\t2", "e5", "."}) {
    SCOPED_TRACE(token);
    EXPECT_THROW(parseFloat(token), vaxo::util::NumberFormatError);
  }
}

TEST(NumberTextTest, Ints) {
  EXPECT_EQ(parseInt("0"), 0);
  EXPECT_EQ(parseInt("+5"), 5);
  EXPECT_EQ(parseInt("-3"), -3);
  EXPECT_EQ(parseInt("2147483647"), 2147483647);
  EXPECT_EQ(parseInt("-2147483648"), std::numeric_limits<std::int32_t>::min());
  // Blanks are not trimmed here, so " 1" fails although parseFloat takes " 7 ". One step beyond
  // either 32-bit limit is refused, not wrapped.
  for (const char* token : {"", "+", "-", "2147483648", "-2147483649", "1.0", " 1", "Off", "1a", "99999999999999999999"}) {
    SCOPED_TRACE(token);
    EXPECT_THROW(parseInt(token), vaxo::util::NumberFormatError);
  }
}

}  // namespace
}  // namespace vaxo::importers
