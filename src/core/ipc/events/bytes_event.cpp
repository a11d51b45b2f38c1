/*
 * Fills and reads datagram buffers by moving position_ and limit_ over one array that is never
 * reallocated. The range form of setBytes checks the range against its source, then hands over to
 * the plain form, which checks capacity and copies. Reads, lengths and the sub-address lookup all
 * go through the resulting content window, so they depend on the last call that set it.
 */
#include "core/ipc/events/bytes_event.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <stdexcept>

#include "protocol/proto_decoder.hpp"
#include "util/errors.hpp"

namespace vaxo::core::ipc::events {

BytesEvent::BytesEvent(std::size_t capacity)
    : capacity_(capacity), bytes_(std::make_unique<std::byte[]>(capacity)), limit_(capacity) {}

void BytesEvent::setBytes(std::span<const std::byte> source) {
  // Reset before the size check, so a throw can't leave the previous datagram's bounds in place.
  position_ = 0;
  limit_ = capacity_;
  if (source.size() > capacity_) {
    throw std::overflow_error(fmt::format("{} bytes do not fit into a buffer of {}", source.size(), capacity_));
  }
  std::copy(source.begin(), source.end(), bytes_.get());
  limit_ = source.size();
}

void BytesEvent::setBytes(std::span<const std::byte> array, std::int64_t offset, std::int64_t length) {
  position_ = 0;
  limit_ = capacity_;
  // Subtracting offset from the size, once offset is known to fit, avoids the overflow that offset
  // + length could cause. For an array of 10 and offset 4, 6 bytes remain, so length 6 passes and
  // 7 throws.
  if (offset < 0 || length < 0 || static_cast<std::uint64_t>(offset) > array.size() ||
      static_cast<std::uint64_t>(length) > array.size() - static_cast<std::uint64_t>(offset)) {
    throw util::IndexOutOfBoundsError(
        fmt::format("Range [{}, {} + {}) out of bounds for length {}", offset, offset, length, array.size()));
  }
  setBytes(array.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(length)));
}

void BytesEvent::setBytesSize(std::int64_t n) {
  position_ = 0;
  // The sign test must come first: cast to unsigned, -1 would become a huge value.
  if (n < 0 || static_cast<std::uint64_t>(n) > capacity_) {
    throw util::IllegalArgumentError(fmt::format("newLimit > capacity: ({} > {})", n, capacity_));
  }
  limit_ = static_cast<std::size_t>(n);
}

void BytesEvent::setContent(std::size_t position, std::size_t limit) {
  // Both bounds are checked before either is assigned, so a refused call keeps the earlier
  // content. Equal values are accepted and give empty content.
  if (position > limit || limit > capacity_) {
    throw util::IllegalArgumentError(fmt::format("Content [{}, {}) outside a buffer of {}", position, limit, capacity_));
  }
  position_ = position;
  limit_ = limit;
}

std::string BytesEvent::toString() const {
  return fmt::format("BytesEvent(super={}, length={})", TimestampedEvent::toString(), getLength());
}

std::string socketAddressText(const std::optional<util::SocketAddress>& address) {
  return address ? "/" + address->toString() : std::string("null");
}

InputBytesEvent::InputBytesEvent(PayloadType type, std::size_t capacity) : BytesEvent(capacity), type_(type) {}

std::unique_ptr<InputBytesEvent> InputBytesEvent::newInfoSlot() {
  return std::make_unique<InputBytesEvent>(PayloadType::Info, kDatagramCapacity);
}

std::optional<std::int32_t> InputBytesEvent::readSourceSubAddress() const {
  const std::span<const std::byte> content = getContent();
  // Too short for a header counts as sub-address 0, not as malformed, so the caller gets a value
  // and the decoder is never asked.
  if (content.size() < 3) return 0;
  // The offset is 0 because content already starts at position_.
  return protocol::ProtoDecoder::forCurrentThread().readSourceSubAddress(content, 0,
                                                                          static_cast<std::int64_t>(content.size()));
}

std::int32_t InputBytesEvent::getSourceSubAddress() const {
  // Callers that must not take a malformed frame for a plain module use
  // readSourceSubAddress and drop it.
  const std::optional<std::int32_t> subAddress = readSourceSubAddress();
  // Folds a malformed frame into 0, the same answer a frame without a header gives.
  return subAddress ? *subAddress : 0;
}

// Source and type come from the virtual getters, not the fields, so a subclass that overrides them
// is printed with its own values.
std::string InputBytesEvent::toString() const {
  return fmt::format("InputBytesEvent(super={}, rxTimestamp={}, source={}, type={})", BytesEvent::toString(),
                     rxTimestamp_, socketAddressText(getSource()), nameOf(getType()));
}

OutputBytesEvent::OutputBytesEvent(std::size_t capacity) : BytesEvent(capacity) {}

std::unique_ptr<OutputBytesEvent> OutputBytesEvent::newSlot() { return std::make_unique<OutputBytesEvent>(); }

std::string OutputBytesEvent::toString() const {
  return fmt::format("OutputBytesEvent(super={}, destination={})", BytesEvent::toString(),
                     socketAddressText(destination_));
}

}  // namespace vaxo::core::ipc::events
