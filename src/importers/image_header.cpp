#include "importers/image_header.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "importers/png_chunks.hpp"

// Invariants: every read goes through Bytes, which reads 0 past the end and
// remembers that it did; offsets are 64-bit, so no sum of 32-bit fields
// wraps; each loop moves on by at least one byte or ends.

namespace vaxo::importers {

namespace {

class Bytes {
 public:
  explicit Bytes(std::string_view bytes) noexcept : bytes_(bytes) {}

  std::size_t size() const noexcept { return bytes_.size(); }
  bool pastEnd() const noexcept { return pastEnd_; }
  std::uint32_t u8(std::uint64_t at) noexcept {
    if (at >= bytes_.size()) {
      pastEnd_ = true;
      return 0;
    }
    return static_cast<unsigned char>(bytes_[static_cast<std::size_t>(at)]);
  }
  std::uint32_t le16(std::uint64_t at) noexcept { return u8(at) | u8(at + 1) << 8; }
  std::uint32_t le32(std::uint64_t at) noexcept { return le16(at) | le16(at + 2) << 16; }
  std::uint32_t be16(std::uint64_t at) noexcept { return u8(at) << 8 | u8(at + 1); }
  std::uint32_t be32(std::uint64_t at) noexcept { return u8(at) << 24 | u8(at + 1) << 16 | u8(at + 2) << 8 | u8(at + 3); }
  std::string_view text(std::uint64_t at, std::size_t length) const noexcept {
    return at + length <= bytes_.size() ? bytes_.substr(static_cast<std::size_t>(at), length) : std::string_view();
  }

