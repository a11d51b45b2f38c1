/*
 * Runs tables of input and expected text through the escaping of control characters, in one form
 * that escapes line feeds and one that keeps them. The matching predicate must say yes exactly
 * when the escaped text differs from the input.
 */
#include "util/shown.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace vaxo::util {
namespace {

using namespace std::string_view_literals;

struct Case {
  std::string_view text;
  std::string_view expected;
};

// The sv suffix keeps what follows the NUL, where a plain literal would end. "2J" stands in a
// literal of its own because a hex escape also swallows the hex digits after it.
constexpr Case kCases[] = {
    {"", ""},
    {"plain name.png", "plain name.png"},
    {"tab\tkept", "tab\tkept"},
    {"x\x1b]0;pwned\x07\x1b[31mRED.png", "x\\e]0;pwned\\a\\e[31mRED.png"},
    {"line\r\nforged", "line\\r\\nforged"},
    {"\b\v\f", "\\b\\v\\f"},
    {"nul\0one"sv, "nul\\x00one"},
    {"\x01\x1f", "\\x01\\x1f"},
    {"del\x7f", "del\\x7f"},
    {"csi\xc2\x9b" "2J", "csi\\u009b2J"},
    {"c1 bounds \xc2\x80\xc2\x9f", "c1 bounds \\u0080\\u009f"},
    // Not C1: a printable Latin-1 letter, a lone CSI byte, a cut sequence.
    {"caf\xc3\xa9 \xc2\xa0", "caf\xc3\xa9 \xc2\xa0"},
    {"lone \x9b byte", "lone \x9b byte"},
    {"cut \xc2", "cut \xc2"},
    {"back\\slash \\e", "back\\slash \\e"},
};

TEST(ShownTest, EscapesControlCharactersAndKeepsEveryOtherByte) {
  for (const Case& c : kCases) {
    EXPECT_EQ(shown(c.text), c.expected) << c.text;
    EXPECT_EQ(needsShowing(c.text), c.text != c.expected) << c.text;
    // Escaping twice changes nothing more, which holds because a backslash is itself left alone.
    EXPECT_EQ(shown(shown(c.text)), shown(c.text)) << c.text;
  }
}

TEST(ShownTest, EveryByteOutsideTheRuleStays) {
  for (int b = 0; b < 256; ++b) {
    const std::string text(1, static_cast<char>(b));
    // Bytes from 0x80 up stay when alone: a C1 control counts only as the pair C2 80 to C2 9F.
    const bool control = (b < 0x20 && b != '\t') || b == 0x7f;
    EXPECT_EQ(needsShowing(text), control) << b;
    if (!control) {
      EXPECT_EQ(shown(text), text) << b;
    }
  }
}

TEST(ShownTest, LinesKeepTheirLineFeedsAndShowEverythingElse) {
  constexpr Case kLines[] = {
      {"", ""},
      {"one\n", "one\n"},
      {"two\nlines\n", "two\nlines\n"},
      {"\n\n", "\n\n"},
      {"no end", "no end"},
      {"a\x1b[2J\nb\r\n", "a\\e[2J\nb\\r\n"},
      {"csi\xc2\x9b\ndel\x7f", "csi\\u009b\ndel\\x7f"},
  };
  for (const Case& c : kLines) {
    EXPECT_EQ(linesShown(c.text), c.expected) << c.text;
    EXPECT_EQ(linesNeedShowing(c.text), c.text != c.expected) << c.text;
  }
}

TEST(ShownTest, AppendsToWhatIsThere) {
  std::string out = "name: ";
  appendShown(out, "a\nb");
  EXPECT_EQ(out, "name: a\\nb");
}

}  // namespace
}  // namespace vaxo::util
