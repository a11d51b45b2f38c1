#pragma once
// A block of bytes with a capacity, a position, a limit and a declared byte
// order: the buffer every array, sink and allocator of the library works
// on. Its memory is one of
//   - ordinary memory, owned and freed with the buffer object;
//   - a native block (calloc), freed at once by Unsafe9R::invokeCleaner or,
//     if nobody did, when the owning buffer object goes;
//   - a mapped file region, unmapped the same way;
//   - a view (slice) of another buffer, which keeps that buffer alive but
//     never frees its memory.
// Buffers are shared by reference (std::shared_ptr), as a compression task
// and its writer hand them on. A buffer is used by one thread at a time;
// nothing locks.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "matlab/mat/util/byte_order.hpp"

namespace vaxo::matlab::mat::util {

class ByteBuffer;
using BufferPtr = std::shared_ptr<ByteBuffer>;

class ByteBuffer {
 public:
  enum class Kind { Heap, Native, Mapped, View };

  // numBytes zero bytes of ordinary memory. IllegalArgumentError for a
  // negative count.
  static BufferPtr allocate(std::int64_t numBytes);
  // numBytes zero bytes of native memory. IllegalArgumentError for a
  // negative count; std::bad_alloc when the system has none.
  static BufferPtr allocateNative(std::int64_t numBytes);
  // Takes over a mapping of numBytes at address (from mmap); it is unmapped
  // by invokeCleaner or with the buffer.
  static BufferPtr adoptMapping(void* address, std::size_t numBytes);
  // The bytes of buffer from offset to its capacity, little-endian, at
  // position 0 with the limit at the end.
  static BufferPtr slice(const BufferPtr& buffer, std::size_t offset);

  ByteBuffer(const ByteBuffer&) = delete;
  ByteBuffer& operator=(const ByteBuffer&) = delete;
  ~ByteBuffer();

  std::byte* data() noexcept { return data_; }
  const std::byte* data() const noexcept { return data_; }
  std::size_t capacity() const noexcept { return capacity_; }
  std::size_t position() const noexcept { return position_; }
  std::size_t limit() const noexcept { return limit_; }
  std::size_t remaining() const noexcept { return limit_ > position_ ? limit_ - position_ : 0; }
  ByteOrder order() const noexcept { return order_; }
  Kind kind() const noexcept { return kind_; }
  // Native blocks, mappings and views of them: memory outside the heap.
  bool isDirect() const noexcept { return kind_ != Kind::Heap && !heapView_; }
  bool isFreed() const noexcept { return freed_; }

  // IllegalArgumentError when the new position is beyond the limit.
  ByteBuffer& position(std::size_t position);
  // IllegalArgumentError beyond the capacity; a position past the new
  // limit moves to it.
  ByteBuffer& limit(std::size_t limit);
  ByteBuffer& order(ByteOrder order) noexcept {
    order_ = order;
    return *this;
  }
  ByteBuffer& rewind() noexcept {
    position_ = 0;
    return *this;
  }
  // Limit to the position, position to 0.
  ByteBuffer& flip() noexcept {
    limit_ = position_;
    position_ = 0;
    return *this;
  }
  ByteBuffer& clear() noexcept {
    position_ = 0;
    limit_ = capacity_;
    return *this;
  }

  // "<kind>[pos=.. lim=.. cap=..]", for messages.
  std::string describe() const;

 private:
  friend class Unsafe9R;
  ByteBuffer(std::byte* data, std::size_t capacity, Kind kind);
  void freeNow();

  std::byte* data_;
  std::size_t capacity_;
  std::size_t position_ = 0;
  std::size_t limit_;
  ByteOrder order_ = ByteOrder::BigEndian;
  Kind kind_;
  bool freed_ = false;
  bool heapView_ = false;                  // a view of ordinary memory
  std::unique_ptr<std::byte[]> heap_;      // the memory of a heap buffer
  BufferPtr parent_;                       // what a view keeps alive
};

// Frees native memory at once instead of with the last owner.
class Unsafe9R {
 public:
  // IllegalArgumentError "buffer is non-direct" for ordinary memory;
  // IllegalStateError for a view (only its owner frees). A second call does
  // nothing. Afterwards neither the buffer nor any view may be touched.
  static void invokeCleaner(ByteBuffer& buffer);
};

class Bytes {
 public:
  // Reverses the bytes of every n-byte element between position and limit
  // and flips the declared order, so values read back are unchanged.
  // IllegalStateError "Unexpected number of bytes per element: <n>" for n
  // other than 1, 2, 4, 8; IndexOutOfBoundsError for a trailing partial
  // element. The buffer is unchanged by a failure.
  static void reverseByteOrder(ByteBuffer& buffer, int n);
};

}  // namespace vaxo::matlab::mat::util
