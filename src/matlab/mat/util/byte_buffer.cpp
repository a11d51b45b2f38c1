/*
 * Creates byte buffers over four kinds of memory and releases that memory according to the kind
 * recorded at creation. The factories are the way in, since the constructor is private, and they
 * return shared pointers. The destructor and invokeCleaner both end in freeNow, whose flag keeps
 * the memory from being released twice. Byte reversal works in place on the range between position
 * and limit and moves neither.
 */
#include "matlab/mat/util/byte_buffer.hpp"

#include <sys/mman.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <system_error>

#include "util/errors.hpp"

namespace vaxo::matlab::mat::util {

using vaxo::util::IllegalArgumentError;
using vaxo::util::IllegalStateError;

ByteBuffer::ByteBuffer(std::byte* data, std::size_t capacity, Kind kind)
    : data_(data), capacity_(capacity), limit_(capacity), kind_(kind) {}

ByteBuffer::~ByteBuffer() { freeNow(); }

BufferPtr ByteBuffer::allocate(std::int64_t numBytes) {
  // The sign is tested before the cast, because a negative count would become a huge unsigned
  // size.
  if (numBytes < 0) throw IllegalArgumentError("capacity < 0: (" + std::to_string(numBytes) + " < 0)");
  const auto size = static_cast<std::size_t>(numBytes);
  auto memory = std::make_unique<std::byte[]>(std::max<std::size_t>(size, 1));
  BufferPtr buffer(new ByteBuffer(memory.get(), size, Kind::Heap));
  // Moving the unique_ptr leaves the block at the same address, so the data_ pointer taken from it
  // above stays valid.
  buffer->heap_ = std::move(memory);
  return buffer;
}

BufferPtr ByteBuffer::allocateNative(std::int64_t numBytes) {
  if (numBytes < 0) throw IllegalArgumentError("capacity < 0: (" + std::to_string(numBytes) + " < 0)");
  const auto size = static_cast<std::size_t>(numBytes);
  // calloc may return null for a zero size, which the next line would take for exhausted memory;
  // asking for at least one byte avoids that, while the capacity stays 0.
  void* memory = std::calloc(std::max<std::size_t>(size, 1), 1);
  if (memory == nullptr) throw std::bad_alloc();
  return BufferPtr(new ByteBuffer(static_cast<std::byte*>(memory), size, Kind::Native));
}

BufferPtr ByteBuffer::adoptMapping(void* address, std::size_t numBytes) {
  return BufferPtr(new ByteBuffer(static_cast<std::byte*>(address), numBytes, Kind::Mapped));
}

BufferPtr ByteBuffer::slice(const BufferPtr& buffer, std::size_t offset) {
  // The offset counts from the start of the parent's memory, not from its position. An offset
  // equal to the capacity is allowed and gives an empty view.
  if (offset > buffer->capacity_) throw IllegalArgumentError("slice beyond capacity");
  BufferPtr view(new ByteBuffer(buffer->data_ + offset, buffer->capacity_ - offset, Kind::View));
  // Kind::View does not tell where the memory lives, so this flag carries it on, also through a
  // slice of a slice.
  view->heapView_ = !buffer->isDirect();
  view->parent_ = buffer;
  view->order_ = ByteOrder::BigEndian;
  return view;
}

ByteBuffer& ByteBuffer::position(std::size_t position) {
  if (position > limit_) {
    throw IllegalArgumentError("newPosition > limit: (" + std::to_string(position) + " > " + std::to_string(limit_) +
                               ")");
  }
  position_ = position;
  return *this;
}

ByteBuffer& ByteBuffer::limit(std::size_t limit) {
  if (limit > capacity_) {
    throw IllegalArgumentError("newLimit > capacity: (" + std::to_string(limit) + " > " + std::to_string(capacity_) +
                               ")");
  }
  limit_ = limit;
  // Keeps position <= limit: with position 10, limit(4) also moves the position to 4.
  if (position_ > limit_) position_ = limit_;
  return *this;
}

std::string ByteBuffer::describe() const {
  const char* name = kind_ == Kind::Heap ? "HeapByteBuffer" : kind_ == Kind::Mapped ? "MappedByteBuffer"
                                                                                       : "DirectByteBuffer";
  return std::string(name) + "[pos=" + std::to_string(position_) + " lim=" + std::to_string(limit_) +
         " cap=" + std::to_string(capacity_) + "]";
}

// Heap and view buffers only get the flag set here; their memory is released through heap_ or
// parent_ when the object goes.
void ByteBuffer::freeNow() {
  if (freed_) return;
  freed_ = true;
  if (kind_ == Kind::Native) {
    std::free(data_);
  } else if (kind_ == Kind::Mapped) {
    ::munmap(data_, std::max<std::size_t>(capacity_, 1));
  }
}

void Unsafe9R::invokeCleaner(ByteBuffer& buffer) {
  // This test comes first, so a view of ordinary memory is reported as non-direct, and the view
  // error is left for views of native or mapped memory.
  if (!buffer.isDirect()) throw IllegalArgumentError("buffer is non-direct");
  if (buffer.kind_ == ByteBuffer::Kind::View) {
    throw IllegalStateError("Failed to free the native buffer: a duplicate or slice does not own its memory");
  }
  buffer.freeNow();
}

void Bytes::reverseByteOrder(ByteBuffer& buffer, int n) {
  if (n != 1 && n != 2 && n != 4 && n != 8) {
    throw IllegalStateError("Unexpected number of bytes per element: " + std::to_string(n));
  }
  const auto size = static_cast<std::size_t>(n);
  const std::size_t begin = buffer.position();
  const std::size_t end = std::max(buffer.limit(), begin);
  // The checks come before the first write, so a failure leaves both bytes and order as they were.
  if ((end - begin) % size != 0) {
    throw vaxo::util::IndexOutOfBoundsError("partial element at the end of the buffer");
  }
  std::byte* data = buffer.data();
  // With n 4, position 4 and limit 12, bytes 4 to 7 and 8 to 11 are reversed. For n 1 the loop is
  // skipped and only the declared order changes.
  for (std::size_t i = begin; n > 1 && i < end; i += size) std::reverse(data + i, data + i + size);
  buffer.order(opposite(buffer.order()));
}

}  // namespace vaxo::matlab::mat::util
