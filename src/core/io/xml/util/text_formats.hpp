#pragma once
// The number texts of the XML formats, independent of the process locale.
//
// formatDouble: at most six fraction digits, rounded half-even from the
// digits of the shortest round-trip form (a tie judged on the exact binary
// value), no exponent, no grouping, trailing zeros dropped; "nan", "inf",
// "-inf"; a negative value keeps its sign even when it rounds to zero (-0).
//
// parseDouble: the words NaN, Inf, Infinity, -Inf, -Infinity in any letter
// case (the whole text, no blanks, no "+"), else parseDecimal.
//
// parseDecimal: the decimal floating-point grammar of the formats, checked by
// hand and then converted with std::from_chars (a plain decimal whose digits
// make an integer up to 2^53, with at most 22 after the point, is one
// correctly rounded division of exact doubles, the value from_chars gives,
// and is converted so): surrounding characters up to
// U+0020 ignored; optional sign; digits with an optional point (a digit on
// at least one side); optional exponent; optional type letter f F d D; or a
// hexadecimal form 0x... with a required binary exponent p...; or NaN and
// Infinity in exactly that case, with sign and blanks allowed. Too large a
// magnitude gives an infinity, too small a zero. A refusal is a
// vaxo::util::NumberFormatError: "empty String", "multiple points", or
// "For input string: \"<text>\"" (a text over 1000 characters shown as its
// first 497, " ... " and its last 498).
//
// splitWhitespaceSeparatedValues: the non-empty items between the six ASCII
// whitespace characters (space, tab, LF, VT, FF, CR; not U+00A0), each
// stripped of characters up to U+0020 at its ends. parseDoubles reads such a
// list as parseDouble reads each item.
//
// Stateless; every function may be called from any thread.

#include <string>
#include <string_view>
#include <vector>

namespace vaxo::core::io::xml::util {

class TextFormats {
 public:
  TextFormats() = delete;

  static std::string formatDouble(double value);
  // Appends the text to out, allocating nothing once out has room.
  static void formatDouble(double value, std::string& out);

  static double parseDouble(std::string_view text);
  static double parseDecimal(std::string_view text);
  // Reads [+-]digits[.digits] at first: its digits an integer up to 2^53,
  // at most 22 after the point. Gives where the digits end, with the value
  // parseDecimal would give for the text up to there; nullptr, and value
  // untouched, when no such decimal stands there.
  static const char* parsePlainDecimal(const char* first, const char* last, double& value) noexcept;

  static std::vector<std::string> splitWhitespaceSeparatedValues(std::string_view text);
  // The same items as views into the text, appended to out.
  static void splitWhitespaceSeparatedValues(std::string_view text, std::vector<std::string_view>& out);
  // The same items handed to a function one by one, in order.
  template <typename F>
  static void forEachWhitespaceSeparatedValue(std::string_view text, F&& take) {
    const char* at = text.data();
    const char* const end = at + text.size();
    for (;;) {
      while (at != end && isSeparator(*at)) ++at;
      if (at == end) return;
      const char* first = at;
      while (at != end && !isSeparator(*at)) ++at;
      const char* last = at;
      while (first != last && static_cast<unsigned char>(*first) <= 0x20) ++first;
      while (last != first && static_cast<unsigned char>(last[-1]) <= 0x20) --last;
      if (last != first) take(std::string_view(first, static_cast<std::size_t>(last - first)));
    }
  }
  // The items of the text, each read as parseDouble reads it, appended to
  // out in order; the first refusal is thrown.
  static void parseDoubles(std::string_view text, std::vector<double>& out);

 private:
  static double parseDecimalGrammar(std::string_view text);

 public:
  // One of the six separators of the lists.
  static constexpr bool isSeparator(char c) noexcept {
    constexpr unsigned long long kSeparators = 1ull << ' ' | 1ull << '\t' | 1ull << '\n' | 1ull << '\v' |
                                               1ull << '\f' | 1ull << '\r';
    const auto u = static_cast<unsigned char>(c);
    return u <= ' ' && ((kSeparators >> u) & 1u) != 0;
  }
};

}  // namespace vaxo::core::io::xml::util
