#pragma once
// The vocabulary of console styling: every foreground colour, background
// colour and text attribute is one constant of ColorCode, BackgroundCode or
// StyleCode, and each stands for exactly one ANSI SGR escape sequence
// (ESC "[" decimal parameter "m"). The text form of a constant is that
// sequence; its enumeration name is available separately for diagnostics.
// Markup names ("red", "*bg_cyan", "ul") are what bracket tags write.
// Constants are plain values; every function here is pure and thread-safe.

#include <cstdint>
#include <string_view>
#include <vector>

namespace vaxo::clique::style {

// The eight normal colours from black to white, then the bright ones.
enum class ColorCode : std::uint8_t {
  BLACK, RED, GREEN, YELLOW, BLUE, MAGENTA, CYAN, WHITE,
  BRIGHT_BLACK, BRIGHT_RED, BRIGHT_GREEN, BRIGHT_YELLOW, BRIGHT_BLUE, BRIGHT_MAGENTA, BRIGHT_CYAN, BRIGHT_WHITE,
};

enum class BackgroundCode : std::uint8_t {
  BLACK, RED, GREEN, YELLOW, BLUE, MAGENTA, CYAN, WHITE,
  BRIGHT_BLACK, BRIGHT_RED, BRIGHT_GREEN, BRIGHT_YELLOW, BRIGHT_BLUE, BRIGHT_MAGENTA, BRIGHT_CYAN, BRIGHT_WHITE,
};

// No constant switches a single attribute off again: RESET is the only way back.
enum class StyleCode : std::uint8_t {
  RESET, BOLD, DIM, ITALIC, UNDERLINE, REVERSE_VIDEO, INVISIBLE_TEXT, STRIKETHROUGH, DOUBLE_UNDERLINE,
};

// The escape sequence of a constant, e.g. ESC "[31m" for ColorCode::RED.
std::string_view toString(ColorCode code);
std::string_view toString(BackgroundCode code);
std::string_view toString(StyleCode code);

// The constant's name as declared ("BRIGHT_MAGENTA", "REVERSE_VIDEO").
std::string_view name(ColorCode code);
std::string_view name(BackgroundCode code);
std::string_view name(StyleCode code);

// The lower-case name a markup tag uses ("*red", "bg_red", "/", "dbl_ul").
std::string_view markupName(ColorCode code);
std::string_view markupName(BackgroundCode code);
std::string_view markupName(StyleCode code);

// A new list of all constants in declaration order; the caller owns it.
template <class Code>
std::vector<Code> values();
template <>
std::vector<ColorCode> values<ColorCode>();
template <>
std::vector<BackgroundCode> values<BackgroundCode>();
template <>
std::vector<StyleCode> values<StyleCode>();

}  // namespace vaxo::clique::style
