#pragma once
// The reader of the protocol-buffer wire format (see wire_format.hpp) over
// outside bytes: a datagram, a frame, a log record in a mapped file, all as
// one std::span<const std::byte> that the caller owns and keeps alive until
// the next setInput() or clear().
//
// Invariants, after every completed operation:
//  - start_ <= pos_ <= limit_ <= end_: every read tests the bytes left before
//    the limit first, so nothing is ever read past it; limit_ is the end of
//    the innermost length-delimited value being read (pushLimit), else the end
//    of the input;
//  - a length read from the input is checked (not negative, not past the
//    limit) before anything is sized from it: a 6-byte input cannot make a
//    string, bytes value or container allocate more than the input holds;
//  - nested messages and skipped groups together open at most 64 levels
//    below the top-level message, so hostile nesting cannot exhaust the stack;
//  - every failure is an InvalidProtocolBufferException with one of its seven
//    texts; the message being merged keeps what was merged before it, and the
//    source is usable again after the next setInput().
// Allocates nothing of its own; only the containers and strings it fills
// grow. One thread at a time.
//
//   ProtoSource source(datagram);
//   message.clear().mergeFrom(source);

#include <cstddef>
#include <concepts>
#include <cstdint>
#include <cstring>
#include <span>

#include "wirelet/byte_util.hpp"
#include "wirelet/proto_errors.hpp"
#include "wirelet/proto_message.hpp"
#include "wirelet/repeated_field.hpp"
#include "wirelet/utf8_string.hpp"
#include "wirelet/wire_format.hpp"

namespace vaxo::wirelet {

class RepeatedString;
class RepeatedBytes;
template <class T>
class RepeatedMessage;

class ProtoSource {
 public:
  // What pushLimit returns and popLimit takes back.
  using Limit = const std::byte*;

  // A source at the end of an empty input.
  ProtoSource() noexcept = default;
  explicit ProtoSource(std::span<const std::byte> input) noexcept { setInput(input); }
  ProtoSource(const ProtoSource&) = delete;
  ProtoSource& operator=(const ProtoSource&) = delete;

  // Reads the whole span; resets the last tag, the depth and every limit.
  ProtoSource& setInput(std::span<const std::byte> input) noexcept;
  // Reads array[offset, offset + length); IndexOutOfBoundsError (without
  // message, the source unchanged) when that lies outside the array.
  ProtoSource& setInput(std::span<const std::byte> array, std::int64_t offset, std::int64_t length);
  // Lets go of the input: an empty one.
  void clear() noexcept { setInput({}); }

  // ---- tags and structure ----
  // The next tag, or 0 at the limit; invalidTag for field number 0.
  std::int32_t readTag() {
    if (pos_ == limit_) {
      lastTag_ = 0;
      return 0;
    }
    std::int32_t tag;
    if (static_cast<std::uint8_t>(*pos_) < 0x80) {
      tag = static_cast<std::int32_t>(*pos_++);
    } else if (limit_ - pos_ >= 2 && static_cast<std::uint8_t>(pos_[1]) < 0x80) {
      // Two-byte tags: field numbers 16 to 2047.
      tag = static_cast<std::int32_t>((static_cast<std::uint32_t>(pos_[0]) & 0x7Fu) |
                                      (static_cast<std::uint32_t>(pos_[1]) << 7));
      pos_ += 2;
    } else {
      tag = readRawVarint32Slow();
    }
    lastTag_ = tag;
    if ((static_cast<std::uint32_t>(tag) >> WireFormat::TAG_TYPE_BITS) == 0) InvalidProtocolBufferException::throwInvalidTag();
    return tag;
  }
  // Consumes the next tag when its bytes are exactly tag's one- or two-byte
  // encoding: the generated parsers' test for the field they expect next.
  // The last tag is left as it was; the readTag() that ends the message sets it.
  bool skipTag(std::uint32_t tag) noexcept {
    if (tag < 0x80) {
      if (pos_ == limit_ || static_cast<std::uint8_t>(*pos_) != tag) return false;
      ++pos_;
      return true;
    }
    if (limit_ - pos_ < 2 || static_cast<std::uint8_t>(pos_[0]) != ((tag & 0x7Fu) | 0x80u) ||
        static_cast<std::uint8_t>(pos_[1]) != (tag >> 7)) {
      return false;
    }
    pos_ += 2;
    return true;
  }
  std::int32_t getLastTag() const noexcept { return lastTag_; }
  // invalidEndTag unless the last tag read equals value.
  void checkLastTagWas(std::int32_t value) const {
    if (lastTag_ != value) InvalidProtocolBufferException::throwInvalidEndTag();
  }
  // A length prefix; the operation that uses it checks it.
  std::int32_t readLength() { return readRawVarint32(); }
  // Merges one length-delimited nested message into msg (not cleared first).
  void readMessage(ProtoMessage& msg);
  // The same for a concrete message class: its mergeFrom binds statically,
  // so generated parsers descend without a virtual call per nested message.
  template <typename M>
    requires(std::derived_from<M, ProtoMessage> && !std::same_as<M, ProtoMessage>)
  void readMessage(M& msg) {
    readNestedMessage(msg);
  }
  // Skips the value of a field whose tag was just read; false for an end-group tag.
  bool skipField(std::int32_t tag);
  // Skips fields up to the limit or an end-group tag (left in getLastTag()).
  void skipMessage();

