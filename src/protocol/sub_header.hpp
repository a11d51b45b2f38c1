#pragma once
// The sub-address header of a frame (see frame_format.hpp): which module
// behind a shared endpoint sent a frame and which one it is for.
//
// SubHeader keeps its presence in two flags of its own (its presence word
// stays 0) and has no JSON form; it is never cloned or copied (both fail
// with UnsupportedOperationError): code that needs the values reads them.
// Reading stops in front of the first byte that is not a header field not
// yet read, so the root message's parser starts exactly there.
//
// SubHeaderUtil checks sub-address ranges and re-addresses a received frame
// for relaying. Both are used by one thread at a time.

#include <cstdint>
#include <memory>
#include <span>

#include "glue/byte_buffer.hpp"
#include "wirelet/proto_message.hpp"

namespace vaxo::protocol {

class SubHeader final : public wirelet::ProtoMessage {
 public:
  SubHeader() = default;

  // IllegalArgumentError "SubAddress out of range: N" outside 0 to 16383.
  SubHeader& setSourceSubAddress(std::int32_t value);
  SubHeader& setDestSubAddress(std::int32_t value);
  std::int32_t getSourceSubAddress() const noexcept { return source_; }
  std::int32_t getDestSubAddress() const noexcept { return destination_; }
  bool hasSourceSubAddress() const noexcept { return hasSource_; }
  bool hasDestSubAddress() const noexcept { return hasDestination_; }

  // UnsupportedOperationError "clone".
  std::unique_ptr<wirelet::ProtoMessage> clone() const override;
  // Flags and values equal, values compared also where their flag is clear.
  bool equals(const wirelet::ProtoMessage& other) const override;
  // Both flags false, both values 0; the cached size stays.
  SubHeader& clear() override;
  // 2 or 3 bytes per field that is written (present, 1 to 16383).
  std::int32_t computeSerializedSize() const override;
  // std::bad_cast for another class, else UnsupportedOperationError "copyFrom".
  SubHeader& copyFrom(const wirelet::ProtoMessage& other) override;
  // Reads header fields at the position, merging into the flags; stops in
  // front of a byte that is neither tag or is a field already present.
  SubHeader& mergeFrom(wirelet::ProtoSource& input) override;
  using wirelet::ProtoMessage::writeTo;

 protected:
  // The written fields: source, then destination.
  void writeMeasuredTo(wirelet::ProtoSink& output) const override;

 private:
  std::int32_t source_ = 0;
  std::int32_t destination_ = 0;
  bool hasSource_ = false;
  bool hasDestination_ = false;
};

class SubHeaderUtil {
 public:
  // The sub-address when it is 0 to 16383 (as an unsigned number); otherwise
  // IllegalArgumentError "SubAddress out of range: " and the number.
  static std::int32_t checkedSubAddress(std::int32_t subAddress);

  // Writes at out's position a copy of the frame at bytes[offset] with a
  // new header holding both fields (also when 0) in front of its old one,
  // and advances the position past the copy. The frame is 2 + L bytes, L
  // read from its prefix; bytes of the range [offset, offset + length)
  // after it are not copied. Readers see the new values, as the first
  // occurrence of each field wins.
  // Failures leave out untouched: a sub-address out of range
  // (IllegalArgumentError), a range outside bytes or a length below 2
  // (IndexOutOfBoundsError), a range shorter than the frame's L says
  // (wirelet::InvalidProtocolBufferException, the truncated-message text),
  // a copy longer than the frame length can state (IllegalArgumentError),
  // too little room in out (std::overflow_error).
  static void copyAndInsertSubAddress(std::int32_t source, std::int32_t destination,
                                      std::span<const std::byte> bytes, std::int64_t offset, std::int64_t length,
                                      glue::ByteBuffer& out);

  SubHeaderUtil() = delete;
};

}  // namespace vaxo::protocol
