#include "protocol/sub_header.hpp"

#include <cstring>
#include <stdexcept>
#include <string>
#include <typeinfo>

#include "protocol/frame_format.hpp"
#include "util/errors.hpp"
#include "wirelet/proto_errors.hpp"
#include "wirelet/proto_sink.hpp"
#include "wirelet/proto_source.hpp"

namespace vaxo::protocol {

namespace {

bool written(bool present, std::int32_t value) noexcept {
  return present && value >= 1 && value <= FrameFormat::kMaxSubAddress;
}

std::int32_t fieldSize(std::int32_t value) noexcept { return value < 128 ? 2 : 3; }

// Appends the varint of a sub-address (at most 3 bytes) to a byte array.
std::size_t putVarint(std::byte* at, std::uint32_t value) noexcept {
  std::size_t n = 0;
  while (value >= 0x80) {
    at[n++] = static_cast<std::byte>((value & 0x7F) | 0x80);
    value >>= 7;
  }
  at[n++] = static_cast<std::byte>(value);
  return n;
}

}  // namespace

SubHeader& SubHeader::setSourceSubAddress(std::int32_t value) {
  source_ = SubHeaderUtil::checkedSubAddress(value);
  hasSource_ = true;
  return *this;
}

SubHeader& SubHeader::setDestSubAddress(std::int32_t value) {
  destination_ = SubHeaderUtil::checkedSubAddress(value);
  hasDestination_ = true;
  return *this;
}

std::unique_ptr<wirelet::ProtoMessage> SubHeader::clone() const {
  throw vaxo::util::UnsupportedOperationError("clone");
}

bool SubHeader::equals(const wirelet::ProtoMessage& other) const {
  if (&other == this) return true;
  const auto* that = dynamic_cast<const SubHeader*>(&other);
  return that != nullptr && hasSource_ == that->hasSource_ && hasDestination_ == that->hasDestination_ &&
         source_ == that->source_ && destination_ == that->destination_;
}

SubHeader& SubHeader::clear() {
  source_ = 0;
  destination_ = 0;
  hasSource_ = false;
  hasDestination_ = false;
  return *this;
}

std::int32_t SubHeader::computeSerializedSize() const {
  std::int32_t size = 0;
  if (written(hasSource_, source_)) size += fieldSize(source_);
  if (written(hasDestination_, destination_)) size += fieldSize(destination_);
  return size;
}

SubHeader& SubHeader::copyFrom(const wirelet::ProtoMessage& other) {
  (void)dynamic_cast<const SubHeader&>(other);
  throw vaxo::util::UnsupportedOperationError("copyFrom");
}

SubHeader& SubHeader::mergeFrom(wirelet::ProtoSource& input) {
  while (true) {
    const std::int64_t start = input.getPosition();
    if (input.isAtEnd()) return *this;
    const auto tag = static_cast<std::uint8_t>(input.readRawByte());
    if (tag == FrameFormat::kSourceTag && !hasSource_) {
      source_ = SubHeaderUtil::checkedSubAddress(input.readRawVarint32());
      hasSource_ = true;
    } else if (tag == FrameFormat::kDestinationTag && !hasDestination_) {
      destination_ = SubHeaderUtil::checkedSubAddress(input.readRawVarint32());
      hasDestination_ = true;
    } else {
      // Not a header field (or one already read): the root message reads it.
      input.rewindTo(start);
      return *this;
    }
  }
}

void SubHeader::writeMeasuredTo(wirelet::ProtoSink& output) const {
  if (written(hasSource_, source_)) {
    output.writeRawByte(FrameFormat::kSourceTag);
    output.writeUInt32NoTag(static_cast<std::uint32_t>(source_));
  }
  if (written(hasDestination_, destination_)) {
    output.writeRawByte(FrameFormat::kDestinationTag);
    output.writeUInt32NoTag(static_cast<std::uint32_t>(destination_));
  }
}

std::int32_t SubHeaderUtil::checkedSubAddress(std::int32_t subAddress) {
  if (static_cast<std::uint32_t>(subAddress) > static_cast<std::uint32_t>(FrameFormat::kMaxSubAddress)) {
    throw vaxo::util::IllegalArgumentError("SubAddress out of range: " + std::to_string(subAddress));
  }
  return subAddress;
}

void SubHeaderUtil::copyAndInsertSubAddress(std::int32_t source, std::int32_t destination,
                                            std::span<const std::byte> bytes, std::int64_t offset,
                                            std::int64_t length, glue::ByteBuffer& out) {
  checkedSubAddress(source);
  checkedSubAddress(destination);
  if (offset < 0 || length < FrameFormat::kLengthSize || static_cast<std::int64_t>(bytes.size()) - offset < length) {
    throw vaxo::util::IndexOutOfBoundsError("");
  }
  // The frame's own length, not the range's: what follows a frame in a
  // datagram is not part of it and is not relayed.
  const auto* const frame = bytes.data() + offset;
  const std::int64_t body = std::to_integer<std::int64_t>(frame[0]) << 8 | std::to_integer<std::int64_t>(frame[1]);
  if (body > length - FrameFormat::kLengthSize) wirelet::InvalidProtocolBufferException::throwTruncatedMessage();
  std::byte header[8];
  std::size_t headerSize = 0;
  header[headerSize++] = std::byte{FrameFormat::kSourceTag};
  headerSize += putVarint(header + headerSize, static_cast<std::uint32_t>(source));
  header[headerSize++] = std::byte{FrameFormat::kDestinationTag};
  headerSize += putVarint(header + headerSize, static_cast<std::uint32_t>(destination));

  const std::int64_t payload = static_cast<std::int64_t>(headerSize) + body;
  if (payload > FrameFormat::kMaxPayload) {
    throw vaxo::util::IllegalArgumentError("Re-addressed frame of " + std::to_string(payload) +
                                           " bytes exceeds the frame length limit of " +
                                           std::to_string(FrameFormat::kMaxPayload));
  }
  if (out.isReadOnly()) throw vaxo::util::UnsupportedOperationError();
  if (out.remaining() < FrameFormat::kLengthSize + payload) throw std::overflow_error("");

  std::byte* at = out.data() + out.position();
  at[0] = static_cast<std::byte>(payload >> 8);
  at[1] = static_cast<std::byte>(payload & 0xFF);
  std::memcpy(at + 2, header, headerSize);
  if (body > 0) {
    std::memcpy(at + 2 + headerSize, frame + FrameFormat::kLengthSize, static_cast<std::size_t>(body));
  }
  out.position(out.position() + static_cast<std::int32_t>(FrameFormat::kLengthSize + payload));
}

}  // namespace vaxo::protocol
