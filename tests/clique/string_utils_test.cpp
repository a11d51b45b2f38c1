/*
 * Tests the string helpers that strip escape sequences from text and put style codes around it.
 * The styling tests build their expectations with ifColor and colorOn, so they hold in both colour
 * modes.
 */
#include "clique/internal/utils/string_utils.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "color_mode.hpp"

namespace vaxo::clique::internal::utils {
namespace {

using clique::testing::colorOn;
using clique::testing::ifColor;
using spi::AnsiCode;

// Stripping starts at ESC followed by [ and runs through the next m, or to the end of the text if
// there is none: "ab\x1b[cd" leaves "ab". An ESC without the bracket stays.
TEST(StringUtilsTest, StripAnsi) {
  const std::pair<const char*, const char*> cases[] = {
      {"\x1b[31mred\x1b[0m", "red"},
      {"\x1b[1;31mA\x1b[0m", "A"},
      {"abc\x1b", "abc\x1b"},
      {"ab\x1b[cd", "ab"},
      {"x\x1bq", "x\x1bq"},
      {"a\x1b[2Kbcmd", "ad"},  // a sequence that does not end in "m" runs to the next "m"
      {"\x1b[\x1b[31mz", "z"},
      {"\u65E5\x1b[0m\u672C", "\u65E5\u672C"},
      {"", ""},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(StringUtils::stripAnsi(input), expected) << input;
}

TEST(StringUtilsTest, StyleAppendsCodesOnlyWithColour) {
  const std::vector<AnsiCode> codes = {style::ColorCode::RED, style::StyleCode::BOLD};
  std::string buffer = "pre:";
  // Comparing addresses shows that the caller's own buffer is returned, not a copy.
  EXPECT_EQ(&StringUtils::style("OK", buffer, codes), &buffer);
  EXPECT_EQ(buffer, "pre:" + ifColor("\x1b[31m\x1b[1m") + "OK");
  buffer.clear();
  EXPECT_EQ(StringUtils::style("OK", buffer, {}), "OK");
}

TEST(StringUtilsTest, FormatAndResetFramesTheTextAndEmptiesTheBuffer) {
  std::string buffer;
  // The reset is added even when no codes were given.
  EXPECT_EQ(StringUtils::formatAndReset(buffer, "\u2502", {}), "\u2502" + ifColor("\x1b[0m"));
  EXPECT_TRUE(buffer.empty());
  const std::vector<AnsiCode> border = {style::ColorCode::BRIGHT_BLACK, style::StyleCode::DIM};
  EXPECT_EQ(StringUtils::formatAndReset(buffer, "\u2500", border),
            colorOn() ? "\x1b[90m\x1b[2m\u2500\x1b[0m" : "\u2500");
  EXPECT_TRUE(buffer.empty());
}

}  // namespace
}  // namespace vaxo::clique::internal::utils
