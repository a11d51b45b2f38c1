#pragma once
// A window onto a block of bytes with a position, a limit and a capacity
// (0 <= position <= limit <= capacity); indexes count from the block's byte 0.
// A heap buffer views bytes the caller owns and keeps alive; a direct buffer
// views native memory owned by a NativeMemory (allocated or file-mapped). A
// buffer never owns its bytes. Copying a buffer makes a duplicate: the same
// bytes with their own position and limit, and never the owner of the memory,
// so a release through a copy is refused. Not thread-safe.
//
//   ByteBuffer heap = ByteBuffer::wrap(std::span(bytes));  // not direct
//   ByteBuffer part = region.buffer().position(8).slice(); // direct view

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace vaxo::glue {

class NativeMemory;

class ByteBuffer {
 public:
  // A heap buffer over the caller's bytes: position 0, limit and capacity the
  // size. IllegalArgumentError when the size exceeds the 32-bit range.
  static ByteBuffer wrap(std::span<std::byte> bytes);

  ByteBuffer(const ByteBuffer& other) noexcept;
  ByteBuffer& operator=(const ByteBuffer& other) noexcept;
  ~ByteBuffer() = default;

  std::int32_t position() const noexcept { return position_; }
  std::int32_t limit() const noexcept { return limit_; }
  std::int32_t capacity() const noexcept { return capacity_; }
  std::int32_t remaining() const noexcept { return limit_ - position_; }
  bool hasRemaining() const noexcept { return position_ < limit_; }

  // IllegalArgumentError outside 0..limit.
  ByteBuffer& position(std::int32_t newPosition);
  // IllegalArgumentError outside 0..capacity; a position beyond the new limit
  // moves back to it.
  ByteBuffer& limit(std::int32_t newLimit);
  // Position 0, limit the capacity.
  ByteBuffer& clear() noexcept;
  // Limit the position, position 0: what was written becomes readable.
  ByteBuffer& flip() noexcept;

  bool isDirect() const noexcept { return direct_; }
  bool isReadOnly() const noexcept { return readOnly_; }
  // Byte 0 of the buffer (not the position); null for an empty direct buffer.
  std::byte* data() const noexcept { return base_; }
  // The memory's owner when this is the buffer a NativeMemory hands out,
  // else null (heap buffers, duplicates, slices).
  NativeMemory* owner() const noexcept { return owner_; }

  ByteBuffer duplicate() const noexcept { return *this; }
  // The bytes from position to limit as a buffer of their own, position 0.
  ByteBuffer slice() const noexcept;

  // Kind and cursor, e.g. "HeapByteBuffer[pos=4 lim=16 cap=16]".
  std::string toString() const;

 private:
  friend class NativeMemory;

  ByteBuffer(std::byte* base, std::int32_t capacity, bool direct, bool readOnly, NativeMemory* owner) noexcept;

  // Byte 0 of the viewed block.
  std::byte* base_;
  std::int32_t capacity_;
  std::int32_t limit_;
  std::int32_t position_;
  bool direct_;
  bool readOnly_;
  // Set only in the one buffer that stands for the whole block of its owner.
  NativeMemory* owner_;
};

}  // namespace vaxo::glue
