/*
 * Checked puts into an owned block: each one compares its size with remaining() before touching
 * memory and then moves position_ by what it wrote, so a refused put changes nothing.
 */
#include "core/io/binary/vaxolog/record_buffer.hpp"

#include <cstring>

#include "core/io/binary/vaxolog/log_errors.hpp"
#include "util/errors.hpp"

namespace vaxo::core::io::binary::vaxolog {

namespace {

std::unique_ptr<std::byte[]> allocate(std::int32_t capacity) {
  if (capacity < 0) throw util::IllegalArgumentError("capacity < 0");
  if (capacity == 0) return nullptr;
  return std::make_unique<std::byte[]>(static_cast<std::size_t>(capacity));
}

}  // namespace

RecordBuffer::RecordBuffer(std::int32_t capacity, std::endian byteOrder)
    : bytes_(allocate(capacity)), capacity_(capacity), limit_(capacity), order_(byteOrder) {}

void RecordBuffer::putPrimitive(std::uint64_t value, std::int32_t size) {
  if (remaining() < size) throw BufferOverflowError();
  std::byte* at = bytes_.get() + position_;
  for (std::int32_t i = 0; i < size; ++i) {
    // The low byte comes off first, so big-endian fills from the back: for size 4 and value
    // 0x01020304, 04 goes to index 3 and, last, 01 to index 0.
    const std::int32_t index = order_ == std::endian::big ? size - 1 - i : i;
    at[index] = static_cast<std::byte>(value & 0xFFu);
    value >>= 8;
  }
  position_ += size;
}

void RecordBuffer::putBytes(std::span<const std::byte> bytes) {
  if (static_cast<std::size_t>(remaining()) < bytes.size()) throw BufferOverflowError();
  // An empty span or a block of capacity 0 may hold a null pointer, which memcpy must not be
  // given.
  if (bytes.empty()) return;
  std::memcpy(bytes_.get() + position_, bytes.data(), bytes.size());
  position_ += static_cast<std::int32_t>(bytes.size());
}

}  // namespace vaxo::core::io::binary::vaxolog
