#pragma once
// What an image file's first bytes declare, and whether the rest of the file
// can hold it, read before any decoder reserves room for pixels. A small
// file can name a huge picture; a decoder that believed it would fill
// gigabytes with black, so an image is only decoded once its image data
// alone (a JPEG's entropy-coded segments, a PNG's IDAT chunks; never
// comments, other chunks or what follows the end) could carry its pixels at
// the best compression its format has (PNG: deflate's 258 bytes for two
// bits; JPEG: a bit or two a block). The size of a JPEG, and its scans, are
// its library's to read (jpeg_reader.hpp).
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
  // Why the file cannot hold the pixels it declares, or is not read; empty
  // when it can, or when the fault is one the decoder reports itself (a bad
  // code, a bad mask). One of the texts below, or another literal.
  std::string_view shortfall;
  // The bytes of image data, as counted above.
  std::uint64_t imageData = 0;
  // The file ends with its format's own end (PNG's IEND chunk, JPEG's end
  // marker, GIF's trailer): a length that runs past it, or data that ends
  // there before the format is done, is of bytes that were changed, not of
  // a file that was cut.
  bool endsWhole = false;
  // The walk over the chunks or markers met the file's end, not an end of
  // the format's (PNG's IEND or another chunk after the image data, JPEG's
  // end marker): where the image data is too short, the file was cut.
  bool reachedEnd = false;
  // Of a PNG, no IDAT chunk came before the walk ended: a cut there is the
  // header's.
  bool beforeData = false;
  // Of a JPEG, the first frame marker (0xC0 for a baseline frame), and
  // whether a marker that its library refuses stands among the scans.
  std::uint32_t jpegFrame = 0;
  bool jpegBadMarker = false;
};

// The format from the file's signature (a file that is a part of one alone
// is of no format, its shortfall kCutHeader); for PNG also the size and the
// shortfall; for JPEG its image data alone, its size left 0 and its
// shortfall empty. BMP and GIF are their readers' to check (bmp_reader.hpp,
// gif_reader.hpp).
ImageHeader readImageHeader(std::string_view bytes);

// A JPEG coded in more scans than this is not decoded (jpeg_reader.hpp).
inline constexpr std::uint32_t kMaxJpegScans = 64;

// The reasons an image is not loaded, in the words every format shares,
// by one rule: a file that ends where the format needs more (inside a
// header, a chunk, a segment, a data block or the compressed data) is "cut
// short", in its header or in its data (also after the last pixel, inside
// the data that its decoder reads to the data's own end: a GIF frame's last
// block, a JPEG's end marker); its data ends by an end of its own (an end
// code, the end of a compressed stream) before its last pixel while the
// file goes on; bytes the format does not allow, in a file of its full
// length, are "corrupt", said of the part they are in. A length that runs
// past the end of the file is a cut, unless the file ends with its
// format's own end (ImageHeader::endsWhole): then the bytes before it were
// changed, and are corrupt.
inline constexpr std::string_view kCutHeader = "its header is cut short";
inline constexpr std::string_view kCutData = "its data is cut short";
inline constexpr std::string_view kCorruptHeader = "its header is corrupt";
inline constexpr std::string_view kCorruptData = "its data is corrupt";
inline constexpr std::string_view kDeclaresMoreThanItHolds = "its header declares more pixels than its data can hold";
inline constexpr std::string_view kEndsBeforeLastPixel = "its data ends before its last pixel";
// Kinds of file a format allows that no reader here takes.
inline constexpr std::string_view kGifCodeSize = "its LZW code size {} is larger than 8";  // a format of {fmt}
inline constexpr std::string_view kTwelveBit = "it is a 12-bit JPEG, which is not read";
inline constexpr std::string_view kDnlHeight = "it is a JPEG whose height a DNL marker gives, which is not read";
inline constexpr std::string_view kJpegColourSpace = "its JPEG colour space is of a kind not read";
inline constexpr std::string_view kJpegSampling = "its JPEG sampling factors are of a kind not read";
inline constexpr std::string_view kJpegWithoutImage = "it is a JPEG without an image";
inline constexpr std::string_view kTooManyScans = "it is coded in more than 64 scans";
inline constexpr std::string_view kArithmetic = "it is an arithmetic-coded JPEG, which is not read";
inline constexpr std::string_view kLosslessOrHierarchical = "it is a lossless or hierarchical JPEG, which is not read";
inline constexpr std::string_view kNoMemory = "there is not enough memory for its pixels";

}  // namespace vaxo::importers
