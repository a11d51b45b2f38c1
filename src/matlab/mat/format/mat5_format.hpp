#pragma once
// The layout of a MAT level-5 file as this library writes it, in one place
// for every writer:
//
//   header   128 bytes: description (116, ASCII, 0x00 filled), subsystem
//            offset (int64, 0), version 0x0100, endian indicator 0x4D49 ("IM"
//            read little-endian)
//   element  tag (type number, byte count: 4 + 4 bytes; or the small tag,
//            one 32-bit (count << 16 | type) when count <= 4), data, zero
//            padding to a multiple of 8 from the element's first byte;
//            Matrix and Compressed elements are never padded
//   variable one Compressed element (type 15) whose zlib stream inflates to
//            the variable's Matrix element (type 14): array flags (UInt32 x
//            2), dimensions (Int32), name (Int8, at most 63 bytes), real part
//
// Every integer takes the sink's byte order; the files are little-endian.

#include <cstdint>

namespace vaxo::matlab::mat::format {

inline constexpr std::int32_t kHeaderSize = 128;
inline constexpr std::int32_t kDescriptionSize = 116;
inline constexpr std::int16_t kVersion = 0x0100;
inline constexpr std::int16_t kEndianIndicator = 0x4D49;
inline constexpr std::int32_t kMaxNameLength = 63;
inline constexpr std::uint32_t kLogicalFlag = 0x0200;
inline constexpr std::uint32_t kGlobalFlag = 0x0400;

}  // namespace vaxo::matlab::mat::format
