#pragma once
// A GIF file's first frame decoded by giflib (loaded on first use), read
// record by record as the library reads it, into packed ARGB words from the
// top-left, not premultiplied, as the Python imaging library shows it: the
// picture is the logical screen, grown to hold the frame where the frame
// reaches past it; the frame's pixels through its own colour table, else
// the global one, else as gray levels; every other pixel is colour 0 of
// that table, or the transparent index where a graphic control extension
// names one. A transparent pixel keeps its table colour with alpha 0; an
// index past the table is opaque black.
//
// First `readHeader`, which reads the screen and the records up to the
// first frame's descriptor and nothing more: a file with no frame fails
// there. It knows what the frame's data could hold from the bytes left (a
// 12-bit code stands for at most 4096 pixels), and allows the screen about
// a million pixels beyond the frame, which no data covers (kGifUncovered);
// `shortfall` says when either is passed, before the caller reserves room
// for pixels. Then `decodeInto` width × height words that the caller owns,
// once the frame's codes, up to its last pixel, are found to stand each for
// a string (giflib would make pixels of its own for one that does not).
// The library's LZW decoding is iterative and stops at the frame's last
// pixel; it then steps over the frame's remaining data blocks by their
// lengths, decoding none, and nothing after them is read.
//
// The library reads a frame of an LZW minimum code size of at most 8, the
// largest an 8-bit index needs; one of a larger code size is refused, its
// size named. On failure, `failure()` says why in the loader's words
// (image_header.hpp): cut short where the file ends before the library has
// read what it needs, whatever its error code says.
// The bytes are borrowed for the reader's life. Not thread-safe; one reader
// per image.

#include <cstdint>
#include <memory>
#include <string_view>

namespace vaxo::importers {

// The pixels of a GIF's picture that its first frame does not cover.
inline constexpr std::uint64_t kGifUncovered = std::uint64_t{1} << 20;
inline constexpr std::string_view kGifWithoutFrame = "it is a GIF without a frame";

class GifReader {
 public:
  explicit GifReader(std::string_view bytes);
  ~GifReader();
  GifReader(const GifReader&) = delete;
  GifReader& operator=(const GifReader&) = delete;

  bool readHeader() noexcept;
  std::uint32_t width() const noexcept;
  std::uint32_t height() const noexcept;
  // Empty when the frame's data could hold it and the screen beyond it is
  // within the allowance; kCutData where the data falls short in a file
  // that does not end with a trailer, kDeclaresMoreThanItHolds otherwise.
  std::string_view shortfall() const noexcept;
  bool decodeInto(std::uint32_t* argb) noexcept;
  std::string_view failure() const noexcept;

  struct State;

 private:
  // The library's decoder and where it is in the bytes, which must not move.
  std::unique_ptr<State> state_;
};

}  // namespace vaxo::importers
