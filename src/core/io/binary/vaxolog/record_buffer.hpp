#pragma once
// The byte block a log record is encoded into before it goes to the output
// channel: owned memory with a position and a limit (written bytes are
// [0, position) while filling), and a byte order for the multi-byte puts.
// Every put checks the room first and fails with BufferOverflowError,
// leaving what was put before it. A block of capacity 0 allocates nothing.
// Not thread-safe.
//
//   RecordBuffer buffer(24);
//   buffer.putInt(kFeedbackMagic);

#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace vaxo::core::io::binary::vaxolog {

class RecordBuffer {
 public:
  // IllegalArgumentError for a negative capacity.
  explicit RecordBuffer(std::int32_t capacity = 0, std::endian byteOrder = std::endian::big);
  RecordBuffer(RecordBuffer&&) noexcept = default;
  RecordBuffer& operator=(RecordBuffer&&) noexcept = default;

  std::int32_t capacity() const noexcept { return capacity_; }
  std::int32_t position() const noexcept { return position_; }
  std::int32_t limit() const noexcept { return limit_; }
  std::int32_t remaining() const noexcept { return limit_ - position_; }
  std::endian order() const noexcept { return order_; }
  RecordBuffer& order(std::endian byteOrder) noexcept {
    order_ = byteOrder;
    return *this;
  }
  // Position 0, limit the capacity.
  RecordBuffer& clear() noexcept {
    position_ = 0;
    limit_ = capacity_;
    return *this;
  }
  // Limit the position, position 0.
  RecordBuffer& flip() noexcept {
    limit_ = position_;
    position_ = 0;
    return *this;
  }
  // The bytes between position and limit.
  std::span<std::byte> remainingBytes() noexcept {
    return {bytes_.get() + position_, static_cast<std::size_t>(limit_ - position_)};
  }
  // The bytes put so far while filling, [0, position).
  std::span<const std::byte> written() const noexcept {
    return {bytes_.get(), static_cast<std::size_t>(position_)};
  }

  void putShort(std::int16_t value) { putPrimitive(static_cast<std::uint64_t>(static_cast<std::uint16_t>(value)), 2); }
  void putInt(std::int32_t value) { putPrimitive(static_cast<std::uint64_t>(static_cast<std::uint32_t>(value)), 4); }
  void putLong(std::int64_t value) { putPrimitive(static_cast<std::uint64_t>(value), 8); }
  void putBytes(std::span<const std::byte> bytes);

 private:
  void putPrimitive(std::uint64_t value, std::int32_t size);

  std::unique_ptr<std::byte[]> bytes_;
  std::int32_t capacity_ = 0;
  std::int32_t position_ = 0;
  std::int32_t limit_ = 0;
  std::endian order_ = std::endian::big;
};

}  // namespace vaxo::core::io::binary::vaxolog
