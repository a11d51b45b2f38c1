/*
 * Hashes UTF-8 text as if it were stored in UTF-16, and encodes single code points as UTF-8.
 * Decoding is left to decodeUtf8, and each resulting code unit is folded into the running hash by
 * combineHash.
 */
#include "clique/internal/utils/hashing.hpp"

#include "clique/internal/utils/utf8_walk.hpp"

namespace vaxo::clique::internal::utils {

std::int32_t hashText(std::string_view utf8) {
  std::int32_t hash = 0;
  for (std::size_t pos = 0; pos < utf8.size();) {
    const DecodedCodePoint decoded = decodeUtf8(utf8, pos);
    pos += decoded.length;
    const char32_t c = decoded.codePoint;
    if (c >= 0x10000) {
      // Splits the code point into its surrogate pair, hashed high half first. U+1F600 gives
      // offset 0xF600, hence 0xD83D and then 0xDE00.
      const char32_t offset = c - 0x10000;
      hash = combineHash(hash, static_cast<std::int32_t>(0xD800 + (offset >> 10)));
      hash = combineHash(hash, static_cast<std::int32_t>(0xDC00 + (offset & 0x3FF)));
    } else {
      hash = combineHash(hash, static_cast<std::int32_t>(c));
    }
  }
  return hash;
}

std::string encodeUtf8(char32_t c) {
  if (c > 0x10FFFF) c = 0xFFFD;
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    // Six bits go into each trailing byte and the rest into the lead byte: U+20AC becomes E2 82
    // AC. Surrogates take this branch too, in the form decodeUtf8 reads back.
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

}  // namespace vaxo::clique::internal::utils
