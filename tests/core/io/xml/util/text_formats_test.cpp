// The number texts of the XML formats, as tables of their documented
// examples, with std::to_chars / std::from_chars as the independent peer
// for broad sweeps.

#include "core/io/xml/util/text_formats.hpp"

#include "util/errors.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace vaxo::core::io::xml::util {
namespace {

// Pins down how TextFormats turns doubles into text, text back into doubles, and a list into its
// items. The literal tables fix the cases where a choice was made: ties, signed zeros, word
// spellings, suffix letters and error wording. The random sweeps then compare many values with the
// standard conversions, and their fixed seeds repeat the same values on a given library. Parsed
// doubles are mostly compared by bit pattern, because == takes 0.0 and -0.0 as equal and NaN as
// unequal to itself.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(TextFormatsTest, FormatsWithAtMostSixFractionDigits) {
  struct Case {
    double value;
    const char* text;
  };
  // Ties need care. 0.0078125 and 0.0234375 are exact in binary and go to the even digit, giving
  // 0.007812 and 0.023438. The doubles nearest 5e-7 and 2.5e-6 lie just under and just over the
  // half, so they give 0 and 0.000003. A negative value that rounds to nothing keeps its sign:
  // -1e-7 is "-0".
  const Case cases[] = {
      {0.1, "0.1"},          {1.0, "1"},           {2.5, "2.5"},           {-2.75, "-2.75"},
      {0.1 + 0.2, "0.3"},    {1.0 / 3, "0.333333"}, {2.0 / 3, "0.666667"}, {3.14159265358979, "3.141593"},
      {0.000001, "0.000001"}, {1.5e-6, "0.000002"}, {1e-7, "0"},           {123456789.0, "123456789"},
      {1234567.891, "1234567.891"}, {0.0, "0"},    {-0.0, "-0"},           {kNaN, "nan"},
      {kInf, "inf"},         {-kInf, "-inf"},      {-1e-7, "-0"},          {0.0000004, "0"},
      {1e20, "100000000000000000000"}, {1e23, "100000000000000000000000"}, {0.0078125, "0.007812"},
      {0.0234375, "0.023438"}, {5e-7, "0"},        {2.5e-6, "0.000003"},   {0.9999995, "1"},
      {999999.9999996, "1000000"}, {-0.0000005, "-0"}, {5e-324, "0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TextFormats::formatDouble(c.value), c.text) << c.value;
  }
  // Large values are the shortest digits padded with zeros, not the exact integer: 17 digits and
  // 292 zeros make the 309 digits of the largest double. In the table 1e23 follows the same rule,
  // though the double itself is 99999999999999991611392.
  EXPECT_EQ(TextFormats::formatDouble(1.7976931348623157e308), "17976931348623157" + std::string(292, '0'));
}

TEST(TextFormatsTest, FormattingIgnoresTheProcessLocale) {
  // setlocale returns null when the system lacks this locale. The numeric locale is then
  // unchanged, and the check below runs under the one already in force.
  const char* previous = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
  EXPECT_EQ(TextFormats::formatDouble(1234567.5), "1234567.5");
  // The locale belongs to the whole process, so it is put back for later tests. The check above is
  // an EXPECT, not an ASSERT, so that a mismatch still reaches this line.
  if (previous != nullptr) std::setlocale(LC_NUMERIC, "C");
}

// Away from ties, six-digit rounding of the shortest digits is rounding of
// the value itself: to_chars with a fixed precision of six is the peer.
TEST(TextFormatsTest, AgreesWithFixedPrecisionAwayFromTies) {
  std::mt19937_64 random(17);
  // Magnitudes run from 1e-9 to about 3.2e8, so some values vanish at six digits and others have
  // nine digits before the point.
  std::uniform_real_distribution<double> exponent(-9, 8.5);
  for (int i = 0; i < 20000; ++i) {
    const double value = std::pow(10.0, exponent(random)) * (i % 2 == 0 ? 1 : -1);
    char fixed[400];
    const auto end = std::to_chars(fixed, fixed + sizeof fixed, value, std::chars_format::fixed, 7);
    std::string seven(fixed, end.ptr);
    // Seven digits are printed only to look at the last one. This also drops values that merely
    // round to a 5 there, such as 0.12345649, which costs a few samples but lets no tie through.
    if (seven.back() == '5') continue;  // a possible tie of the shortest digits
    const auto six = std::to_chars(fixed, fixed + sizeof fixed, value, std::chars_format::fixed, 6);
    std::string expected(fixed, six.ptr);
    while (expected.back() == '0') expected.pop_back();
    // The zero stripping above stops at the point, so zeros of the integer part survive:
    // "100.000000" becomes "100." and then "100".
    if (expected.back() == '.') expected.pop_back();
    EXPECT_EQ(TextFormats::formatDouble(value), expected) << seven;
  }
}

TEST(TextFormatsTest, ParsesWordsAndTheDecimalGrammar) {
  struct Case {
    const char* text;
    double value;
  };
  // Bare words match in any letter case, while padded or plus-signed ones appear here only as
  // "NaN" and "Infinity"; the refusals below include " nan" and "+inf". Hex texts scale by a power
  // of two: 0x1.8P1d is 1.5 times 2, with d as a type suffix. Out-of-range exponents are no error:
  // 1e400 gives infinity and 1e-400 gives zero.
  const Case cases[] = {
      {"nan", kNaN},     {"NAN", kNaN},       {"NaN", kNaN},        {"inf", kInf},         {"INFINITY", kInf},
      {"Infinity", kInf}, {"-INF", -kInf},     {"-infinity", -kInf}, {" 2.5 ", 2.5},        {"1e3", 1000.0},
      {"1.5f", 1.5},     {"0x1p4", 16.0},     {"+Infinity", kInf},  {" NaN ", kNaN},
      {"-NaN", kNaN},    {"1.", 1.0},         {".5", 0.5},          {"-0", -0.0},          {"1e400", kInf},
      {"-1e400", -kInf}, {"1e-400", 0.0},     {"0x1.8P1d", 3.0},    {"\t7D\n", 7.0},       {"0.1", 0.1},
      {"00012", 12.0},   {"1E+2", 100.0},     {"123456789012345678901234567890", 1.2345678901234568e29},
  };
  for (const Case& c : cases) {
    const double value = TextFormats::parseDouble(c.text);
    if (std::isnan(c.value)) {
      EXPECT_TRUE(std::isnan(value)) << c.text;
    } else {
      // Comparing bits makes "-0" fail if it comes back as plain zero.
      EXPECT_EQ(std::bit_cast<std::uint64_t>(value), std::bit_cast<std::uint64_t>(c.value)) << c.text;
    }
  }
}

TEST(TextFormatsTest, RefusesWithTheFormatsMessages) {
  struct Case {
    std::string text;
    std::string message;
  };
  // Blank input has its own message, and other bad text is quoted with its spaces kept. A hex text
  // needs its p exponent, and only one suffix letter is allowed. Long input is cut in the middle:
  // of 1201 characters the first 497 and last 498 remain around " ... ", 1000 in all.
  const std::vector<Case> cases = {
      {"", "empty String"},
      {"   ", "empty String"},
      {"1.2.3", "multiple points"},
      {"1,5", "For input string: \"1,5\""},
      {"+inf", "For input string: \"+inf\""},
      {" nan", "For input string: \" nan\""},
      {"1e", "For input string: \"1e\""},
      {"0x1", "For input string: \"0x1\""},
      {".", "For input string: \".\""},
      {"1 2", "For input string: \"1 2\""},
      {"1ff", "For input string: \"1ff\""},
      {"abc", "For input string: \"abc\""},
      {std::string(1200, '7') + "x",
       "For input string: \"" + std::string(497, '7') + " ... " + std::string(497, '7') + "x\""},
  };
  for (const Case& c : cases) {
    try {
      TextFormats::parseDouble(c.text);
      // Reached only when nothing was thrown. ADD_FAILURE records it and lets the remaining cases
      // run.
      ADD_FAILURE() << c.text << " parsed";
    } catch (const vaxo::util::NumberFormatError& error) {
      EXPECT_EQ(error.what(), c.message);
    }
  }
}

TEST(TextFormatsTest, FormattedNonFiniteValuesParseBack) {
  EXPECT_TRUE(std::isnan(TextFormats::parseDouble(TextFormats::formatDouble(kNaN))));
  EXPECT_EQ(TextFormats::parseDouble(TextFormats::formatDouble(kInf)), kInf);
  EXPECT_EQ(TextFormats::parseDouble(TextFormats::formatDouble(-kInf)), -kInf);
}

TEST(TextFormatsTest, ShortestTextsParseToTheSameDouble) {
  std::mt19937_64 random(5);
  for (int i = 0; i < 20000; ++i) {
    // Random bits reach every exponent, subnormals included, which a uniform range of values would
    // hardly touch.
    const double value = std::bit_cast<double>(random());
    if (!std::isfinite(value)) continue;
    char text[64];
    const auto end = std::to_chars(text, text + sizeof text, value);
    // The shortest text is defined as one that reads back to the same double, so a single
    // differing bit is an error of the parser.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(TextFormats::parseDouble(std::string_view(text, end.ptr))),
              std::bit_cast<std::uint64_t>(value));
  }
}

