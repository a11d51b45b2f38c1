#pragma once
// What an image file's first bytes declare, and whether the rest of the file
// can hold it, read before any decoder reserves room for pixels. A small
// file can name a huge picture; a decoder that believed it would fill
// gigabytes with black, so an image is only decoded once its bytes could
// carry its pixels at the best compression its format has (BMP: none; GIF:
// a 12-bit LZW code for at most 4096 pixels; PNG: deflate's 258 bytes for
// two bits) and, for GIF, whose first frame stb_image does not check, once
// its coded data reaches the frame's last pixel. JPEG is read by
// jpeg_reader.hpp, whose library reads its header.
//
// The view is only read during the call; nothing is kept. Never reads past
// its end, whatever the bytes.

#include <cstdint>
#include <string_view>

namespace vaxo::importers {

enum class ImageFormat { kUnknown, kPng, kJpeg, kBmp, kGif };

struct ImageHeader {
  ImageFormat format = ImageFormat::kUnknown;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  // Why the file cannot hold the pixels it declares; empty when it can, or
  // when the fault is one the decoder reports itself (a bad code, a bad
  // mask). A string literal.
  std::string_view shortfall;
};

// The format from the file's signature; for PNG, BMP and GIF also the size
// and the shortfall. A JPEG's size is left 0 here.
ImageHeader readImageHeader(std::string_view bytes);

// The shortfall texts, shared with the JPEG reader.
inline constexpr std::string_view kDeclaresMoreThanItHolds = "its header declares more pixels than its data can hold";
inline constexpr std::string_view kEndsBeforeLastPixel = "its data ends before its last pixel";

}  // namespace vaxo::importers
