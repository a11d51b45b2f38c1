#pragma once
// Decoding of UTF-8 text one code point at a time, for measuring and hashing.
// A byte that does not start a well-formed sequence is consumed alone and
// reads as U+FFFD; a three-byte encoding of a surrogate (as lenient encoders
// write a lone UTF-16 surrogate) reads as that surrogate. Never reads past
// the end of the view.

#include <cstddef>
#include <string_view>

namespace vaxo::clique::internal::utils {

struct DecodedCodePoint {
  char32_t codePoint;
  std::size_t length;  // bytes consumed, at least 1
};

// Decodes the code point that starts at text[pos]; pos must be below size.
DecodedCodePoint decodeUtf8(std::string_view text, std::size_t pos);

}  // namespace vaxo::clique::internal::utils
