#include "importers/bmp_reader.hpp"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "importers/image_header.hpp"

// Invariants: every byte is read through u8, which reads 0 past the end,
// though decodeInto is only called once readHeader has found every row
// within the bytes; offsets and sizes are 64-bit, so no product of two
// 32-bit fields wraps.

namespace vaxo::importers {

namespace {

constexpr std::uint64_t kFileHeader = 14;
constexpr std::uint32_t kRgb = 0;
constexpr std::uint32_t kRle8 = 1;
constexpr std::uint32_t kRle4 = 2;
constexpr std::uint32_t kBitfields = 3;
constexpr std::uint32_t kOpaque = 0xFF000000U;
constexpr std::string_view kBmpCorrupt = "its BMP header is corrupt";

BmpReader::Field fieldOf(std::uint32_t mask) noexcept {
  BmpReader::Field field;
  field.mask = mask;
  if (mask != 0) {
    field.shift = static_cast<std::uint32_t>(std::countr_zero(mask));
    field.largest = mask >> field.shift;
  }
  return field;
}

// The field's bits scaled to 0..255, rounded down as the Python imaging
// library scales 5 and 6 bits.
std::uint32_t scaled(const BmpReader::Field& field, std::uint32_t value) noexcept {
  const std::uint32_t bits = (value & field.mask) >> field.shift;
  if (field.largest == 255) return bits;
  if (field.largest == 0) return 0;
  return static_cast<std::uint32_t>(std::uint64_t{bits} * 255 / field.largest);
}

}  // namespace

std::uint32_t BmpReader::u8(std::uint64_t at) const noexcept {
  return at < bytes_.size() ? static_cast<unsigned char>(bytes_[static_cast<std::size_t>(at)]) : 0;
}
std::uint32_t BmpReader::le16(std::uint64_t at) const noexcept { return u8(at) | u8(at + 1) << 8; }
std::uint32_t BmpReader::le32(std::uint64_t at) const noexcept { return le16(at) | le16(at + 2) << 16; }

// The header sizes of the format's versions: OS/2's first of 12 bytes and
// its second of 16 to 64, Windows' of 40 to 124. Those read here are
// below; another of these is a kind not read, and any other size corrupt.
namespace {

bool headerSizeExists(std::uint32_t size) noexcept {
  return size == 12 || (size >= 16 && size <= 64) || size == 108 || size == 124;
}

}  // namespace

bool BmpReader::readHeader() noexcept {
  const std::uint32_t size = le32(kFileHeader);
  if (bytes_.size() < kFileHeader + 4) {
    failure_ = kCutHeader;
    return false;
  }
  // The file header declares the file's size: a file that holds as many
  // bytes was not cut, so what runs past its end is a length that was
  // changed.
  const std::uint32_t declaredSize = le32(2);
  const bool whole = declaredSize != 0 && bytes_.size() >= declaredSize;
  const std::string_view cutHeader = whole ? kBmpCorrupt : kCutHeader;
  if (size != 12 && size != 40 && size != 52 && size != 56 && size != 64 && size != 108 && size != 124) {
    failure_ = headerSizeExists(size) ? std::string_view("its BMP header is of a kind not read") : kBmpCorrupt;
    return false;
  }
  const bool os2 = size == 12;
  // With BI_BITFIELDS, a header of 40 bytes is followed by the three masks.
  std::uint64_t headerEnd = kFileHeader + size;
  if (bytes_.size() < headerEnd) {
    failure_ = cutHeader;
    return false;
  }
  std::int64_t height = 0;
  std::uint32_t planes = 0;
  std::uint32_t compression = kRgb;
  std::uint32_t declared = 0;  // palette entries; 0 for all that the bits can index
  if (os2) {
    width_ = le16(18);
    height = le16(20);
    planes = le16(22);
    bits_ = le16(24);
  } else {
    const auto width = static_cast<std::int32_t>(le32(18));
    height = static_cast<std::int32_t>(le32(22));
    planes = le16(26);
    bits_ = le16(28);
    compression = le32(30);
    declared = le32(46);
    if (width < 0) {
      failure_ = kBmpCorrupt;
      return false;
    }
    width_ = static_cast<std::uint32_t>(width);
  }
  topDown_ = height < 0;
  height_ = static_cast<std::uint32_t>(height < 0 ? -height : height);
  pixels_ = le32(10);
  if (compression == kRle8 || compression == kRle4) {
    failure_ = "it is a run-length coded BMP, which is not read";
    return false;
  }
  // JPEG, PNG, masks with alpha, and the CMYK kinds.
  const bool otherCompression = (compression >= 4 && compression <= 6) || (compression >= 11 && compression <= 13);
  if (compression != kRgb && compression != kBitfields) {
    failure_ = otherCompression ? std::string_view("it is a compressed BMP") : kBmpCorrupt;
    return false;
  }
  if (bits_ != 1 && bits_ != 4 && bits_ != 8 && bits_ != 16 && bits_ != 24 && bits_ != 32) {
    // Of the depths the format has, 0 (a JPEG or PNG inside), 2 and 64 are
    // not read; any other is corrupt.
    failure_ = bits_ == 0 || bits_ == 2 || bits_ == 64 ? std::string_view("its BMP bit depth is not read") : kBmpCorrupt;
    return false;
  }
  if (compression == kBitfields) {
    if (bits_ < 16) {
      failure_ = kBmpCorrupt;
      return false;
    }
    const std::uint64_t masks = kFileHeader + 40;
    if (size == 40) headerEnd += 12;
    if (bytes_.size() < headerEnd) {
      failure_ = cutHeader;
      return false;
    }
    red_ = fieldOf(le32(masks));
    green_ = fieldOf(le32(masks + 4));
    blue_ = fieldOf(le32(masks + 8));
    // Only a pixel of 32 bits has an alpha of its own, where the header
    // holds a mask for it.
    alpha_ = fieldOf(bits_ == 32 && size >= 56 ? le32(masks + 12) : 0);
  } else if (bits_ == 16) {
    red_ = fieldOf(0x7C00);
    green_ = fieldOf(0x03E0);
    blue_ = fieldOf(0x001F);
  } else {
    red_ = fieldOf(0xFF0000);
    green_ = fieldOf(0x00FF00);
    blue_ = fieldOf(0x0000FF);
  }
  // A palette of more entries than the bits can index is not the format's.
  if (planes != 1 || pixels_ < headerEnd || (bits_ <= 8 && declared > (1U << bits_))) {
    failure_ = kBmpCorrupt;
    return false;
  }
  if (bits_ <= 8) {
    // The entries between the header and the pixels, as many as declared.
    const std::uint64_t entry = os2 ? 3 : 4;
    const std::uint64_t indexed = std::uint64_t{1} << bits_;
    const std::uint64_t room = (std::min<std::uint64_t>(pixels_, bytes_.size()) - headerEnd) / entry;
    const std::uint64_t count = std::min({declared == 0 ? indexed : declared, indexed, room});
    palette_.fill(kOpaque);
    for (std::uint64_t i = 0; i < count; ++i) {
      const std::uint64_t at = headerEnd + i * entry;
      palette_[static_cast<std::size_t>(i)] = kOpaque | u8(at + 2) << 16 | u8(at + 1) << 8 | u8(at);
    }
  }
  stride_ = (std::uint64_t{width_} * bits_ + 31) / 32 * 4;
  // Rows are padded to four bytes; the last row's padding is not read.
  const std::uint64_t rowBytes = (std::uint64_t{width_} * bits_ + 7) / 8;
  if (width_ > 0 && height_ > 0) {
    const std::uint64_t available = bytes_.size() > pixels_ ? bytes_.size() - pixels_ : 0;
    if (available < rowBytes || (available - rowBytes) / stride_ < height_ - std::uint64_t{1}) {
      shortfall_ = whole ? kDeclaresMoreThanItHolds : kCutData;
    }
  }
  return true;
}

std::uint32_t BmpReader::fromFields(std::uint32_t value) const noexcept {
  const std::uint32_t alpha = alpha_.mask != 0 ? scaled(alpha_, value) : 0xFF;
  return alpha << 24 | scaled(red_, value) << 16 | scaled(green_, value) << 8 | scaled(blue_, value);
}

bool BmpReader::decodeInto(std::uint32_t* argb) const noexcept {
  for (std::uint32_t row = 0; row < height_; ++row) {
    const std::uint64_t at = pixels_ + row * stride_;
    std::uint32_t* out = argb + std::size_t{topDown_ ? row : height_ - 1 - row} * width_;
    switch (bits_) {
      case 1:
      case 4:
      case 8: {
        // Indices from the high bits of each byte down.
        const std::uint32_t perByte = 8 / bits_;
        const std::uint32_t mask = (1U << bits_) - 1;
        for (std::uint32_t x = 0; x < width_; ++x) {
          const std::uint32_t byte = u8(at + x / perByte);
          const std::uint32_t shift = 8 - bits_ * (x % perByte + 1);
          out[x] = palette_[(byte >> shift) & mask];
        }
        break;
      }
      case 16:
        for (std::uint32_t x = 0; x < width_; ++x) out[x] = fromFields(le16(at + 2 * std::uint64_t{x}));
        break;
      case 24:
        for (std::uint32_t x = 0; x < width_; ++x) {
          const std::uint64_t p = at + 3 * std::uint64_t{x};
          out[x] = fromFields(u8(p) | u8(p + 1) << 8 | u8(p + 2) << 16);
        }
        break;
      default:
        for (std::uint32_t x = 0; x < width_; ++x) out[x] = fromFields(le32(at + 4 * std::uint64_t{x}));
        break;
    }
  }
  return true;
}

}  // namespace vaxo::importers
