#pragma once
// The runs of a whitespace-separated list: the maximal runs of bytes that
// are none of the six separators of TextFormats::isSeparator, in order.
// They are found 64 bytes at a time, as one bit per byte, before any run is
// handed out: so their count is known first (a vector of values can be
// reserved once), and walking from one run to the next is a scan of those
// bits that does not wait for whatever is done with the run before.
//
// A run is a list item once stripped of the bytes up to U+0020 at its ends
// (TextFormats::forEachWhitespaceSeparatedValue), unless nothing is left.
//
// Borrows the text until destroyed; holds one bit per byte of it.
//
//   const WhitespaceItems runs(text);
//   values.reserve(runs.count());
//   runs.forEach([&](const char* first, const char* last) { ... });

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace vaxo::core::io::xml::util {

class WhitespaceItems {
 public:
  explicit WhitespaceItems(std::string_view text);
  WhitespaceItems(const WhitespaceItems&) = delete;
  WhitespaceItems& operator=(const WhitespaceItems&) = delete;

  // The number of runs.
  std::size_t count() const noexcept { return count_; }

  // Calls take(first, last) for each run [first, last), in order.
  template <typename F>
  void forEach(F&& take) const {
    const char* const base = text_.data();
    const char* open = nullptr;  // the start of a run that goes on into the next block
    std::uint64_t before = 1;    // the byte before a block is a separator: the text's start counts as one
    for (std::size_t block = 0; block < blockCount_; ++block) {
      const std::uint64_t separators = blocks_[block];
      // Where a byte differs from the one before: a run starts there (a
      // byte of its own) or ends there (a separator). They alternate, so
      // past a run still open from before, each start pairs with the next end.
      const std::uint64_t changes = separators ^ ((separators << 1) | before);
      before = separators >> 63;
      std::uint64_t starts = changes & ~separators;
      std::uint64_t ends = changes & separators;
      const char* const at = base + 64 * block;
      if (open != nullptr) {
        if (ends == 0) continue;
        take(open, at + countTrailingZeros(ends));
        ends &= ends - 1;
        open = nullptr;
      }
      while (starts != 0) {
        const char* const first = at + countTrailingZeros(starts);
        starts &= starts - 1;
        if (ends == 0) {
          open = first;
          break;
        }
        take(first, at + countTrailingZeros(ends));
        ends &= ends - 1;
      }
    }
  }

 private:
  static int countTrailingZeros(std::uint64_t bits) noexcept { return __builtin_ctzll(bits); }

  static constexpr std::size_t kSmallBlocks = 4;

  std::string_view text_;
  // Bit i of block k: byte 64k + i is a separator; the bytes past the end
  // of the text (at least one) count as separators, so every run ends
  // within a block.
  std::uint64_t small_[kSmallBlocks];  // the blocks of a short text
  std::unique_ptr<std::uint64_t[]> large_;  // those of a longer one
  const std::uint64_t* blocks_;
  std::size_t blockCount_;
  std::size_t count_ = 0;
};

}  // namespace vaxo::core::io::xml::util
