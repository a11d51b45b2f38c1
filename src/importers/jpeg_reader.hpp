#pragma once
// A JPEG file decoded by libjpeg-turbo (loaded on first use) with its
// default decoding (accurate integer IDCT, fancy upsampling), to the pixels
// every other tool shows: grayscale, YCbCr and RGB files, baseline,
// extended and progressive, Huffman-coded. First the header (`readHeader`),
// so that the caller can check the size against its limits; then
// `startDecoding`, which for a file of several scans reads them all into
// the library's coefficients, and which refuses a file of more than
// kMaxJpegScans scans at the first scan past them, counted by the library
// as it reads their markers (a progressive scan is a pass over every block
// however few bytes it holds); then `decodeInto` a buffer of width × height
// ARGB words, which the caller owns and which must outlive the call. The
// bytes are borrowed for the reader's life.
//
// On failure, `failure()` says why, in the loader's words (image_header.hpp),
// and the buffer holds garbage: a library error (in the header or in the
// data; a kind the library does not read, 12-bit samples, a height left to
// a DNL marker, named), a colour space of two components or more than four,
// too many scans, or the file cut short (the library's warning that the
// file ended early). A side past the library's largest is no failure here:
// its size is read, for the caller to refuse. Its other warnings are
// ignored, as its own tools and the Python imaging library ignore them:
// bytes before a marker, and a marker met inside a scan's data, after which
// the scan's blocks decode as if their data were zeros. Whether the
// entropy-coded data could hold the blocks the header declares the caller
// knows from the markers (readImageHeader) before it reserves room for
// pixels. CMYK and YCCK files are converted to colours as the Python
// imaging library converts them.
// Not thread-safe; one reader per image.

#include <cstdint>
#include <memory>
#include <string_view>

namespace vaxo::importers {

class JpegReader {
 public:
  // `frame`: the file's first frame marker, 0 where none is known.
  explicit JpegReader(std::string_view bytes, std::uint32_t frame = 0);
  ~JpegReader();
  JpegReader(const JpegReader&) = delete;
  JpegReader& operator=(const JpegReader&) = delete;

  // False when the header cannot be read or the file is one of those above.
  bool readHeader() noexcept;
  std::uint32_t width() const noexcept;
  std::uint32_t height() const noexcept;
  // Whether `entropyBytes` of coded data could hold the blocks.
  bool dataCanHoldPixels(std::uint64_t entropyBytes) const noexcept;
  bool startDecoding() noexcept;
  bool decodeInto(std::uint32_t* argb) noexcept;
  std::string_view failure() const noexcept;

  struct State;

 private:
  // libjpeg's decoder and error manager, which must not move.
  std::unique_ptr<State> state_;
};

}  // namespace vaxo::importers
