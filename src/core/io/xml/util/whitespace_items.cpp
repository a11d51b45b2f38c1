// Invariants: a block is read where it lies only when all 64 of its bytes
// lie in the text; the last block is copied out, padded with spaces, so no
// byte past the end is ever read.

#include "core/io/xml/util/whitespace_items.hpp"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#elif defined(__ARM_NEON)
#include <arm_neon.h>
#endif

namespace vaxo::core::io::xml::util {
namespace {

constexpr std::uint64_t kEveryByte = 0x0101010101010101ull;

// The 64 bytes at p as 64 bits, byte i as bit i, set for a separator: a
// space, or 9 to 13.
#if defined(__SSE2__)

std::uint64_t separatorBits(const char* p) noexcept {
  // Moved by 0x80 - 9, the bytes 9 to 13 are the five lowest signed values.
  const __m128i space = _mm_set1_epi8(' ');
  const __m128i offset = _mm_set1_epi8(static_cast<char>(0x80 - 9));
  const __m128i aboveControls = _mm_set1_epi8(static_cast<char>(-128 + 5));
  std::uint64_t bits = 0;
  for (int k = 0; k < 4; ++k) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    const __m128i control = _mm_cmpgt_epi8(aboveControls, _mm_add_epi8(bytes, offset));
    const __m128i separators = _mm_or_si128(_mm_cmpeq_epi8(bytes, space), control);
    bits |= static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(separators))) << (16 * k);
  }
  return bits;
}

#elif defined(__ARM_NEON)

std::uint64_t separatorBits(const char* p) noexcept {
  const uint8x16_t weights = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};
  uint8x16_t masks[4];
  for (int k = 0; k < 4; ++k) {
    const uint8x16_t bytes = vld1q_u8(reinterpret_cast<const std::uint8_t*>(p + 16 * k));
    // 9 to 13: the byte minus 9 is at most 4, unsigned.
    const uint8x16_t control = vcleq_u8(vsubq_u8(bytes, vdupq_n_u8(9)), vdupq_n_u8(4));
    masks[k] = vandq_u8(vorrq_u8(vceqq_u8(bytes, vdupq_n_u8(' ')), control), weights);
  }
  // Pairwise sums of the weighted bytes gather eight flags into each byte.
  uint8x16_t sum = vpaddq_u8(vpaddq_u8(masks[0], masks[1]), vpaddq_u8(masks[2], masks[3]));
  sum = vpaddq_u8(sum, sum);
  return vgetq_lane_u64(vreinterpretq_u64_u8(sum), 0);
}

#else

constexpr bool isSeparatorByte(unsigned char c) noexcept { return c == ' ' || (c >= 9 && c <= 13); }

std::uint64_t separatorBits(const char* p) noexcept {
  std::uint64_t bits = 0;
  for (int i = 0; i < 64; ++i) {
    bits |= static_cast<std::uint64_t>(isSeparatorByte(static_cast<unsigned char>(p[i]))) << i;
  }
  return bits;
}

#endif

// Without a popcount instruction in the baseline, std::popcount is a call.
constexpr int countBits(std::uint64_t x) noexcept {
  x -= (x >> 1) & 0x5555555555555555ull;
  x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
  x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Full;
  return static_cast<int>((x * kEveryByte) >> 56);
}

}  // namespace

WhitespaceItems::WhitespaceItems(std::string_view text) : text_(text) {
  blockCount_ = text.size() / 64 + 1;
  std::uint64_t* blocks = small_;
  if (blockCount_ > kSmallBlocks) {
    large_ = std::make_unique_for_overwrite<std::uint64_t[]>(blockCount_);
    blocks = large_.get();
  }
  blocks_ = blocks;
  // A run starts at each byte of its own after a separator.
  std::uint64_t before = 1;
  const auto store = [&](std::size_t k, std::uint64_t separators) {
    blocks[k] = separators;
    count_ += static_cast<std::size_t>(countBits(~separators & ((separators << 1) | before)));
    before = separators >> 63;
  };
  const std::size_t whole = text.size() / 64;
  for (std::size_t k = 0; k < whole; ++k) store(k, separatorBits(text.data() + 64 * k));
  char last[64];
  std::memset(last, ' ', sizeof last);
  if (text.size() > 64 * whole) std::memcpy(last, text.data() + 64 * whole, text.size() - 64 * whole);
  store(whole, separatorBits(last));
}

}  // namespace vaxo::core::io::xml::util