 private:
  std::string_view bytes_;
  bool pastEnd_ = false;
};

ImageHeader headerOf(ImageFormat format, std::size_t size) noexcept {
  ImageHeader header;
  header.format = format;
  header.decodedLength = size;
  return header;
}

ImageHeader refuse(ImageHeader header, std::string_view why) noexcept {
  header.shortfall = why;
  return header;
}

constexpr std::string_view kPngSignature("\x89PNG\r\n\x1a\n", 8);

// Deflate's best: a 258-byte match in a one-bit length code and a one-bit
// distance code.
constexpr std::uint64_t kDeflateBestRatio = 258 * 4;

ImageHeader readPng(Bytes bytes) {
  ImageHeader header = headerOf(ImageFormat::kPng, bytes.size());
  constexpr std::size_t kChunkHeader = 8;  // length, type
  constexpr std::size_t kIhdr = 13;
  if (bytes.size() < kPngSignature.size() + kChunkHeader + kIhdr) return refuse(header, kCutHeader);
  if (bytes.be32(8) != kIhdr || bytes.text(12, 4) != "IHDR") return refuse(header, "its first chunk is not IHDR");
  header.width = bytes.be32(16);
  header.height = bytes.be32(20);
  const std::uint32_t depth = bytes.u8(24);
  const std::uint32_t colorType = bytes.u8(25);
  // A decoder may reserve room for a chunk's data from the length it
  // declares, before it reads the data: an 84-byte file declaring a chunk
  // of a gigabyte made one reserve two. So each chunk's length is checked
  // against the bytes the file still holds, over the chunks its decoder is
  // fed (png_chunks.hpp), which are also the image data counted here.
  std::uint64_t compressed = 0;
  PngChunks chunks(bytes.text(0, bytes.size()));
  for (PngChunk chunk; chunks.next(chunk);) {
    if (chunk.pastEnd) return refuse(header, kChunkPastEnd);
    if (chunk.type == "IDAT") compressed += chunk.dataBytes;
  }
  std::uint64_t channels = 0;
  header.imageData = compressed;
  if (depth != 1 && depth != 2 && depth != 4 && depth != 8 && depth != 16) return refuse(header, kCorruptHeader);
  switch (colorType) {
    case 0: case 3: channels = 1; break;
    case 4: channels = 2; break;
    case 2: channels = 3; break;
    case 6: channels = 4; break;
    default: return refuse(header, kCorruptHeader);
  }
  // A row's filter byte aside, every pixel's bits are in the inflated data.
  const std::uint64_t pixels = std::uint64_t{header.width} * header.height;
  if (pixels > compressed * kDeflateBestRatio * 8 / (channels * depth)) return refuse(header, kDeclaresMoreThanItHolds);
  return header;
}

// The layouts stb_image 2.27 reads, checked as it checks them, so that the
// pixels are known to start at the header's offset.
ImageHeader readBmp(Bytes bytes) {
  ImageHeader header = headerOf(ImageFormat::kBmp, bytes.size());
  constexpr std::uint64_t kFileHeader = 14;
  const std::uint64_t offset = bytes.le32(10);
  const std::uint32_t hsz = bytes.le32(14);
  if (hsz != 12 && hsz != 40 && hsz != 56 && hsz != 108 && hsz != 124) {
    return refuse(header, bytes.pastEnd() ? kCutHeader : "its BMP header is of a kind not read");
  }
  const bool os2 = hsz == 12;
  header.width = os2 ? bytes.le16(18) : bytes.le32(18);
  const auto height = static_cast<std::int32_t>(os2 ? bytes.le16(20) : bytes.le32(22));
  header.height = static_cast<std::uint32_t>(height < 0 ? -std::int64_t{height} : height);
  const std::uint64_t fields = os2 ? 22 : 26;
  const std::uint32_t planes = bytes.le16(fields);
  const std::uint32_t bpp = bytes.le16(fields + 2);
  const std::uint32_t compression = os2 ? 0 : bytes.le32(fields + 4);
  if (bytes.size() < kFileHeader + hsz) return refuse(header, kCutHeader);
  if (planes != 1 || offset > INT32_MAX) return refuse(header, "its BMP header is corrupt");
  if (compression != 0 && compression != 3) return refuse(header, "it is a compressed BMP");
  std::uint64_t rowBytes = 0;
  switch (bpp) {
    case 1: rowBytes = (std::uint64_t{header.width} + 7) / 8; break;
    case 4: rowBytes = (std::uint64_t{header.width} + 1) / 2; break;
    case 8: rowBytes = header.width; break;
    case 16: rowBytes = std::uint64_t{header.width} * 2; break;
    case 24: rowBytes = std::uint64_t{header.width} * 3; break;
    case 32: rowBytes = std::uint64_t{header.width} * 4; break;
    default: return refuse(header, "its BMP bit depth is not read");
  }
  if (bpp < 16) {
    // The palette fills the room between the header and the pixels; stb
    // reads a palette of no entries, or of more than 256, as it finds them.
    const std::int64_t room = static_cast<std::int64_t>(offset) - static_cast<std::int64_t>(kFileHeader + hsz);
    const std::int64_t entries = os2 ? (room - 12) / 3 : room / 4;
    if (room < 0 || entries < 1 || entries > 256) return refuse(header, "its BMP palette is corrupt");
  }
  // Rows are padded to four bytes; the last row's padding is not read.
  if (header.height > 0 && rowBytes > 0) {
    const std::uint64_t stride = (rowBytes + 3) / 4 * 4;
    if (offset + (header.height - std::uint64_t{1}) * stride + rowBytes > bytes.size()) {
      header.shortfall = kEndsBeforeLastPixel;
    }
  }
  return header;
}

// The pixels the first frame's LZW data gives, by stb_image's own rules,
// counted up to `wanted`, or false when the data ends first; `at` is left
// past the byte that completed the last pixel, which is as far as stb reads
// to give them. Data that stb refuses (a code out of the table) counts as
// complete: stb reports it.
bool gifRasterReaches(Bytes& bytes, std::uint64_t& at, std::uint64_t wanted) {
  const std::uint32_t lzwSize = bytes.u8(at++);
  if (lzwSize > 12) return true;
  constexpr std::int32_t kCodes = 8192;
  const std::int32_t clear = 1 << lzwSize;
  std::vector<std::uint16_t> lengths(kCodes, 1);  // of the string each code stands for
  std::int32_t codeSize = static_cast<std::int32_t>(lzwSize) + 1;
  std::int32_t codeMask = (1 << codeSize) - 1;
  std::int32_t avail = clear + 2;
  std::int32_t oldCode = -1;
  bool first = true;
  std::uint32_t blockLeft = 0;
  std::uint32_t bits = 0;
  std::int32_t validBits = 0;
  std::uint64_t produced = 0;
  while (produced < wanted) {
    if (validBits < codeSize) {
      if (blockLeft == 0) {
        blockLeft = bytes.u8(at++);
        if (blockLeft == 0 || bytes.pastEnd()) return false;
      }
      --blockLeft;
      bits |= bytes.u8(at++) << validBits;
      if (bytes.pastEnd()) return false;
      validBits += 8;
      continue;
    }
    const auto code = static_cast<std::int32_t>(bits & static_cast<std::uint32_t>(codeMask));
    bits >>= codeSize;
    validBits -= codeSize;
    if (code == clear) {
      codeSize = static_cast<std::int32_t>(lzwSize) + 1;
      codeMask = (1 << codeSize) - 1;
      avail = clear + 2;
      oldCode = -1;
      first = false;
    } else if (code == clear + 1) {
      return false;
    } else if (code <= avail && !first) {
      if (oldCode >= 0) {
        if (avail >= kCodes) return true;
        lengths[static_cast<std::size_t>(avail++)] =
            static_cast<std::uint16_t>(lengths[static_cast<std::size_t>(oldCode)] + 1);
      } else if (code == avail) {
        return true;
      }
      produced += lengths[static_cast<std::size_t>(code)];
      if ((avail & codeMask) == 0 && avail <= 0x0FFF) {
        ++codeSize;
        codeMask = (1 << codeSize) - 1;
      }
      oldCode = code;
    } else {
      return true;
    }
  }
  return true;
}

// The bytes of the data blocks from `at` to their terminator or the end.
std::uint64_t gifBlockBytes(Bytes& bytes, std::uint64_t at) {
  std::uint64_t total = 0;
  for (std::uint32_t length = 0; (length = bytes.u8(at++)) != 0 && !bytes.pastEnd(); at += length) {
    total += std::min<std::uint64_t>(length, bytes.size() - std::min<std::uint64_t>(at, bytes.size()));
  }
  return total;
}

ImageHeader readGif(Bytes bytes) {
  ImageHeader header = headerOf(ImageFormat::kGif, bytes.size());
  constexpr std::uint64_t kScreen = 13;
  if (bytes.size() < kScreen) return refuse(header, kCutHeader);
  header.width = bytes.le16(6);
  header.height = bytes.le16(8);
  const std::uint32_t flags = bytes.u8(10);
  std::uint64_t at = kScreen;
  if ((flags & 0x80) != 0) at += 3 * (std::uint64_t{2} << (flags & 7));
  for (;;) {
    const std::uint32_t tag = bytes.u8(at++);
    if (bytes.pastEnd()) return refuse(header, kCutHeader);
    if (tag == 0x21) {
      ++at;  // the extension's label
      std::uint32_t length = 0;
      while ((length = bytes.u8(at++)) != 0 && !bytes.pastEnd()) at += length;
    } else if (tag == 0x2C) {
      break;
    } else {
      return header;  // the trailer before any frame, or no block at all: stb reports it
    }
  }
  const std::uint64_t frameWidth = bytes.le16(at + 4);
  const std::uint64_t frameHeight = bytes.le16(at + 6);
  const std::uint32_t frameFlags = bytes.u8(at + 8);
  at += 9;
  if ((frameFlags & 0x80) != 0) at += 3 * (std::uint64_t{2} << (frameFlags & 7));
  // The frame's minimum code size, then its raster blocks.
  bytes.u8(at);
  if (bytes.pastEnd()) return refuse(header, kCutHeader);
  header.imageData = gifBlockBytes(bytes, at + 1);
  // A code of w bits stands for at most 2^w pixels, and 2^w / w is largest
  // at the longest code, 12 bits. The picture is the whole screen.
  const std::uint64_t pixels = std::uint64_t{header.width} * header.height;
  if (pixels * 12 > header.imageData * 8 * 4096) return refuse(header, kDeclaresMoreThanItHolds);
  if (!gifRasterReaches(bytes, at, frameWidth * frameHeight)) return refuse(header, kEndsBeforeLastPixel);
  header.decodedLength = std::min<std::uint64_t>(at, bytes.size());
  return header;
}

// A JPEG's entropy-coded bytes, its markers walked from its start to its
// end marker as libjpeg-turbo reads them: bytes that are not a marker where
// one is due are skipped, as the library skips them with a warning; a
// segment skips what its length holds beyond the length itself, and a
// length below 2 nothing more, as the library skips it (a COM, APPn or DNL
// of length 0 or 1 is read as empty); a scan's entropy-coded data runs to
// the first marker other than a restart, stuffed zeros not counted as
// data. The walk stops where the file ends; what else the markers hold,
// the scans among it, is the library's to read and refuse.
ImageHeader readJpeg(std::string_view file) {
  Bytes bytes(file);
  ImageHeader header = headerOf(ImageFormat::kJpeg, file.size());
  std::uint64_t at = 2;
  for (;;) {
    while (at < file.size() && bytes.u8(at) != 0xFF) ++at;
    while (at < file.size() && bytes.u8(at) == 0xFF) ++at;  // fill bytes
    if (at >= file.size()) return header;
    const std::uint32_t marker = bytes.u8(at++);
    if (marker == 0xD9) return header;  // end of image
    if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) continue;  // no length
    at += std::max<std::uint64_t>(bytes.be16(at), 2);
    if (marker != 0xDA || at >= file.size()) continue;
    // The scan's entropy-coded data, up to the next marker that is not a
    // restart or a stuffed zero.
    for (;;) {
      const void* found = std::memchr(file.data() + at, 0xFF, static_cast<std::size_t>(file.size() - at));
      const std::uint64_t next =
          found == nullptr ? file.size() : static_cast<std::uint64_t>(static_cast<const char*>(found) - file.data());
      header.imageData += next - at;
      at = next;
      std::uint64_t after = at + 1;
      while (after < file.size() && bytes.u8(after) == 0xFF) ++after;
      if (after >= file.size()) return header;  // cut inside the data: the library says so
      const std::uint32_t code = bytes.u8(after);
      if (code == 0x00) {
        header.imageData += 1;
        at = after + 1;
      } else if (code >= 0xD0 && code <= 0xD7) {
        at = after + 1;
      } else {
        break;
      }
    }
  }
}

}  // namespace

ImageHeader readImageHeader(std::string_view bytes) {
  if (bytes.starts_with(kPngSignature)) return readPng(Bytes(bytes));
  if (bytes.starts_with("BM")) return readBmp(Bytes(bytes));
  if (bytes.starts_with("GIF87a") || bytes.starts_with("GIF89a")) return readGif(Bytes(bytes));
  if (bytes.starts_with("\xFF\xD8")) return readJpeg(bytes);
  return ImageHeader{};
}

}  // namespace vaxo::importers
