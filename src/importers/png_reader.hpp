#pragma once
// A PNG file decoded by libpng (loaded on first use) as it arrives, row by
// row, into width × height ARGB words that the caller owns (and reserved
// once the header was checked, image_header.hpp): 16-bit samples by their
// high byte, palettes, gray and tRNS expanded to RGBA, no gamma applied,
// interlaced files combined pass by pass. The library is fed only the
// chunks the pixels need (png_chunks.hpp); the others, however large, are
// never read. Decoding stops at the last row: compressed data past it is
// never inflated, so a small file whose data inflates to gigabytes costs
// what its rows need, and nothing after it can refuse the picture, wherever
// the slices handed to the library end. Checksums are not
// checked, neither of chunks nor of the compressed data, as other readers
// leave them. The bytes are borrowed for the reader's life.
//
// On failure, `failure()` says why in the loader's words (image_header.hpp):
// a fault of the header or of the data before the last row, or the data
// ending before it. The buffer then holds what had been decoded.
// Not thread-safe; one reader per image.

#include <cstdint>
#include <memory>
#include <string_view>

namespace vaxo::importers {

class PngReader {
 public:
  explicit PngReader(std::string_view bytes);
  ~PngReader();
  PngReader(const PngReader&) = delete;
  PngReader& operator=(const PngReader&) = delete;

  // The file's picture, which its header declares as width × height.
  bool decodeInto(std::uint32_t* argb, std::uint32_t width, std::uint32_t height) noexcept;
  std::string_view failure() const noexcept;

  struct State;

 private:
  // libpng's decoder and what its callbacks fill, which must not move.
  std::unique_ptr<State> state_;
};

}  // namespace vaxo::importers