  // ---- varints ----
  std::int32_t readRawVarint32() {
    if (limit_ - pos_ >= 2) {
      // One- and two-byte values (up to 16383) are the common case inline.
      const auto b0 = static_cast<std::uint32_t>(pos_[0]);
      if (b0 < 0x80) {
        ++pos_;
        return static_cast<std::int32_t>(b0);
      }
      const auto b1 = static_cast<std::uint32_t>(pos_[1]);
      if (b1 < 0x80) {
        pos_ += 2;
        return static_cast<std::int32_t>((b0 & 0x7Fu) | (b1 << 7));
      }
    } else if (pos_ != limit_ && static_cast<std::uint8_t>(*pos_) < 0x80) {
      return static_cast<std::int32_t>(*pos_++);
    }
    return readRawVarint32Slow();
  }
  std::int64_t readRawVarint64() {
    if (limit_ - pos_ >= 2) {
      const auto b0 = static_cast<std::uint64_t>(pos_[0]);
      if (b0 < 0x80) {
        ++pos_;
        return static_cast<std::int64_t>(b0);
      }
      const auto b1 = static_cast<std::uint64_t>(pos_[1]);
      if (b1 < 0x80) {
        pos_ += 2;
        return static_cast<std::int64_t>((b0 & 0x7Fu) | (b1 << 7));
      }
    } else if (pos_ != limit_ && static_cast<std::uint8_t>(*pos_) < 0x80) {
      return static_cast<std::int64_t>(*pos_++);
    }
    return static_cast<std::int64_t>(readVarint64Slow());
  }

  // ---- scalar values ----
  std::int32_t readInt32() { return readRawVarint32(); }
  std::uint32_t readUInt32() { return static_cast<std::uint32_t>(readRawVarint32()); }
  std::int32_t readEnum() { return readRawVarint32(); }
  std::int64_t readInt64() { return readRawVarint64(); }
  std::uint64_t readUInt64() { return static_cast<std::uint64_t>(readRawVarint64()); }
  std::int32_t readSInt32() { return WireFormat::decodeZigZag32(static_cast<std::uint32_t>(readRawVarint32())); }
  std::int64_t readSInt64() { return WireFormat::decodeZigZag64(static_cast<std::uint64_t>(readRawVarint64())); }
  bool readBool() { return readRawVarint64() != 0; }
  std::uint32_t readFixed32() { return static_cast<std::uint32_t>(readRawLittleEndian32()); }
  std::uint64_t readFixed64() { return static_cast<std::uint64_t>(readRawLittleEndian64()); }
  float readFloat() { return ByteUtil::readUnsafeFloat(require(4)); }
  double readDouble() { return ByteUtil::readUnsafeDouble(require(8)); }

