#pragma once
// Eight bytes of a text as one word, the first in its lowest byte on every
// processor, for readers that test or compare several characters at once.
// The eight bytes must all be readable.

#include <bit>
#include <cstdint>
#include <cstring>

namespace vaxo::core::io::xml::util {

inline std::uint64_t loadTextWord(const char* p) noexcept {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  return word;
}

}  // namespace vaxo::core::io::xml::util
