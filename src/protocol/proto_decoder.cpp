/*
 * Reads length-prefixed frames by confining a reader to one payload and letting the header and
 * root message parse themselves inside that limit. Byte-range calls borrow the decoder's own
 * reader through ReaderLease, and LimitScope restores the outer limit when a call ends or throws.
 * The stream function does no parsing: it only collects one complete frame in a buffer for a later
 * decode.
 */
#include "protocol/proto_decoder.hpp"

#include <string>

#include "protocol/frame_format.hpp"
#include "util/errors.hpp"
#include "wirelet/proto_errors.hpp"

namespace vaxo::protocol {

namespace {

// Points a decoder's reader at a caller's range and back at an empty input
// on every way out.
class ReaderLease {
 public:
  ReaderLease(wirelet::ProtoSource& reader, std::span<const std::byte> bytes, std::int64_t offset,
              std::int64_t length)
      : reader_(reader) {
    reader_.setInput(bytes, offset, length);
  }
  ~ReaderLease() { reader_.clear(); }
  ReaderLease(const ReaderLease&) = delete;
  ReaderLease& operator=(const ReaderLease&) = delete;

 private:
  wirelet::ProtoSource& reader_;
};

// Restores a reader's limit on every way out.
class LimitScope {
 public:
  LimitScope(wirelet::ProtoSource& source, wirelet::ProtoSource::Limit old) noexcept : source_(source), old_(old) {}
  ~LimitScope() { source_.popLimit(old_); }
  LimitScope(const LimitScope&) = delete;
  LimitScope& operator=(const LimitScope&) = delete;