  // ---- length-delimited values ----
  // The bytes of a string field into value (decoded later, when its text is asked for).
  void readString(Utf8String& value) {
    const std::int32_t n = readLength();
    requireRemaining(n);  // before anything is sized from n
    const std::byte* from = pos_;
    const std::span<std::byte> store = value.setSize(n);
    pos_ = from + n;
    ByteUtil::copyUnsafeBytes(store.data(), from, store.size());
  }
  // Replaces value's content by the bytes of a bytes field.
  void readBytes(RepeatedByte& value) {
    const std::int32_t n = readLength();
    requireRemaining(n);  // before anything is sized from n
    const std::byte* from = pos_;
    value.setLength(n);
    pos_ = from + n;
    ByteUtil::copyUnsafeBytes(reinterpret_cast<std::byte*>(value.array()), from, static_cast<std::size_t>(n));
  }

  // ---- packed repeated fields (after the packed tag) ----
  void readPackedInt32(RepeatedInt& values);
  void readPackedInt64(RepeatedLong& values);
  // Numbers are appended as read, whether the enum declares them or not.
  void readPackedEnum(RepeatedEnum& values);
  void readPackedUInt64(RepeatedLong& values) { readPackedInt64(values); }
  void readPackedFixed32(RepeatedInt& values);
  void readPackedFixed64(RepeatedLong& values);
  void readPackedFloat(RepeatedFloat& values);
  void readPackedDouble(RepeatedDouble& values);

  // ---- non-packed repeated fields (after the first element's tag) ----
  // Each reads that element and every one with the same tag that follows
  // directly, and returns the first different tag (0 at the limit).
  std::int32_t readRepeatedInt32(RepeatedInt& values, std::int32_t tag);
  std::int32_t readRepeatedInt64(RepeatedLong& values, std::int32_t tag);
  std::int32_t readRepeatedUInt64(RepeatedLong& values, std::int32_t tag) { return readRepeatedInt64(values, tag); }
  std::int32_t readRepeatedEnum(RepeatedEnum& values, std::int32_t tag);
  std::int32_t readRepeatedFixed32(RepeatedInt& values, std::int32_t tag);
  std::int32_t readRepeatedFixed64(RepeatedLong& values, std::int32_t tag);
  std::int32_t readRepeatedFloat(RepeatedFloat& values, std::int32_t tag);
  std::int32_t readRepeatedDouble(RepeatedDouble& values, std::int32_t tag);
  std::int32_t readRepeatedString(RepeatedString& values, std::int32_t tag);
  std::int32_t readRepeatedBytes(RepeatedBytes& values, std::int32_t tag);
  template <class T>
  std::int32_t readRepeatedMessage(RepeatedMessage<T>& values, std::int32_t tag) {
    std::int32_t next;
    do {
      reserveRepeatedFieldCapacity(values, tag);
      readMessage(values.next());
      next = readTag();
    } while (next == tag);
    return next;
  }

  // ---- raw primitives ----
  std::int8_t readRawByte() {
    if (pos_ == limit_) InvalidProtocolBufferException::throwTruncatedMessage();
    return static_cast<std::int8_t>(*pos_++);
  }
  // Fills dst with the next dst.size() bytes.
  void readRawBytes(std::span<std::byte> dst) {
    const std::byte* from = require(static_cast<std::int64_t>(dst.size()));
    if (!dst.empty()) std::memcpy(dst.data(), from, dst.size());
  }
  std::int16_t readRawLittleEndian16() { return ByteUtil::readUnsafeLittleEndian16(require(2)); }
  std::int32_t readRawLittleEndian32() { return ByteUtil::readUnsafeLittleEndian32(require(4)); }
  std::int64_t readRawLittleEndian64() { return ByteUtil::readUnsafeLittleEndian64(require(8)); }
  void readRawFixed32s(std::int32_t* values, std::int32_t count);
  void readRawFixed64s(std::int64_t* values, std::int32_t count);
  void readRawFloats(float* values, std::int32_t count);

