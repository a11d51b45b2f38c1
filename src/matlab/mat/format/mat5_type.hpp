#pragma once
// The data types of the MAT level-5 format with their type numbers and
// element sizes, and the element writers: tags (full and small), padding to
// 8 bytes and whole elements from bytes, 32-bit integers or a buffer. Every
// byte count is computed in 64 bits and narrowed once (Casts::sint32), so
// sizes are known exactly before anything is written.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "matlab/mat/types/matlab_type.hpp"
#include "matlab/mat/types/sink.hpp"
#include "matlab/mat/util/byte_buffer.hpp"

namespace vaxo::matlab::mat::format {

class Mat5Type {
 public:
  enum Value : std::uint8_t {
    Int8 = 1,
    UInt8 = 2,
    Int16 = 3,
    UInt16 = 4,
    Int32 = 5,
    UInt32 = 6,
    Single = 7,
    Double = 9,
    Int64 = 12,
    UInt64 = 13,
    Matrix = 14,
    Compressed = 15,
    Utf8 = 16,
    Utf16 = 17,
    Utf32 = 18,
  };

  constexpr Mat5Type(Value value) noexcept : value_(value) {}  // NOLINT: the constants convert
  constexpr operator Value() const noexcept { return value_; }

  static const std::array<Mat5Type, 15>& values() noexcept;
  // IllegalArgumentError "Not a numerical type: <class>".
  static Mat5Type fromNumericalType(types::MatlabType type);

  constexpr std::int32_t id() const noexcept { return value_; }
  std::int32_t bytesPerElement() const noexcept;
  std::string_view name() const noexcept;

  // n elements as a byte count (IllegalArgumentError beyond int32).
  std::int32_t getNumBytes(std::int64_t n) const;
  // Tag, data and padding of a whole element of n elements.
  std::int32_t computeSerializedSize(std::int64_t n) const;
  std::int32_t getPadding(std::int64_t numBytes, bool packed) const;
  void writeTag(std::int64_t n, bool packed, types::Sink& sink) const;
  void writePadding(std::int64_t n, types::Sink& sink) const;
  // IllegalArgumentError "Not a byte tag type" before anything is written.
  void writeBytesWithTag(std::span<const std::byte> bytes, types::Sink& sink) const;
  // IllegalArgumentError "Not an integer tag type" before anything is written.
  void writeIntsWithTag(std::span<const std::int32_t> values, types::Sink& sink) const;
  // The bytes from position to limit as one element; the position is back
  // where it was afterwards. IllegalArgumentError "Buffer order does not
  // match sink order" for multi-byte types in another order than the sink's.
  void writeByteBufferWithTag(util::ByteBuffer& buffer, types::Sink& sink) const;

 private:
  Value value_;
};

}  // namespace vaxo::matlab::mat::format
