#pragma once
// An uncompressed BMP file decoded into packed ARGB words from the top-left,
// not premultiplied, every pixel from the file's own bytes: 1, 4 and 8 bits
// through the palette, 16, 24 and 32 bits as BI_RGB (5-5-5 for 16 bits,
// 32 bits opaque) or BI_BITFIELDS (each field scaled to 8 bits as
// value × 255 / its largest, alpha from its mask at 32 bits only), rows
// bottom-up or top-down. The headers read are the OS/2 one of 12 bytes,
// whose palette entries are 3 bytes, and the Windows ones of 40, 52, 56,
// 64, 108 and 124 bytes. Every palette entry the file holds before its
// pixels is used, up to the number the header declares; an index past them
// is opaque black. Run-length coded and other compressed files are not
// read.
//
// First `readHeader`, then, when the caller has room, `decodeInto`
// width × height words. `shortfall` says, before that, whether the pixel
// rows reach past the end of the file (the last row's padding may be
// missing): cut short where the file holds fewer bytes than its file
// header declares, else its header declares more than its data holds. A
// header or masks past the end are told alike, cut or corrupt. On failure `failure()` says why in the loader's words
// (image_header.hpp). Never reads past the end of the bytes, which are
// borrowed for the reader's life.

#include <array>
#include <cstdint>
#include <string_view>

namespace vaxo::importers {

class BmpReader {
 public:
  explicit BmpReader(std::string_view bytes) noexcept : bytes_(bytes) {}

  bool readHeader() noexcept;
  std::uint32_t width() const noexcept { return width_; }
  std::uint32_t height() const noexcept { return height_; }
  std::string_view shortfall() const noexcept { return shortfall_; }
  // True: a BMP whose rows are all there cannot fail.
  bool decodeInto(std::uint32_t* argb) const noexcept;
  std::string_view failure() const noexcept { return failure_; }

  // One colour of a pixel of 16 bits or more: its bits and their scale.
  struct Field {
    std::uint32_t mask = 0;
    std::uint32_t shift = 0;
    std::uint32_t largest = 0;  // mask >> shift
  };

 private:
  std::uint32_t u8(std::uint64_t at) const noexcept;
  std::uint32_t le16(std::uint64_t at) const noexcept;
  std::uint32_t le32(std::uint64_t at) const noexcept;
  std::uint32_t fromFields(std::uint32_t value) const noexcept;

  std::string_view bytes_;
  std::uint32_t width_ = 0;
  std::uint32_t height_ = 0;
  std::uint32_t bits_ = 0;   // a pixel's
  std::uint64_t pixels_ = 0;  // where the rows start
  std::uint64_t stride_ = 0;  // a row's bytes with its padding
  bool topDown_ = false;
  Field red_, green_, blue_, alpha_;  // of a pixel of 16 bits or more
  std::array<std::uint32_t, 256> palette_{};
  std::string_view shortfall_;
  std::string_view failure_;
};

}  // namespace vaxo::importers
