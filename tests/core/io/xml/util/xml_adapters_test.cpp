// The shared adapters, as tables of their documented cases.

#include "core/io/xml/util/xml_adapters.hpp"

#include "core/io/xml/util/text_formats.hpp"
#include "util/errors.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace vaxo::core::io::xml::util {
namespace {

// INTEGER neither trims nor rounds: a blank on either side, a fraction, a hex prefix or an
// exponent is refused with an exception, not turned into a value or an empty optional.
TEST(XmlAdaptersTest, IntegerTakesOnlyADecimal32BitNumber) {
  struct Case {
    const char* text;
    std::optional<std::int32_t> value;  // none: refused
  };
  // The edges of the range are here on purpose: 2147483647 is read and 2147483648, one more, is
  // refused. A leading zero does not mean octal, so "007" is 7. One sign may stand in front, but
  // it needs a digit after it.
  const Case cases[] = {
      {"+7", 7},   {"-0", 0},     {"-2147483648", std::numeric_limits<std::int32_t>::min()},
      {"2147483647", 2147483647}, {"007", 7},    {" 7", std::nullopt}, {"7 ", std::nullopt},
      {"7.0", std::nullopt},      {"0x10", std::nullopt}, {"1e3", std::nullopt}, {"2147483648", std::nullopt},
      {"", std::nullopt},         {"+", std::nullopt},    {"+-1", std::nullopt}, {"1_000", std::nullopt},
  };
  for (const Case& c : cases) {
    if (c.value) {
      EXPECT_EQ(XmlAdapters::INTEGER.unmarshal(c.text), c.value) << c.text;
    } else {
      try {
        // The next line is reached only if no exception came. ADD_FAILURE is not fatal, so the
        // rest of the table still runs.
        XmlAdapters::INTEGER.unmarshal(c.text);
        ADD_FAILURE() << c.text;
      } catch (const vaxo::util::NumberFormatError& error) {
        // The message quotes the refused text unchanged, blanks included. The std::string on the
        // right makes this a comparison of contents, not of pointers.
        EXPECT_EQ(error.what(), "For input string: \"" + std::string(c.text) + "\"");
      }
    }
  }
  EXPECT_EQ(XmlAdapters::INTEGER.marshal(7), "7");
  // The minimum has no positive counterpart in 32 bits, so writing it by negating first would
  // overflow.
  EXPECT_EQ(XmlAdapters::INTEGER.marshal(std::numeric_limits<std::int32_t>::min()), "-2147483648");
  EXPECT_EQ(XmlAdapters::INTEGER.marshal(0), "0");
}

TEST(XmlAdaptersTest, BooleanIsTrueOnlyForTheWordTrue) {
  // Case is ignored but blanks are not: "TRUE" is true and "true " is false. A text that is not
  // the word gives false instead of an error, so a typo such as "tru" goes unreported.
  const std::pair<const char*, bool> cases[] = {{"true", true},  {"TRUE", true},   {"True", true},
                                                {"1", false},    {"yes", false},   {"true ", false},
                                                {"", false},     {"false", false}, {"tru", false}};
  for (const auto& [text, value] : cases) EXPECT_EQ(XmlAdapters::BOOLEAN.unmarshal(text), value) << text;
  EXPECT_EQ(XmlAdapters::BOOLEAN.marshal(true), "true");
  EXPECT_EQ(XmlAdapters::BOOLEAN.marshal(false), "false");
}

TEST(XmlAdaptersTest, StringKeepsItsBlanks) {
  // No trimming happens in either direction, unlike in the vector adapters, where whitespace only
  // separates items.
  EXPECT_EQ(XmlAdapters::STRING.unmarshal("  a b  "), "  a b  ");
  EXPECT_EQ(XmlAdapters::STRING.marshal("  a b  "), "  a b  ");
}

TEST(XmlAdaptersTest, NumberVectorsSplitAtWhitespaceAndJoinWithSingleSpaces) {
  using V = std::vector<double>;
  // Blank text is an empty vector, not a missing one: an optional equals V{} only if it holds a
  // value.
  EXPECT_EQ(XmlAdapters::NUMBER_VECTOR.unmarshal(""), V{});
  EXPECT_EQ(XmlAdapters::NUMBER_VECTOR.unmarshal("   "), V{});
  // The parentheses around V{1, 2, 3} keep the macro from taking its commas for argument
  // separators.
  EXPECT_EQ(XmlAdapters::NUMBER_VECTOR.unmarshal("1  \t2\n3"), (V{1, 2, 3}));
  // These words are read in any of the three casings shown. NaN is unequal even to itself, so the
  // items are checked one by one instead of comparing vectors.
  const V special = *XmlAdapters::NUMBER_VECTOR.unmarshal("nan Inf -INFINITY");
  ASSERT_EQ(special.size(), 3u);
  EXPECT_TRUE(std::isnan(special[0]));
  EXPECT_EQ(special[1], std::numeric_limits<double>::infinity());
  EXPECT_EQ(special[2], -std::numeric_limits<double>::infinity());
  // A comma is neither a separator nor a decimal point, so the whole list is refused, not cut
  // after the 1.
  EXPECT_THROW(XmlAdapters::NUMBER_VECTOR.unmarshal("1,5"), vaxo::util::NumberFormatError);
  EXPECT_EQ(XmlAdapters::NUMBER_VECTOR.marshal(V{0.5, 2}), "0.5 2");
  EXPECT_EQ(XmlAdapters::NUMBER_VECTOR.marshal(V{}), "");
  EXPECT_EQ(XmlAdapters::STRING_VECTOR.marshal({"a", "b"}), "a b");
  EXPECT_EQ(XmlAdapters::STRING_VECTOR.marshal({}), "");
}

// The vector reads plain decimals as it scans; every text must give what
// splitting and parseDouble give, refusals included.
TEST(XmlAdaptersTest, NumberVectorsReadAsSplitAndParseDouble) {
  // The reference result. Each number is rendered as its 64-bit pattern, so 0 and -0 count as
  // different and a NaN can equal itself, which a comparison of doubles would not give.
  const auto bySplit = [](std::string_view text) -> std::string {
    std::string out;
    try {
      for (const std::string& item : TextFormats::splitWhitespaceSeparatedValues(text)) {
        out += std::to_string(std::bit_cast<std::uint64_t>(TextFormats::parseDouble(item))) + " ";
      }
    } catch (const vaxo::util::NumberFormatError& e) {
      // The message replaces the numbers collected so far. The adapter throws before it hands out
      // any value, so keeping them would make the two results differ for "1.2 1x".
      out = e.what();
    }
    return out;
  };
  const auto byAdapter = [](std::string_view text) -> std::string {
    std::string out;
    try {
      const auto values = XmlAdapters::NUMBER_VECTOR.unmarshal(text);
      for (const double v : *values) {
        out += std::to_string(std::bit_cast<std::uint64_t>(v)) + " ";
      }
    } catch (const vaxo::util::NumberFormatError& e) {
      out = e.what();
    }
    return out;
  };
  // 9007199254740993 is 2^53 + 1, which no double holds, so the rounding must agree too;
  // 12345678901234567890 is beyond a signed 64-bit integer.
  for (const char* text : {"1 -2.5 +.5 7.", " \x01 3\x01\x02 4 ", "1.5e3 0x1p4 2d -0", "1 2 nan -Inf 5",
                           "12345678901234567890 9007199254740993", "1.2.3", "4 - 5", "1-2", "6 +", "1e 2",
                           "0.00000000000000000000001 3"}) {
    EXPECT_EQ(byAdapter(text), bySplit(text)) << text;
  }
  // Long lists of short numbers, read eight bytes at a time where the text
  // goes on past them: every length of whole part and fraction, signs, and
  // now and then a text that is no plain decimal.
  std::mt19937 random(23);
  const std::string separators = " \t\n\r\v\f";
  // The literal "\x01" "7" is split because a hex escape takes every hex digit that follows:
  // "\x017" would be one character.
  const char* const odd[] = {".", "-", "+.", "1e5", "2.5.", "..1", "1x", ("\x01" "7"), "8\x01", "nan", "0x1p3", "3d",
                             "1,5", "3/4", "-.", "12-4", "5+"};
  // The seed is fixed, so a failing text comes back on the next run.
  for (int i = 0; i < 300; ++i) {
    std::string text;
    const int items = static_cast<int>(random() % 60);
    for (int k = 0; k < items; ++k) {
      // One draw in eight picks from all six separators; otherwise the index is taken modulo 1 and
      // gives the blank.
      text += separators[random() % (random() % 8 == 0 ? separators.size() : 1)];
      if (random() % 25 == 0) {
        text += odd[random() % std::size(odd)];
        continue;
      }
      // 0 and 3 both mean no sign, so about half the numbers have none.
      const int sign = static_cast<int>(random() % 4);
      if (sign == 1) text += '-';
      if (sign == 2) text += '+';
      const int digits = 1 + static_cast<int>(random() % 10);
      // With 3 digits the draw is 0 to 4 and the point -1 to 3: 0 gives ".123", 1 gives "1.23",
      // and 3 gives "123.", which is added after the loop.
      const int point = static_cast<int>(random() % static_cast<unsigned>(digits + 2)) - 1;  // -1: none
      for (int d = 0; d < digits; ++d) {
        if (d == point) text += '.';
        text += static_cast<char>('0' + random() % 10);
      }
      if (point == digits) text += '.';
    }
    EXPECT_EQ(byAdapter(text), bySplit(text)) << text;
  }
}

enum class Mode { Off, Slow, Fast, Turbo };

std::string labelOf(Mode mode) {
  switch (mode) {
    case Mode::Off: return "off";
    case Mode::Slow: return "slow";
    case Mode::Fast: return "fast";
    case Mode::Turbo: return "fast";  // shares its label: reading gives the later constant
  }
  return "";
}

TEST(XmlAdaptersTest, EnumLabelsAreExactAndTheLaterOfTwoWins) {
  // Fast is written as "fast" and read back as Turbo, so a shared label does not survive a round
  // trip.
  const auto adapter = XmlAdapters::forEnum<Mode>({Mode::Off, Mode::Slow, Mode::Fast, Mode::Turbo}, labelOf);
  EXPECT_EQ(adapter->unmarshal("slow"), Mode::Slow);
  // A single unknown label gives an empty optional; the array adapter below throws instead.
  EXPECT_EQ(adapter->unmarshal("SLOW"), std::nullopt);
  EXPECT_EQ(adapter->unmarshal("fast"), Mode::Turbo);
  EXPECT_EQ(adapter->marshal(Mode::Fast), "fast");

  const auto array = XmlAdapters::forEnumArray<Mode>({Mode::Off, Mode::Slow, Mode::Fast}, labelOf);
  EXPECT_EQ(array->unmarshal(" off  slow "), (std::vector<Mode>{Mode::Off, Mode::Slow}));
  EXPECT_EQ(array->unmarshal(""), std::vector<Mode>{});
  EXPECT_EQ(array->marshal({Mode::Slow, Mode::Off}), "slow off");
  EXPECT_EQ(array->marshal({}), "");
  try {
    // One unknown item refuses the whole list, and the message names that item, although a known
    // one stands before it.
    array->unmarshal("off Slow slow");
    FAIL();
  } catch (const XmlStreamError& error) {
    EXPECT_STREQ(error.what(), "Unknown enum label: Slow");
    EXPECT_FALSE(error.location());
  }
}

// Labels are compared as words where the text goes on far enough past
// them: whatever follows a token, it must be the same label as when it
// stands alone, and a label cut short or run on must stay unknown.
TEST(XmlAdaptersTest, EnumLabelsReadTheSameWhereverTheyStand) {
  // The labels have 1, 9, 16, 17 and 10 characters, on both sides of 8 and 16, and B's label is
  // the start of E's.
  enum class Long { A, B, C, D, E };
  const auto labels = [](Long value) -> std::string {
    switch (value) {
      case Long::A: return "a";
      case Long::B: return "motor_off";
      case Long::C: return "sixteen_letters_";
      case Long::D: return "seventeen_letters";
      case Long::E: return "motor_offx";
    }
    return "";
  };
  const auto array = XmlAdapters::forEnumArray<Long>({Long::A, Long::B, Long::C, Long::D, Long::E}, labels);
  struct Case {
    std::string text;
    // An empty list can stand for a refusal because each text holds at least one token.
    std::vector<Long> values;  // empty: refused
  };
  const Case cases[] = {
      {"a motor_off\tsixteen_letters_\nseventeen_letters motor_offx", {Long::A, Long::B, Long::C, Long::D, Long::E}},
      {"\x01" "a\x02 motor_off\x03", {Long::A, Long::B}},
      {"motor_of", {}},
      {"motor_offxx", {}},
      {"sixteen_letters", {}},
      {"sixteen_letters__", {}},
      {"A", {}},
  };
  // Alone, then with labels after it that leave room to read on.
  const std::vector<Long> more = {Long::C, Long::A, Long::A};
  for (const Case& c : cases) {
    for (const bool followed : {false, true}) {
      const std::string text = followed ? c.text + "\nsixteen_letters_ a a" : c.text;
      std::vector<Long> expected = c.values;
      // This is done for refused cases too, without effect: unmarshal throws before the
      // comparison.
      if (followed) expected.insert(expected.end(), more.begin(), more.end());
      try {
        EXPECT_EQ(*array->unmarshal(text), expected) << text;
        // Reached only if the text was accepted, so it catches a bad label that was let through.
        EXPECT_FALSE(c.values.empty()) << text;
      } catch (const XmlStreamError& error) {
        EXPECT_TRUE(c.values.empty()) << text << ": " << error.what();
      }
    }
  }
}

}  // namespace
}  // namespace vaxo::core::io::xml::util
