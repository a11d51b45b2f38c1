#pragma once
// How many terminal columns a plain text (markup already removed) occupies:
// 0 for combining and invisible characters, 2 for East Asian wide characters
// and emoji, 1 for everything else, from fixed range lists of our own (not
// from Unicode data files: code points outside the lists count 1). Emoji
// sequences joined by U+FE0F, skin-tone modifiers or U+200D count 2 as a
// whole, a regional-indicator pair counts 2. Control characters, ESC
// included, count 1.
//
// Text is UTF-8. A byte that starts no well-formed sequence counts as one
// code point of width 1; a lone surrogate (three-byte encoded) counts 1.
// The tables are built once, thread-safely, on first use; a call allocates
// nothing.

#include <cstdint>
#include <string_view>

namespace vaxo::clique::internal::utils {

class CharWidth {
 public:
  CharWidth() = delete;

  static std::int32_t of(std::string_view text);
  // The width of one code point standing alone.
  static std::int32_t ofCodePoint(char32_t codePoint);
};

}  // namespace vaxo::clique::internal::utils
