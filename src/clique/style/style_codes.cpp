/*
 * Holds the escape sequence, constant name and markup name of each style code in three constant
 * tables, one per enumeration. The numeric value of a constant is its row index, so lookups are
 * plain array accesses and listing the constants means counting through the rows. The overloads
 * choose the table from the argument's type, which keeps equal ordinals of different enumerations
 * apart.
 */
#include "clique/style/style_codes.hpp"

#include <array>
#include <cstddef>

namespace vaxo::clique::style {
namespace {

// The views point at string literals, which live as long as the program, so callers may keep what
// the lookups return.
struct CodeText {
  std::string_view sequence;
  std::string_view name;
  std::string_view markup;
};

// Row order must match the values of ColorCode: inserting or moving a row shifts the text of the
// constants after it. The bright half starts at index 8, and its codes lie 60 above the normal
// ones, as with 31 and 91 for red.
constexpr std::array<CodeText, 16> kColors = {{
    {"\x1b[30m", "BLACK", "black"},
    {"\x1b[31m", "RED", "red"},
    {"\x1b[32m", "GREEN", "green"},
    {"\x1b[33m", "YELLOW", "yellow"},
    {"\x1b[34m", "BLUE", "blue"},
    {"\x1b[35m", "MAGENTA", "magenta"},
    {"\x1b[36m", "CYAN", "cyan"},
    {"\x1b[37m", "WHITE", "white"},
    {"\x1b[90m", "BRIGHT_BLACK", "*black"},
    {"\x1b[91m", "BRIGHT_RED", "*red"},
    {"\x1b[92m", "BRIGHT_GREEN", "*green"},
    {"\x1b[93m", "BRIGHT_YELLOW", "*yellow"},
    {"\x1b[94m", "BRIGHT_BLUE", "*blue"},
    {"\x1b[95m", "BRIGHT_MAGENTA", "*magenta"},
    {"\x1b[96m", "BRIGHT_CYAN", "*cyan"},
    {"\x1b[97m", "BRIGHT_WHITE", "*white"},
}};

// Same order as the foreground table, with each code 10 higher: 32 becomes 42 and 92 becomes 102.
// The constant names repeat those of the foreground colours, so only the sequence and the markup
// name tell the two apart.
constexpr std::array<CodeText, 16> kBackgrounds = {{
    {"\x1b[40m", "BLACK", "bg_black"},
    {"\x1b[41m", "RED", "bg_red"},
    {"\x1b[42m", "GREEN", "bg_green"},
    {"\x1b[43m", "YELLOW", "bg_yellow"},
    {"\x1b[44m", "BLUE", "bg_blue"},
    {"\x1b[45m", "MAGENTA", "bg_magenta"},
    {"\x1b[46m", "CYAN", "bg_cyan"},
    {"\x1b[47m", "WHITE", "bg_white"},
    {"\x1b[100m", "BRIGHT_BLACK", "*bg_black"},
    {"\x1b[101m", "BRIGHT_RED", "*bg_red"},
    {"\x1b[102m", "BRIGHT_GREEN", "*bg_green"},
    {"\x1b[103m", "BRIGHT_YELLOW", "*bg_yellow"},
    {"\x1b[104m", "BRIGHT_BLUE", "*bg_blue"},
    {"\x1b[105m", "BRIGHT_MAGENTA", "*bg_magenta"},
    {"\x1b[106m", "BRIGHT_CYAN", "*bg_cyan"},
    {"\x1b[107m", "BRIGHT_WHITE", "*bg_white"},
}};

// The codes have gaps, from 4 to 7 and from 9 to 21, so a sequence cannot be computed from the row
// index. The markup name "/" of RESET is what makes "[/]" the closing tag.
constexpr std::array<CodeText, 9> kStyles = {{
    {"\x1b[0m", "RESET", "/"},
    {"\x1b[1m", "BOLD", "bold"},
    {"\x1b[2m", "DIM", "dim"},
    {"\x1b[3m", "ITALIC", "italic"},
    {"\x1b[4m", "UNDERLINE", "ul"},
    {"\x1b[7m", "REVERSE_VIDEO", "rv"},
    {"\x1b[8m", "INVISIBLE_TEXT", "inv"},
    {"\x1b[9m", "STRIKETHROUGH", "strike"},
    {"\x1b[21m", "DOUBLE_UNDERLINE", "dbl_ul"},
}};

// Indexes without a bounds check, so code must be a real constant of the enumeration that belongs
// to the table. Index 8 in the colour table, for example, is BRIGHT_BLACK.
template <class Code, std::size_t N>
const CodeText& entry(const std::array<CodeText, N>& table, Code code) {
  return table[static_cast<std::size_t>(code)];
}

// The table is passed just to let the compiler deduce N; its content is not read. Code cannot be
// deduced from it, so callers spell it out. The result holds the constants 0 to N - 1 in table
// order.
template <class Code, std::size_t N>
std::vector<Code> all(const std::array<CodeText, N>&) {
  std::vector<Code> codes;
  codes.reserve(N);
  for (std::size_t i = 0; i < N; ++i) codes.push_back(static_cast<Code>(i));
  return codes;
}

}  // namespace

std::string_view toString(ColorCode code) { return entry(kColors, code).sequence; }
std::string_view toString(BackgroundCode code) { return entry(kBackgrounds, code).sequence; }
std::string_view toString(StyleCode code) { return entry(kStyles, code).sequence; }

std::string_view name(ColorCode code) { return entry(kColors, code).name; }
std::string_view name(BackgroundCode code) { return entry(kBackgrounds, code).name; }
std::string_view name(StyleCode code) { return entry(kStyles, code).name; }

std::string_view markupName(ColorCode code) { return entry(kColors, code).markup; }
std::string_view markupName(BackgroundCode code) { return entry(kBackgrounds, code).markup; }
std::string_view markupName(StyleCode code) { return entry(kStyles, code).markup; }

// Each call builds a new vector that the caller owns. Its length follows the table, so a new
// constant appears here once its row is added.
template <>
std::vector<ColorCode> values<ColorCode>() {
  return all<ColorCode>(kColors);
}
template <>
std::vector<BackgroundCode> values<BackgroundCode>() {
  return all<BackgroundCode>(kBackgrounds);
}
template <>
std::vector<StyleCode> values<StyleCode>() {
  return all<StyleCode>(kStyles);
}

}  // namespace vaxo::clique::style