 private:
  wirelet::ProtoSource& source_;
  // The limit in force before the frame's own was pushed; it must go back to the same reader.
  wirelet::ProtoSource::Limit old_;
};

// Reads the big-endian length of the frame at the position and confines the
// reader to its payload; returns the previous limit.
wirelet::ProtoSource::Limit pushFrameLimit(wirelet::ProtoSource& source) {
  // Both prefix bytes must be there before either is read.
  source.requireRemaining(FrameFormat::kLengthSize);
  // The unsigned casts keep bytes from 0x80 up from counting as negative. The bytes 01 2C give 1 *
  // 256 + 44 = 300.
  const auto high = static_cast<std::uint8_t>(source.readRawByte());
  const auto low = static_cast<std::uint8_t>(source.readRawByte());
  return source.pushLimit((std::int32_t{high} << 8) | low);
}

}  // namespace

ProtoDecoder& ProtoDecoder::forCurrentThread() {
  thread_local ProtoDecoder decoder;
  return decoder;
}

void ProtoDecoder::mergeDelimitedFrom(std::span<const std::byte> bytes, std::int64_t offset, std::int64_t length,
                                      RootMessage& message) {
  // Declared before the limit scope and so destroyed after it: the limit is popped first, then the
  // reader is emptied.
  const ReaderLease lease(reader_, bytes, offset, length);
  const LimitScope frame(reader_, pushFrameLimit(reader_));
  message.mergeFrom(reader_);
}

void ProtoDecoder::mergeDelimitedFrom(wirelet::ProtoSource& source, RootMessage& message) {
  const wirelet::ProtoSource::Limit old = pushFrameLimit(source);
  message.mergeFrom(source);
  // A root message that ended early (an end-group tag) must not leave the
  // rest of its frame to be taken for the next one.
  source.skipRawBytes(source.getBytesUntilLimit());
  // Popped only after the skip, which measures the rest of the frame by the limit still in force.
  source.popLimit(old);
}

void ProtoDecoder::mergeDelimitedFrom(wirelet::ProtoSource& source, SubHeader& header, RootMessage& message) {
  const LimitScope frame(source, pushFrameLimit(source));
  // Both targets are emptied only once the prefix has been read, so a failure in pushFrameLimit
  // leaves them as they were.
  header.clear();
  // The header goes first because its fields lead the payload; the message then continues from
  // where the header parser stopped, under the same limit.
  header.mergeFrom(source);
  message.clearQuick();
  message.mergeFrom(source);
  source.skipRawBytes(source.getBytesUntilLimit());
}

void ProtoDecoder::mergeDelimitedHeaderFrom(std::span<const std::byte> bytes, std::int64_t offset,
                                            std::int64_t length, SubHeader& header) {
  // Below 3 bytes there is a prefix at most and no payload byte, so this returns quietly instead
  // of failing as truncated.
  if (length < FrameFormat::kLengthSize + 1) {
    reader_.clear();
    return;
  }
  const ReaderLease lease(reader_, bytes, offset, length);
  const LimitScope frame(reader_, pushFrameLimit(reader_));
  header.mergeFrom(reader_);
}

std::optional<std::int32_t> ProtoDecoder::readSourceSubAddress(std::span<const std::byte> bytes, std::int64_t offset,
                                                               std::int64_t length) {
  SubHeader& header = getClearedHeader();
  // Tested outside the try block, so a caller's wrong range is thrown and not reported as a
  // malformed frame. Subtracting avoids overflow in offset + length: with 10 bytes, offset 8 and
  // length 3, the 2 bytes left are too few.
  if (offset < 0 || length < 0 || static_cast<std::int64_t>(bytes.size()) - offset < length) {
    throw vaxo::util::IndexOutOfBoundsError("");
  }
  if (length < FrameFormat::kLengthSize) return std::nullopt;
  try {
    const ReaderLease lease(reader_, bytes, offset, length);
    const LimitScope frame(reader_, pushFrameLimit(reader_));
    header.mergeFrom(reader_);
  } catch (const wirelet::InvalidProtocolBufferException&) {
    return std::nullopt;
  } catch (const vaxo::util::IllegalArgumentError&) {
    // A sub-address out of range arrives as this error and counts as malformed too.
    return std::nullopt;
  }
  return header.getSourceSubAddress();
}

// Returns the same object on each call, so a header obtained earlier is wiped by the next call and
// by readSourceSubAddress.
SubHeader& ProtoDecoder::getClearedHeader() {
  if (scratchHeader_ == nullptr) {
    scratchHeader_ = std::make_unique<SubHeader>();
  } else {
    scratchHeader_->clear();
  }
  return *scratchHeader_;
}

namespace {

// Fills buffer[from, to) from the stream; false when the stream ends first.
bool readFully(ByteInputStream& stream, std::span<std::byte> buffer, std::size_t from, std::size_t to) {
  // Loops because one read may deliver only part of the range. An empty range succeeds without
  // touching the stream, which a frame with L = 0 relies on.
  while (from < to) {
    const std::int64_t n = stream.read(buffer.subspan(from, to - from));
    if (n < 0) return false;
    from += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

std::int32_t ProtoDecoder::readNextDelimitedIntoBuffer(ByteInputStream& stream, std::span<std::byte> buffer,
                                                       std::int32_t length) {
  if (length < FrameFormat::kLengthSize) {
    throw vaxo::util::IllegalArgumentError("Destination buffer can't hold delimiter");
  }
  // The cast is sound because length is at least 2 by now.
  if (static_cast<std::size_t>(length) > buffer.size()) throw vaxo::util::IndexOutOfBoundsError("");
  if (!readFully(stream, buffer, 0, FrameFormat::kLengthSize)) {
    throw vaxo::util::IllegalStateError("Failed to read delimiter");
  }
  const std::int32_t payload =
      (std::int32_t{static_cast<std::uint8_t>(buffer[0])} << 8) | static_cast<std::uint8_t>(buffer[1]);
  // At most 65535 + 2 = 65537, well inside int32. The prefix 00 04 gives a frame of 6 bytes.
  const std::int32_t frame = payload + FrameFormat::kLengthSize;
  // The prefix has left the stream by this point, so a retry with a larger buffer would not start
  // at a frame boundary.
  if (frame > length) throw vaxo::util::IllegalArgumentError("Destination buffer is too small to hold payload");
  if (!readFully(stream, buffer, FrameFormat::kLengthSize, static_cast<std::size_t>(frame))) {
    throw vaxo::util::IllegalStateError("Failed to read full payload");
  }
  return frame;
}

}  // namespace vaxo::protocol