// Plain decimals, the texts of most files, against from_chars on the same
// text: up to 22 digits, the point anywhere, around 2^53 and past it.
TEST(TextFormatsTest, PlainDecimalsParseAsFromCharsDoes) {
  const auto expectSame = [](const std::string& text) {
    // from_chars accepts a minus but no plus, so either sign is taken off here and the minus is
    // applied to the result.
    const std::string_view digits = text[0] == '-' || text[0] == '+' ? std::string_view(text).substr(1) : text;
    double expected = 0.0;
    const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), expected);
    // Makes sure the peer consumed the whole text, as a partial read would give a wrong expected
    // value. Inside the lambda, ASSERT leaves only this one text, not the test.
    ASSERT_EQ(result.ptr, digits.data() + digits.size()) << text;
    if (text[0] == '-') expected = -expected;
    EXPECT_EQ(std::bit_cast<std::uint64_t>(TextFormats::parseDouble(text)), std::bit_cast<std::uint64_t>(expected))
        << text;
  };
  // 9007199254740993 is 2^53 + 1, which no double holds; it lies halfway and goes to the even
  // neighbour, 9007199254740992. The long runs of zeros put many digits after the point without
  // adding to the value.
  for (const char* text : {"0", "-0", "-0.0", "+1", "1.", ".5", "-.5", "9007199254740992", "9007199254740993",
                           "0.9007199254740993", "900719925474099.25", "1234567890123456789",
                           "0.0000000000000000000001", "0.00000000000000000000001", "123456.0000000000000000001"}) {
    expectSame(text);
  }
  std::mt19937_64 random(11);
  std::uniform_int_distribution<int> length(1, 22);
  for (int i = 0; i < 20000; ++i) {
    const int n = length(random);
    std::string text = random() % 2 == 0 ? "-" : "";
    // The point may fall before any digit or, when it equals n, nowhere, since the loop ends
    // first: n = 1 gives "5" or ".5". A trailing point such as "1." comes only from the list
    // above.
    const int point = static_cast<int>(random() % static_cast<std::uint64_t>(n + 1));
    for (int d = 0; d < n; ++d) {
      if (d == point) text += '.';
      text += static_cast<char>('0' + random() % 10);
    }
    expectSame(text);
  }
}

TEST(TextFormatsTest, SplitsAtTheSixAsciiWhitespaceCharactersOnly) {
  using Items = std::vector<std::string>;
  struct Case {
    const char* text;
    Items items;
  };
  // Control bytes do not separate, but they are stripped from an item's ends, and an item made
  // only of them disappears. The no-break space, C2 A0, is ordinary content. Its literals are
  // split in two because a hex escape would otherwise swallow the digit 2.
  const Case cases[] = {
      {"1 2  3", {"1", "2", "3"}},
      {"\t1\r\n2\n", {"1", "2"}},
      {"", {}},
      {"    ", {}},
      {"1,2", {"1,2"}},
      {"1\xC2\xA0" "2", {"1\xC2\xA0" "2"}},
      {"\v1\f\x01", {"1"}},
      {"\x01 \x02", {}},
      {" 1\x01\x01 2", {"1", "2"}},
  };
  for (const Case& c : cases) EXPECT_EQ(TextFormats::splitWhitespaceSeparatedValues(c.text), c.items) << c.text;
}

}  // namespace
}  // namespace vaxo::core::io::xml::util
