/*
 * Computes the sizes of level-5 elements and writes their tags, data and padding. The three
 * writers of whole elements validate first, then call writeTag() with the small form allowed,
 * write the data and finish with writePadding(). The size, tag and padding methods must agree that
 * up to 4 data bytes take a 4-byte tag and more take 8; otherwise computeSerializedSize() would
 * differ from what is written.
 */
#include "matlab/mat/format/mat5_type.hpp"

#include <string>

#include "matlab/mat/util/casts.hpp"
#include "util/errors.hpp"

namespace vaxo::matlab::mat::format {

using vaxo::util::IllegalArgumentError;

namespace {

constexpr std::byte kZeros[8]{};

std::int32_t tagSize(std::int64_t numBytes) { return numBytes <= 4 ? 4 : 8; }

}  // namespace

// The position in this array is not the type number: Double has number 9 but index 7.
const std::array<Mat5Type, 15>& Mat5Type::values() noexcept {
  static constexpr std::array<Mat5Type, 15> kValues = {Int8,   UInt8,  Int16,  UInt16, Int32,      UInt32,
                                                       Single, Double, Int64,  UInt64, Matrix,     Compressed,
                                                       Utf8,   Utf16,  Utf32};
  return kValues;
}

Mat5Type Mat5Type::fromNumericalType(types::MatlabType type) {
  using types::MatlabType;
  switch (type) {
    case MatlabType::Int8: return Int8;
    case MatlabType::UInt8: return UInt8;
    case MatlabType::Int16: return Int16;
    case MatlabType::UInt16: return UInt16;
    case MatlabType::Int32: return Int32;
    case MatlabType::UInt32: return UInt32;
    case MatlabType::Int64: return Int64;
    case MatlabType::UInt64: return UInt64;
    case MatlabType::Single: return Single;
    case MatlabType::Double: return Double;
    default: throw IllegalArgumentError("Not a numerical type: " + std::string(types::toString(type)));
  }
}

// Matrix, Compressed and the Utf types count as 1, so for them an element count is already a byte
// count.
std::int32_t Mat5Type::bytesPerElement() const noexcept {
  switch (value_) {
    case Int16:
    case UInt16: return 2;
    case Int32:
    case UInt32:
    case Single: return 4;
    case Double:
    case Int64:
    case UInt64: return 8;
    default: return 1;
  }
}

std::string_view Mat5Type::name() const noexcept {
  switch (value_) {
    case Int8: return "Int8";
    case UInt8: return "UInt8";
    case Int16: return "Int16";
    case UInt16: return "UInt16";
    case Int32: return "Int32";
    case UInt32: return "UInt32";
    case Single: return "Single";
    case Double: return "Double";
    case Int64: return "Int64";
    case UInt64: return "UInt64";
    case Matrix: return "Matrix";
    case Compressed: return "Compressed";
    case Utf8: return "Utf8";
    case Utf16: return "Utf16";
    case Utf32: return "Utf32";
  }
  // Reached only by a value that is none of the enumerators.
  return "";
}

// The product is formed in 64 bits: 300,000,000 doubles are 2,400,000,000 bytes, which is beyond
// int32 and refused instead of wrapping.
std::int32_t Mat5Type::getNumBytes(std::int64_t n) const { return util::Casts::sint32(n * bytesPerElement()); }

std::int32_t Mat5Type::computeSerializedSize(std::int64_t n) const {
  const std::int64_t numBytes = getNumBytes(n);
  const std::int64_t total = tagSize(numBytes) + numBytes;
  if (value_ == Matrix || value_ == Compressed) return util::Casts::sint32(total);
  // Rounds up to a multiple of 8: 3 bytes with a 4-byte tag are 7 and become 8; 5 bytes with an
  // 8-byte tag are 13 and become 16.
  return util::Casts::sint32((total + 7) / 8 * 8);
}

// Takes bytes, not elements, and lets the caller state the tag form: 3 bytes need 1 byte of
// padding after a small tag and 5 after a full one. The outer remainder turns 8 into 0 when the
// element already ends on a boundary.
std::int32_t Mat5Type::getPadding(std::int64_t numBytes, bool packed) const {
  if (value_ == Matrix || value_ == Compressed) return 0;
  const std::int64_t t = packed ? 4 : 8;
  return static_cast<std::int32_t>((8 - (t + numBytes) % 8) % 8);
}

void Mat5Type::writeTag(std::int64_t n, bool packed, types::Sink& sink) const {
  const std::int32_t numBytes = getNumBytes(n);
  if (packed && numBytes <= 4) {
    // Three UInt8 values (type 2) give 3 << 16 | 2 = 0x00030002.
    sink.writeInt(static_cast<std::int32_t>((static_cast<std::uint32_t>(numBytes) << 16) |
                                            static_cast<std::uint32_t>(id())));
  } else {
    sink.writeInt(id());
    sink.writeInt(numBytes);
  }
}

// Assumes the small tag for up to 4 bytes, as writeTag() chooses when packed is true.
void Mat5Type::writePadding(std::int64_t n, types::Sink& sink) const {
  const std::int32_t numBytes = getNumBytes(n);
  if (value_ == Matrix || value_ == Compressed) return;
  const auto padding = static_cast<std::size_t>((8 - (tagSize(numBytes) + numBytes) % 8) % 8);
  if (padding > 0) sink.writeBytes(kZeros, 0, padding);
}

void Mat5Type::writeBytesWithTag(std::span<const std::byte> bytes, types::Sink& sink) const {
  // This tests the element size only, so Matrix, Compressed and the Utf types are accepted as well
  // as Int8 and UInt8.
  if (bytesPerElement() != 1) throw IllegalArgumentError("Not a byte tag type");
  const auto n = static_cast<std::int64_t>(bytes.size());
  writeTag(n, true, sink);
  sink.writeBytes(bytes, 0, bytes.size());
  writePadding(n, sink);
}

void Mat5Type::writeIntsWithTag(std::span<const std::int32_t> values, types::Sink& sink) const {
  // Tested by type and not by size, because Single also has 4 bytes.
  if (value_ != Int32 && value_ != UInt32) throw IllegalArgumentError("Not an integer tag type");
  const auto n = static_cast<std::int64_t>(values.size());
  writeTag(n, true, sink);
  sink.writeInts(values, 0, values.size());
  writePadding(n, sink);
}

void Mat5Type::writeByteBufferWithTag(util::ByteBuffer& buffer, types::Sink& sink) const {
  // The buffer's bytes are passed on as they lie, while the tag follows the sink's order;
  // single-byte types have no order to match.
  if (bytesPerElement() > 1 && buffer.order() != sink.order()) {
    throw IllegalArgumentError("Buffer order does not match sink order");
  }
  const auto size = static_cast<std::size_t>(bytesPerElement());
  // A partial element at the end would make the tag's count lie about the bytes.
  if (buffer.remaining() % size != 0) throw IllegalArgumentError("Buffer does not hold whole elements");
  // Converted to elements because writeTag() and writePadding() multiply by the element size
  // again.
  const auto n = static_cast<std::int64_t>(buffer.remaining() / size);
  // Remembered before the write, which may move the position, so that the caller can read the same
  // bytes again.
  const std::size_t start = buffer.position();
  writeTag(n, true, sink);
  sink.writeByteBuffer(buffer);
  writePadding(n, sink);
  buffer.position(start);
}

}  // namespace vaxo::matlab::mat::format
