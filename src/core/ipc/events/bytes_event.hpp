#pragma once
// The datagram records of the device backbone: ring slots that are made once
// with their channel and refilled in place for every datagram.
//
// A BytesEvent owns a zero-filled array of fixed capacity, allocated at
// construction and never replaced; its content is bytes[position, limit)
// (a new record's content is the whole array). Fills check before they copy:
// a failed fill leaves the content as the whole array and copies nothing.
// Records carry no locks: the channel's publish/consume ordering makes a
// slot's content visible to its subscribers, who may use it only during
// onEvent.
//
//   InputBytesEvent slot(PayloadType::Info, 1500);
//   slot.setBytes(datagram);        // length = datagram size, offset 0
//   slot.getSourceSubAddress();     // read from the frame header, 0 if none

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "core/ipc/events/payload_type.hpp"
#include "core/ipc/timestamp.hpp"
#include "util/ip_address.hpp"

namespace vaxo::core::ipc::events {

class BytesEvent : public TimestampedEvent {
 public:
  // The size of every datagram buffer of the transport.
  static constexpr std::size_t kDatagramCapacity = 1500;

  explicit BytesEvent(std::size_t capacity);
  BytesEvent(const BytesEvent&) = delete;
  BytesEvent& operator=(const BytesEvent&) = delete;

  std::size_t getCapacity() const { return capacity_; }
  // The whole array, for a producer that writes straight into it.
  std::span<std::byte> getBytes() { return {bytes_.get(), capacity_}; }
  std::span<const std::byte> getBytes() const { return {bytes_.get(), capacity_}; }

  // Where the content starts in the array (0 after every fill).
  std::int32_t getOffset() const { return static_cast<std::int32_t>(position_); }
  std::int32_t getLength() const { return static_cast<std::int32_t>(limit_ - position_); }
  std::span<const std::byte> getContent() const { return {bytes_.get() + position_, limit_ - position_}; }

  // Copies the bytes in as the whole content. std::overflow_error when they
  // exceed the capacity.
  void setBytes(std::span<const std::byte> source);
  // The same for array[offset, offset + length): IndexOutOfBoundsError for a
  // range outside the array, std::overflow_error above the capacity.
  void setBytes(std::span<const std::byte> array, std::int64_t offset, std::int64_t length);
  // Makes the first n bytes that a producer wrote into the array the
  // content. IllegalArgumentError below 0 or above the capacity.
  void setBytesSize(std::int64_t n);
  // Makes array[position, limit) the content. IllegalArgumentError unless
  // 0 <= position <= limit <= capacity.
  void setContent(std::size_t position, std::size_t limit);

  // "BytesEvent(super=<TimestampedEvent>, length=<n>)".
  std::string toString() const override;

 private:
  const std::size_t capacity_;
  const std::unique_ptr<std::byte[]> bytes_;  // allocated once, zero-filled
  std::size_t position_ = 0;
  std::size_t limit_;
};

// A datagram received from a socket address.
class InputBytesEvent : public BytesEvent {
 public:
  InputBytesEvent(PayloadType type, std::size_t capacity);

  // The slot factory of the input channels: type Info, 1500 bytes.
  static std::unique_ptr<InputBytesEvent> newInfoSlot();

  virtual std::optional<util::SocketAddress> getSource() const { return source_; }
  virtual PayloadType getType() const { return type_; }

  void setSource(const util::SocketAddress& source) { source_ = source; }
  void clearSource() { source_.reset(); }
  std::int64_t getRxTimestamp() const { return rxTimestamp_; }
  void setRxTimestamp(std::int64_t rxTimestamp) { rxTimestamp_ = rxTimestamp; }

  // The source sub-address of the frame in the content, read with the
  // calling thread's frame decoder; 0 when the frame has no header, is
  // shorter than 3 bytes or its header cannot be read.
  std::int32_t getSourceSubAddress() const;
  // As getSourceSubAddress, but nothing when the frame is malformed (cut
  // off, a malformed header field, a sub-address above 16383).
  std::optional<std::int32_t> readSourceSubAddress() const;

  // "InputBytesEvent(super=<BytesEvent>, rxTimestamp=<n>, source=<address>,
  // type=<name>)", the address as "/a.b.c.d:port" or "null".
  std::string toString() const override;

 private:
  std::int64_t rxTimestamp_ = 0;
  std::optional<util::SocketAddress> source_;
  const PayloadType type_;
};

// A datagram to send to a socket address. The module's sub-address is in the
// frame's header, not here.
class OutputBytesEvent : public BytesEvent {
 public:
  explicit OutputBytesEvent(std::size_t capacity = kDatagramCapacity);

  // The slot factory of the output channels: 1500 bytes.
  static std::unique_ptr<OutputBytesEvent> newSlot();

  std::optional<util::SocketAddress> getDestination() const { return destination_; }
  void setDestination(const util::SocketAddress& destination) { destination_ = destination; }
  void clearDestination() { destination_.reset(); }

  // "OutputBytesEvent(super=<BytesEvent>, destination=<address>)".
  std::string toString() const override;

 private:
  std::optional<util::SocketAddress> destination_;
};

// "/a.b.c.d:port", or "null" for none.
std::string socketAddressText(const std::optional<util::SocketAddress>& address);

}  // namespace vaxo::core::ipc::events
