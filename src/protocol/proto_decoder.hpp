#pragma once
// Reads frames (see frame_format.hpp): from a byte range, from a reader
// positioned on a frame, or from a blocking byte stream; or only a frame's
// sub-address header.
//
// The byte-range operations point the decoder's own reader at the caller's
// bytes for the length of the call only: on every way out the reader is
// reset to an empty input, so a decoder kept for long holds no caller memory
// and is usable again at once after a failure. Messages are merged into, not
// cleared, except where an operation says so. A decoder is used by one thread
// at a time: code that decodes on several threads takes forCurrentThread().
// Failures: IndexOutOfBoundsError for a range outside the caller's array,
// InvalidProtocolBufferException for a truncated or malformed frame (the
// message keeps what was merged before the failure), IllegalArgumentError
// for a sub-address above 16383 in a header.
//
//   ProtoDecoder decoder;
//   root.clear();
//   decoder.mergeDelimitedFrom(datagram, 0, size, root);

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "protocol/protos/core/root_message.hpp"
#include "protocol/sub_header.hpp"
#include "wirelet/proto_source.hpp"

namespace vaxo::protocol {

// A blocking source of bytes (the firmware programmer's TCP connection).
class ByteInputStream {
 public:
  virtual ~ByteInputStream() = default;
  // Reads at least one byte into the front of `into` (not empty) and returns
  // the count, or returns -1 at the end of the stream. Errors of the stream
  // itself are exceptions and pass through the frame reader unchanged.
  virtual std::int64_t read(std::span<std::byte> into) = 0;
};

class ProtoDecoder {
 public:
  using RootMessage = protos::core::RootMessage;

  ProtoDecoder() = default;
  ProtoDecoder(const ProtoDecoder&) = delete;
  ProtoDecoder& operator=(const ProtoDecoder&) = delete;

  // The calling thread's own decoder, created on its first call.
  static ProtoDecoder& forCurrentThread();

  // Merges the root message of the frame at bytes[offset] within the range
  // of `length` bytes; bytes after the frame are ignored.
  void mergeDelimitedFrom(std::span<const std::byte> bytes, std::int64_t offset, std::int64_t length,
                          RootMessage& message);
  void mergeDelimitedFrom(std::span<const std::byte> bytes, RootMessage& message) {
    mergeDelimitedFrom(bytes, 0, static_cast<std::int64_t>(bytes.size()), message);
  }
  // Merges the frame at the source's position and leaves the source on the
  // first byte after it, ready for the next frame. On failure the source is
  // as the failure left it (a frame limit may still be pushed): reset it.
  static void mergeDelimitedFrom(wirelet::ProtoSource& source, RootMessage& message);
  // Clears header, quick-clears message, then reads the frame at the
  // source's position into both; the source's previous limit is restored on
  // every way out.
  static void mergeDelimitedFrom(wirelet::ProtoSource& source, SubHeader& header, RootMessage& message);
  // Reads only the header of the frame at bytes[offset] into header (not
  // cleared first); a range below 3 bytes leaves header untouched.
  void mergeDelimitedHeaderFrom(std::span<const std::byte> bytes, std::int64_t offset, std::int64_t length,
                                SubHeader& header);
  // The source sub-address of the frame at bytes[offset]: 0 when it has
  // none, nothing when the frame is malformed (shorter than its length
  // prefix, a truncated or malformed header field, a sub-address above
  // 16383). IndexOutOfBoundsError for a range outside the array.
  std::optional<std::int32_t> readSourceSubAddress(std::span<const std::byte> bytes, std::int64_t offset,
                                                   std::int64_t length);
  // The scratch header, cleared; the gateway reads headers into it.
  SubHeader& getClearedHeader();

  // Reads exactly one frame from the stream into buffer[0, 2 + L), using at
  // most the first `length` bytes of buffer, and returns 2 + L.
  // IllegalArgumentError "Destination buffer can't hold delimiter" (length
  // below 2) or "Destination buffer is too small to hold payload";
  // IllegalStateError "Failed to read delimiter" or "Failed to read full
  // payload" when the stream ends early; IndexOutOfBoundsError when length
  // exceeds the buffer.
  static std::int32_t readNextDelimitedIntoBuffer(ByteInputStream& stream, std::span<std::byte> buffer,
                                                  std::int32_t length);

 private:
  // Reader of the byte-range operations; empty between calls.
  wirelet::ProtoSource reader_;
  // Made on first use by readSourceSubAddress or getClearedHeader.
  std::unique_ptr<SubHeader> scratchHeader_;
};

}  // namespace vaxo::protocol