  // ---- bounds and position ----
  // negativeSize for n < 0; truncatedMessage when fewer than n bytes remain
  // before the limit (the position is first moved to a pushed limit).
  void requireRemaining(std::int64_t n) {
    if (n < 0 || n > limit_ - pos_) failRequire(n);
  }
  void skipRawBytes(std::int64_t n) { pos_ += requireCount(n); }
  // Confines reading to the next n bytes; returns the previous limit.
  Limit pushLimit(std::int32_t n) {
    if (n < 0) InvalidProtocolBufferException::throwNegativeSize();
    if (n > limit_ - pos_) InvalidProtocolBufferException::throwTruncatedMessage();
    const Limit old = currentLimit_;
    currentLimit_ = pos_ + n;
    limit_ = currentLimit_;
    return old;
  }
  void popLimit(Limit old) noexcept {
    currentLimit_ = old;
    limit_ = old != nullptr ? old : end_;
  }
  // Bytes left before the limit.
  std::int64_t getBytesUntilLimit() const noexcept { return limit_ - pos_; }
  bool isAtEnd() const noexcept { return pos_ == limit_; }
  // The read position as a count of bytes from the start of the input.
  std::int64_t getPosition() const noexcept { return pos_ - start_; }
  // Back (or forward) to a position from getPosition(); IllegalArgumentError
  // "position out of bounds" outside [0, limit].
  void rewindTo(std::int64_t position);
  std::int32_t getRecursionDepth() const noexcept { return recursionDepth_; }

  // ---- look-ahead counts, position unchanged ----
  std::int32_t getRemainingVarintCount();
  std::int32_t getRemainingRepeatedFieldCount(std::int32_t tag);
  // When the container is full, room for the counted run at once.
  void reserveRepeatedFieldCapacity(RepeatedField& values, std::int32_t tag) {
    if (values.length() == values.capacity()) values.reserve(getRemainingRepeatedFieldCount(tag));
  }
  void reservePackedVarintCapacity(RepeatedField& values) {
    if (values.length() == values.capacity()) values.reserve(getRemainingVarintCount());
  }

 private:
  // A length-delimited message within the recursion limit. For a concrete
  // class M its mergeFrom binds statically; for ProtoMessage itself it is
  // the virtual call.
  template <typename M>
  void readNestedMessage(M& msg) {
    const std::int32_t length = readLength();
    if (recursionDepth_ >= recursionLimit_) InvalidProtocolBufferException::throwRecursionLimitExceeded();
    const Limit old = pushLimit(length);
    ++recursionDepth_;
    msg.mergeFrom(*this);
    checkLastTagWas(0);
    --recursionDepth_;
    popLimit(old);
  }

  // The next n bytes: returns them and moves past them.
  const std::byte* require(std::int64_t n) {
    const std::byte* at = pos_;
    pos_ += requireCount(n);
    return at;
  }
  std::size_t requireCount(std::int64_t n) {
    requireRemaining(n);
    return static_cast<std::size_t>(n);
  }
  [[noreturn]] void failRequire(std::int64_t n);
  std::int32_t readRawVarint32Slow() { return static_cast<std::int32_t>(readVarint64Slow()); }
  std::uint64_t readVarint64Slow();
  std::uint64_t finishVarint(const std::uint8_t* end, std::uint64_t value) noexcept {
    pos_ = reinterpret_cast<const std::byte*>(end);
    return value;
  }
  // Skips one varint of up to ten bytes without decoding it.
  void skipRawVarint();
  void enterLevel() {
    if (recursionDepth_ >= recursionLimit_) InvalidProtocolBufferException::throwRecursionLimitExceeded();
    ++recursionDepth_;
  }

  // First byte of the input.
  const std::byte* start_ = nullptr;
  // Next byte to read.
  const std::byte* pos_ = nullptr;
  // End of what may be read now: the innermost pushed limit, else end_.
  const std::byte* limit_ = nullptr;
  // End of the input.
  const std::byte* end_ = nullptr;
  // The innermost pushed limit; nullptr while none is pushed.
  const std::byte* currentLimit_ = nullptr;
  std::int32_t lastTag_ = 0;
  std::int32_t recursionDepth_ = 0;
  std::int32_t recursionLimit_ = WireFormat::DEFAULT_RECURSION_LIMIT;
};

using ArraySource = ProtoSource;

}  // namespace vaxo::wirelet
