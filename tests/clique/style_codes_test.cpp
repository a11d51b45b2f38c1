/*
 * Pins the escape sequence, constant name and markup name of the foreground, background and text
 * style codes. One table drives the main test, which checks a code's own text and then goes the
 * other way, from markup name back to code, through both the style lookup and the tokenizer. The
 * other tests cover the lists returned by values() and keep apart codes that share a name across
 * enumerations.
 */
#include "clique/style/style_codes.hpp"

#include <gtest/gtest.h>

#include <cctype>

#include "clique/internal/markup/tokenizer.hpp"
#include "clique/spi/ansi_code.hpp"

namespace vaxo::clique {
namespace {

using spi::AnsiCode;
using style::BackgroundCode;
using style::ColorCode;
using style::StyleCode;

// The three enumerations convert to AnsiCode, which lets one table hold them together. The name
// alone does not identify a row, since BLACK occurs as both a foreground and a background.
struct CodeCase {
  AnsiCode code;
  const char* sequence;
  const char* name;
  const char* markup;
};

// Every constant in declaration order, as ECMA-48 numbers them.
const CodeCase kCodes[] = {
    {ColorCode::BLACK, "\x1b[30m", "BLACK", "black"},
    {ColorCode::RED, "\x1b[31m", "RED", "red"},
    {ColorCode::GREEN, "\x1b[32m", "GREEN", "green"},
    {ColorCode::YELLOW, "\x1b[33m", "YELLOW", "yellow"},
    {ColorCode::BLUE, "\x1b[34m", "BLUE", "blue"},
    {ColorCode::MAGENTA, "\x1b[35m", "MAGENTA", "magenta"},
    {ColorCode::CYAN, "\x1b[36m", "CYAN", "cyan"},
    {ColorCode::WHITE, "\x1b[37m", "WHITE", "white"},
    {ColorCode::BRIGHT_BLACK, "\x1b[90m", "BRIGHT_BLACK", "*black"},
    {ColorCode::BRIGHT_RED, "\x1b[91m", "BRIGHT_RED", "*red"},
    {ColorCode::BRIGHT_GREEN, "\x1b[92m", "BRIGHT_GREEN", "*green"},
    {ColorCode::BRIGHT_YELLOW, "\x1b[93m", "BRIGHT_YELLOW", "*yellow"},
    {ColorCode::BRIGHT_BLUE, "\x1b[94m", "BRIGHT_BLUE", "*blue"},
    {ColorCode::BRIGHT_MAGENTA, "\x1b[95m", "BRIGHT_MAGENTA", "*magenta"},
    {ColorCode::BRIGHT_CYAN, "\x1b[96m", "BRIGHT_CYAN", "*cyan"},
    {ColorCode::BRIGHT_WHITE, "\x1b[97m", "BRIGHT_WHITE", "*white"},
    {BackgroundCode::BLACK, "\x1b[40m", "BLACK", "bg_black"},
    {BackgroundCode::RED, "\x1b[41m", "RED", "bg_red"},
    {BackgroundCode::GREEN, "\x1b[42m", "GREEN", "bg_green"},
    {BackgroundCode::YELLOW, "\x1b[43m", "YELLOW", "bg_yellow"},
    {BackgroundCode::BLUE, "\x1b[44m", "BLUE", "bg_blue"},
    {BackgroundCode::MAGENTA, "\x1b[45m", "MAGENTA", "bg_magenta"},
    {BackgroundCode::CYAN, "\x1b[46m", "CYAN", "bg_cyan"},
    {BackgroundCode::WHITE, "\x1b[47m", "WHITE", "bg_white"},
    {BackgroundCode::BRIGHT_BLACK, "\x1b[100m", "BRIGHT_BLACK", "*bg_black"},
    {BackgroundCode::BRIGHT_RED, "\x1b[101m", "BRIGHT_RED", "*bg_red"},
    {BackgroundCode::BRIGHT_GREEN, "\x1b[102m", "BRIGHT_GREEN", "*bg_green"},
    {BackgroundCode::BRIGHT_YELLOW, "\x1b[103m", "BRIGHT_YELLOW", "*bg_yellow"},
    {BackgroundCode::BRIGHT_BLUE, "\x1b[104m", "BRIGHT_BLUE", "*bg_blue"},
    {BackgroundCode::BRIGHT_MAGENTA, "\x1b[105m", "BRIGHT_MAGENTA", "*bg_magenta"},
    {BackgroundCode::BRIGHT_CYAN, "\x1b[106m", "BRIGHT_CYAN", "*bg_cyan"},
    {BackgroundCode::BRIGHT_WHITE, "\x1b[107m", "BRIGHT_WHITE", "*bg_white"},
    {StyleCode::RESET, "\x1b[0m", "RESET", "/"},
    {StyleCode::BOLD, "\x1b[1m", "BOLD", "bold"},
    {StyleCode::DIM, "\x1b[2m", "DIM", "dim"},
    {StyleCode::ITALIC, "\x1b[3m", "ITALIC", "italic"},
    {StyleCode::UNDERLINE, "\x1b[4m", "UNDERLINE", "ul"},
    {StyleCode::REVERSE_VIDEO, "\x1b[7m", "REVERSE_VIDEO", "rv"},
    {StyleCode::INVISIBLE_TEXT, "\x1b[8m", "INVISIBLE_TEXT", "inv"},
    {StyleCode::STRIKETHROUGH, "\x1b[9m", "STRIKETHROUGH", "strike"},
    {StyleCode::DOUBLE_UNDERLINE, "\x1b[21m", "DOUBLE_UNDERLINE", "dbl_ul"},
};

TEST(StyleCodesTest, SequenceNameAndMarkupNameOfEveryConstant) {
  // An empty set of local styles, so a name can only be found among the predefined ones.
  const configuration::StyleContext none;
  for (const CodeCase& c : kCodes) {
    EXPECT_EQ(c.code.toString(), c.sequence) << c.name;
    EXPECT_EQ(c.code.name(), c.name) << c.sequence;
    // The markup name selects exactly this constant, in any case.
    EXPECT_EQ(internal::markup::PredefinedStyleContext::get(c.markup, none), c.code) << c.markup;
    // Upper-casing changes only the letters; the *, / and _ in markup names pass through. The cast
    // to unsigned char is needed because toupper is undefined for negative values other than EOF.
    std::string upper = c.markup;
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    // Takes the longer path through a bracketed tag, and expects a list of exactly one code: for
    // BRIGHT_RED the input is "[*RED]".
    EXPECT_EQ(internal::markup::Tokenizer::getValidStyles("[" + upper + "]", ",", none, false),
              std::vector<AnsiCode>{c.code})
        << upper;
  }
}

// The sizes 16, 16 and 9 add up to the 41 rows of kCodes. The loop over that table cannot notice a
// constant that has no row, so a new constant shows up here first and needs a row there too.
TEST(StyleCodesTest, ValuesAreFreshListsInDeclarationOrder) {
  auto colors = style::values<ColorCode>();
  ASSERT_EQ(colors.size(), 16U);
  EXPECT_EQ(colors.front(), ColorCode::BLACK);
  EXPECT_EQ(colors.back(), ColorCode::BRIGHT_WHITE);
  // Overwrites an element of the returned list; the next call must still start with BLACK, so
  // callers cannot alter shared data.
  colors[0] = ColorCode::RED;
  EXPECT_EQ(style::values<ColorCode>()[0], ColorCode::BLACK);
  EXPECT_EQ(style::values<BackgroundCode>().size(), 16U);
  EXPECT_EQ(style::values<StyleCode>().size(), 9U);
  EXPECT_EQ(style::values<StyleCode>().back(), StyleCode::DOUBLE_UNDERLINE);
}

// Equality has to look past the name: both codes are called BLACK, but one sets the foreground
// with 30 and the other the background with 40.
TEST(StyleCodesTest, SameNameInTwoEnumerationsIsTwoCodes) {
  const AnsiCode fg = ColorCode::BLACK;
  const AnsiCode bg = BackgroundCode::BLACK;
  EXPECT_EQ(fg.name(), bg.name());
  EXPECT_NE(fg, bg);
  // Stricter than a hash contract, which allows unequal values to collide; a new hash formula must
  // keep these two apart.
  EXPECT_NE(fg.hashCode(), bg.hashCode());
  const configuration::StyleContext none;
  // The star for bright colours belongs at the very front, as in *bg_cyan. In another place the
  // name is unknown and the lookup returns nullopt.
  EXPECT_EQ(internal::markup::PredefinedStyleContext::get("bg_*cyan", none), std::nullopt);
  EXPECT_EQ(internal::markup::PredefinedStyleContext::get("cyan*", none), std::nullopt);
}

}  // namespace
}  // namespace vaxo::clique
