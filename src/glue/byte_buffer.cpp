/*
 * Implements a cursor over bytes held elsewhere. The checked setters and the unchecked resets both
 * keep position within limit and limit within capacity, which lets slicing and the remaining count
 * go without checks. Only the private constructor can set an owner; copies and slices carry none.
 */
#include "glue/byte_buffer.hpp"

#include <limits>

#include "util/errors.hpp"

namespace vaxo::glue {

using vaxo::util::IllegalArgumentError;

ByteBuffer ByteBuffer::wrap(std::span<std::byte> bytes) {
  if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    throw IllegalArgumentError("buffer size out of range: " + std::to_string(bytes.size()));
  }
  return ByteBuffer(bytes.data(), static_cast<std::int32_t>(bytes.size()), false, false, nullptr);
}

ByteBuffer::ByteBuffer(std::byte* base, std::int32_t capacity, bool direct, bool readOnly,
                       NativeMemory* owner) noexcept
    : base_(base),
      capacity_(capacity),
      limit_(capacity),
      position_(0),
      direct_(direct),
      readOnly_(readOnly),
      owner_(owner) {}

// Copies the cursor as it stands but drops the owner, so only the original can lead to a release
// of the memory.
ByteBuffer::ByteBuffer(const ByteBuffer& other) noexcept
    : base_(other.base_),
      capacity_(other.capacity_),
      limit_(other.limit_),
      position_(other.position_),
      direct_(other.direct_),
      readOnly_(other.readOnly_),
      owner_(nullptr) {}

ByteBuffer& ByteBuffer::operator=(const ByteBuffer& other) noexcept {
  base_ = other.base_;
  capacity_ = other.capacity_;
  limit_ = other.limit_;
  position_ = other.position_;
  direct_ = other.direct_;
  readOnly_ = other.readOnly_;
  // Cleared even when the source has an owner, as in the copy constructor.
  owner_ = nullptr;
  return *this;
}

ByteBuffer& ByteBuffer::position(std::int32_t newPosition) {
  if (newPosition < 0 || newPosition > limit_) {
    throw IllegalArgumentError("position " + std::to_string(newPosition) + " outside 0.." + std::to_string(limit_));
  }
  position_ = newPosition;
  return *this;
}

ByteBuffer& ByteBuffer::limit(std::int32_t newLimit) {
  if (newLimit < 0 || newLimit > capacity_) {
    throw IllegalArgumentError("limit " + std::to_string(newLimit) + " outside 0.." + std::to_string(capacity_));
  }
  limit_ = newLimit;
  // With position 12, a new limit of 8 moves the position to 8; without this, remaining() would be
  // negative.
  if (position_ > limit_) position_ = limit_;
  return *this;
}

ByteBuffer& ByteBuffer::clear() noexcept {
  position_ = 0;
  limit_ = capacity_;
  return *this;
}

ByteBuffer& ByteBuffer::flip() noexcept {
  // The limit must take the old position before that is reset: position 5 and limit 16 become 0
  // and 5.
  limit_ = position_;
  position_ = 0;
  return *this;
}

ByteBuffer ByteBuffer::slice() const noexcept {
  // A null base stays null. Otherwise, position 8 and limit 24 give a slice of capacity 16
  // starting at byte 8.
  std::byte* start = base_ == nullptr ? nullptr : base_ + position_;
  return ByteBuffer(start, remaining(), direct_, readOnly_, nullptr);
}

std::string ByteBuffer::toString() const {
  return std::string(direct_ ? "DirectByteBuffer" : "HeapByteBuffer") + "[pos=" + std::to_string(position_) +
         " lim=" + std::to_string(limit_) + " cap=" + std::to_string(capacity_) + "]";
}

}  // namespace vaxo::glue
