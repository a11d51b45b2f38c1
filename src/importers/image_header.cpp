#include "importers/image_header.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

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
  std::uint32_t be16(std::uint64_t at) noexcept { return u8(at) << 8 | u8(at + 1); }
  std::uint32_t be32(std::uint64_t at) noexcept { return u8(at) << 24 | u8(at + 1) << 16 | u8(at + 2) << 8 | u8(at + 3); }
  std::string_view text(std::uint64_t at, std::size_t length) const noexcept {
    return at + length <= bytes_.size() ? bytes_.substr(static_cast<std::size_t>(at), length) : std::string_view();
  }

 private:
  std::string_view bytes_;
  bool pastEnd_ = false;
};

ImageHeader headerOf(ImageFormat format) noexcept {
  ImageHeader header;
  header.format = format;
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

ImageHeader readPng(Bytes bytes, std::string_view file) {
  ImageHeader header = headerOf(ImageFormat::kPng);
  constexpr std::size_t kChunkHeader = 8;  // length, type
  constexpr std::size_t kIhdr = 13;
  constexpr std::size_t kChecksum = 4;
  constexpr std::size_t kIend = kChunkHeader + kChecksum;
  header.endsWhole = file.size() >= kPngSignature.size() + kIend && file.substr(file.size() - 8, 4) == "IEND";
  // IHDR whole, its checksum too, though that is not checked.
  if (bytes.size() < kPngSignature.size() + kChunkHeader + kIhdr + kChecksum) return refuse(header, kCutHeader);
  if (bytes.be32(8) != kIhdr || bytes.text(12, 4) != "IHDR") return refuse(header, "its first chunk is not IHDR");
  header.width = bytes.be32(16);
  header.height = bytes.be32(20);
  const std::uint32_t depth = bytes.u8(24);
  const std::uint32_t colorType = bytes.u8(25);
  // A decoder may reserve room for a chunk's data from the length it
  // declares, before it reads the data: an 84-byte file declaring a chunk
  // of a gigabyte made one reserve two. So each chunk's length is checked
  // against the bytes the file still holds, over the chunks its decoder is
  // fed (png_chunks.hpp), which are also the image data counted here. A
  // chunk that runs past the end of a file that ends with IEND was changed;
  // of another file, it was cut: inside the image data the decoder is fed
  // what there is, as a file whose rows are all present loads.
  std::uint64_t compressed = 0;
  bool inData = false;
  std::uint64_t walked = kPngSignature.size();
  PngChunks chunks(file);
  for (PngChunk chunk; chunks.next(chunk);) {
    inData = inData || chunk.type == "IDAT";
    // A chunk's type is four letters.
    if (!std::all_of(chunk.type.begin(), chunk.type.end(),
                     [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); })) {
      return refuse(header, inData ? kCorruptData : kCorruptHeader);
    }
    walked = static_cast<std::uint64_t>(chunk.bytes.data() + chunk.bytes.size() - file.data());
    if (chunk.pastEnd && header.endsWhole) return refuse(header, inData ? kCorruptData : kCorruptHeader);
    if (chunk.pastEnd && !inData) return refuse(header, kCutHeader);
    if (chunk.type == "IDAT") compressed += chunk.dataBytes;
  }
  header.reachedEnd = file.size() - walked < kChunkHeader;
  header.beforeData = !inData;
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
  // A row's filter byte aside, every pixel's bits are in the inflated data;
  // where the file ends before the data could hold them, it is cut.
  const std::uint64_t pixels = std::uint64_t{header.width} * header.height;
  if (pixels > compressed * kDeflateBestRatio * 8 / (channels * depth)) {
    if (!header.reachedEnd || header.endsWhole) return refuse(header, kDeclaresMoreThanItHolds);
    return refuse(header, header.beforeData ? kCutHeader : kCutData);
  }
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
// the scans among it, is the library's to read and refuse, but for the
// first frame marker and a marker among the scans that the library refuses
// (of no kind it reads, a second frame or start of image), noted here.
bool refusedAmongScans(std::uint32_t marker) noexcept {
  if (marker == 0xC4 || marker == 0xCC) return false;  // tables
  return (marker >= 0x02 && marker <= 0xD8 && !(marker >= 0xD0 && marker <= 0xD7)) || marker == 0xDE ||
         marker == 0xDF || (marker >= 0xF0 && marker <= 0xFD);
}

ImageHeader readJpeg(std::string_view file) {
  Bytes bytes(file);
  ImageHeader header = headerOf(ImageFormat::kJpeg);
  header.endsWhole = file.size() >= 4 && file.ends_with("\xFF\xD9");
  bool inScans = false;
  std::uint64_t at = 2;
  for (;;) {
    while (at < file.size() && bytes.u8(at) != 0xFF) ++at;
    while (at < file.size() && bytes.u8(at) == 0xFF) ++at;  // fill bytes
    if (at >= file.size()) {
      header.reachedEnd = true;
      return header;
    }
    const std::uint32_t marker = bytes.u8(at++);
    if (marker == 0xD9) return header;  // end of image
    if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {
      header.jpegBadMarker = header.jpegBadMarker || (inScans && marker == 0xD8);
      continue;  // no length
    }
    if (inScans && refusedAmongScans(marker)) header.jpegBadMarker = true;
    if (header.jpegFrame == 0 && marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xCC) {
      header.jpegFrame = marker;
    }
    at += std::max<std::uint64_t>(bytes.be16(at), 2);
    if (marker != 0xDA || at >= file.size()) continue;
    inScans = true;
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
      if (after >= file.size()) {  // cut inside the data: the library says so
        header.reachedEnd = true;
        return header;
      }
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

// The signatures, and whether the bytes are a part of one alone: a file
// cut inside its signature.
constexpr std::string_view kSignatures[] = {kPngSignature, "BM", "GIF87a", "GIF89a", "\xFF\xD8"};

bool cutInSignature(std::string_view bytes) noexcept {
  for (const std::string_view signature : kSignatures) {
    if (!bytes.empty() && bytes.size() < signature.size() && signature.starts_with(bytes)) return true;
  }
  return false;
}

}  // namespace

ImageHeader readImageHeader(std::string_view bytes) {
  if (bytes.starts_with(kPngSignature)) return readPng(Bytes(bytes), bytes);
  // Their readers check what they read (bmp_reader.hpp, gif_reader.hpp).
  if (bytes.starts_with("BM")) return headerOf(ImageFormat::kBmp);
  if (bytes.starts_with("GIF87a") || bytes.starts_with("GIF89a")) return headerOf(ImageFormat::kGif);
  if (bytes.starts_with("\xFF\xD8")) return readJpeg(bytes);
  return cutInSignature(bytes) ? refuse(ImageHeader{}, kCutHeader) : ImageHeader{};
}

}  // namespace vaxo::importers
