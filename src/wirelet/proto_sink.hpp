#pragma once
// The writer of the protocol-buffer wire format (see wire_format.hpp) into a
// region of memory the caller owns: a byte array, a socket's transmit buffer
// or a mapped file, all as one std::span<std::byte>.
//
// Invariants, after every completed operation:
//  - base_ <= start_ <= pos_ <= end_, all inside the span given to setOutput;
//  - nothing is ever written outside [start_, end_): every primitive tests
//    the room left before it writes; when the bytes do not fit it writes
//    nothing and throws OutOfSpaceException with the position and limit (as
//    indexes into the span). Values written byte by byte (varints) keep the
//    bytes that fitted before the one that did not.
//  - bytes after the write position are not the caller's: with room to
//    spare, a varint may be stored as one whole word (8 bytes for a 32-bit
//    value longer than three bytes, 10 for every 64-bit value) and the
//    position moves by its true length, so up to 9 bytes past bytesWritten()
//    may change. Near the end of the region varints go byte by byte and
//    touch nothing past their last byte.
// The sink only refers to the region until the next setOutput() or clear();
// it never owns it. Reused for every frame; allocates nothing. One thread at
// a time. Generated code writes each tag as precomputed raw bytes and then
// the value with a "NoTag" writer.
//
//   ProtoSink sink(buffer);
//   message.writeTo(sink);  // measured first; sink.bytesWritten() bytes are the frame

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "wirelet/byte_util.hpp"
#include "wirelet/proto_errors.hpp"
#include "wirelet/proto_message.hpp"
#include "wirelet/repeated_field.hpp"
#include "wirelet/utf8_string.hpp"
#include "wirelet/varint_store.hpp"
#include "wirelet/wire_format.hpp"

namespace vaxo::wirelet {

class RepeatedString;
class RepeatedBytes;

class ProtoSink {
 public:
  using OutOfSpaceException = wirelet::OutOfSpaceException;

  // A sink without output: every write fails until setOutput().
  ProtoSink() noexcept = default;
  explicit ProtoSink(std::span<std::byte> output) noexcept { setOutput(output); }
  ProtoSink(const ProtoSink&) = delete;
  ProtoSink& operator=(const ProtoSink&) = delete;

  // Writes from the start of output up to its end.
  ProtoSink& setOutput(std::span<std::byte> output) noexcept;
  // Writes into array[offset, offset + length); IndexOutOfBoundsError (without
  // message, the sink unchanged) when that lies outside the array.
  ProtoSink& setOutput(std::span<std::byte> array, std::int64_t offset, std::int64_t length);
  // Lets go of the region: no output, as a new sink.
  void clear() noexcept { setOutput({}); }
  // Back to the start of the region.
  void reset() noexcept { pos_ = start_; }

  std::int64_t bytesWritten() const noexcept { return pos_ - start_; }
  std::int64_t spaceLeft() const noexcept { return end_ - pos_; }
  // Indexes into the span given to setOutput.
  std::int64_t position() const noexcept { return pos_ - base_; }
  std::int64_t limit() const noexcept { return end_ - base_; }
  // The bytes written since setOutput() or reset().
  std::span<const std::byte> written() const noexcept { return {start_, pos_}; }
  // IllegalStateError "Did not write as much data as expected. Remaining bytes: N" unless the region is full.
  void checkNoSpaceLeft() const;

  // ---- direct access, for writers that test their room themselves ----
  // The generated messages store a measured message through a cursor in
  // [cursor(), regionEnd()) and then move the position past what they
  // stored; p must lie in [cursor(), regionEnd()].
  std::byte* cursor() const noexcept { return pos_; }
  std::byte* regionEnd() const noexcept { return end_; }
  void advanceTo(std::byte* p) noexcept { pos_ = p; }

  // ---- raw primitives ----
  void writeRawByte(std::uint8_t value) {
    putWord<1>([value](std::byte* p) { *p = static_cast<std::byte>(value); });
  }
  void writeRawBytes(std::span<const std::byte> values) {
    put(values.size(), [values](std::byte* p) { ByteUtil::writeUnsafeBytes(p, values.data(), values.size()); });
  }
  void writeRawLittleEndian16(std::uint16_t value) {
    putWord<2>([value](std::byte* p) { ByteUtil::writeUnsafeLittleEndian16(p, value); });
  }
  void writeRawLittleEndian32(std::uint32_t value) {
    putWord<4>([value](std::byte* p) { ByteUtil::writeUnsafeLittleEndian32(p, value); });
  }
  void writeRawLittleEndian64(std::uint64_t value) {
    putWord<8>([value](std::byte* p) { ByteUtil::writeUnsafeLittleEndian64(p, value); });
  }
  // Runs of fixed-width values in one copy; bit patterns (NaN payloads included) unchanged.
  void writeRawFixed32s(const std::int32_t* values, std::int32_t count) {
    put(runSize(count, 4), [=](std::byte* p) {
      ByteUtil::writeUnsafeLittleEndian32s(p, values, static_cast<std::size_t>(count));
    });
  }
  void writeRawFixed64s(const std::int64_t* values, std::int32_t count) {
    put(runSize(count, 8), [=](std::byte* p) {
      ByteUtil::writeUnsafeLittleEndian64s(p, values, static_cast<std::size_t>(count));
    });
  }
  void writeRawFloats(const float* values, std::int32_t count) {
    put(runSize(count, 4), [=](std::byte* p) { ByteUtil::writeUnsafeFloats(p, values, static_cast<std::size_t>(count)); });
  }

  // ---- scalar values ----
  // The cursor goes in and out of both paths and is stored once after them:
  // in that shape the compiler carries it in a register from one write to
  // the next of a run, where a store on each path made it reload the
  // position from memory (through the stores it had just made) every value.
  void writeUInt32NoTag(std::uint32_t value) {
    std::byte* p = pos_;
    if (p < wordEnd_) [[likely]] {
      p = storeVarint32(p, value);
    } else {
      p = writeVarintSlow(p, value);
    }
    pos_ = p;
  }
  void writeInt32NoTag(std::int32_t value) {
    if (value >= 0) {
      writeUInt32NoTag(static_cast<std::uint32_t>(value));
    } else {
      writeNegativeVarint32(value);
    }
  }
  void writeEnumNoTag(std::int32_t value) { writeInt32NoTag(value); }
  void writeUInt64NoTag(std::uint64_t value) {
    std::byte* p = pos_;
    if (p < wordEnd_) [[likely]] {
      p = storeVarint64(p, value);
    } else {
      p = writeVarintSlow(p, value);
    }
    pos_ = p;
  }
  void writeInt64NoTag(std::int64_t value) { writeUInt64NoTag(static_cast<std::uint64_t>(value)); }
  void writeSInt32NoTag(std::int32_t value) { writeUInt32NoTag(WireFormat::encodeZigZag32(value)); }
  void writeSInt64NoTag(std::int64_t value) { writeUInt64NoTag(WireFormat::encodeZigZag64(value)); }
  void writeBoolNoTag(bool value) { writeRawByte(value ? 1 : 0); }
  void writeFixed32NoTag(std::uint32_t value) { writeRawLittleEndian32(value); }
  void writeFixed64NoTag(std::uint64_t value) { writeRawLittleEndian64(value); }
  // 4 or 8 bytes little-endian; every NaN as the canonical quiet NaN.
  void writeFloatNoTag(float value) {
    putWord<4>([value](std::byte* p) { ByteUtil::writeUnsafeFloat(p, value); });
  }
  void writeDoubleNoTag(double value) {
    putWord<8>([value](std::byte* p) { ByteUtil::writeUnsafeDouble(p, value); });
  }
  // The 10-byte varint of a negative value (sign-extended to 64 bits).
  void writeNegativeVarint32(std::int32_t value) { writeUInt64NoTag(static_cast<std::uint64_t>(std::int64_t{value})); }
  void writeNegativeVarint64(std::int64_t value) { writeUInt64NoTag(static_cast<std::uint64_t>(value)); }

  // ---- length-delimited values ----
  // The varint of the UTF-8 byte count, then the bytes (made from the text first when stale).
  void writeStringNoTag(const Utf8String& value) { writeBytesNoTag(value.bytes()); }
  // The same for a plain text, which must be well-formed UTF-8 (IllegalArgumentError
  // otherwise); when it does not fit nothing is written and OutOfSpaceException
  // carries the position where the string began.
  void writeStringNoTag(std::string_view text);
  void writeBytesNoTag(const RepeatedByte& value) { writeBytesNoTag(value.asBytes()); }
  void writeBytesNoTag(std::span<const std::byte> value) {
    std::byte* p = pos_;
    const std::size_t n = value.size();
    if (static_cast<std::size_t>(end_ - p) >= n + kWordRoom) [[likely]] {
      p = storeVarint32(p, static_cast<std::uint32_t>(n));
      ByteUtil::copyUnsafeBytes(p, value.data(), n);
      pos_ = p + n;
    } else {
      pos_ = writeDelimitedSlow(value);
    }
  }
  // The varint of the message's cached size (computed first when it is -1),
  // then its fields: the writer of a nested message, whose parent was
  // measured just before.
  void writeMessageNoTag(const ProtoMessage& message);

  // ---- packed bodies (the message writes the tag before) ----
  void writePackedFixed32NoTag(const RepeatedInt& values);
  void writePackedFixed64NoTag(const RepeatedLong& values);
  void writePackedFloatNoTag(const RepeatedFloat& values);
  void writePackedDoubleNoTag(const RepeatedDouble& values);
  void writePackedInt32NoTag(const RepeatedInt& values);
  void writePackedEnumNoTag(const RepeatedEnum& values);
  void writePackedInt64NoTag(const RepeatedLong& values);
  void writePackedUInt64NoTag(const RepeatedLong& values);

  // ---- sizes, without tag ----
  static constexpr std::int32_t computeUInt32SizeNoTag(std::uint32_t value) noexcept {
    return VarintStore::size32(value);
  }
  static constexpr std::int32_t computeInt32SizeNoTag(std::int32_t value) noexcept {
    return value < 0 ? 10 : computeUInt32SizeNoTag(static_cast<std::uint32_t>(value));
  }
  // Enum numbers are nearly always below 128: a compare that predicts well
  // instead of the bit scan.
  static constexpr std::int32_t computeEnumSizeNoTag(std::int32_t value) noexcept {
    if (static_cast<std::uint32_t>(value) < 0x80) [[likely]] return 1;
    return computeInt32SizeNoTag(value);
  }
  static constexpr std::int32_t computeUInt64SizeNoTag(std::uint64_t value) noexcept {
    return VarintStore::size64(value);
  }
  static constexpr std::int32_t computeInt64SizeNoTag(std::int64_t value) noexcept {
    return computeUInt64SizeNoTag(static_cast<std::uint64_t>(value));
  }
  static constexpr std::int32_t computeSInt32SizeNoTag(std::int32_t value) noexcept;
  static constexpr std::int32_t computeSInt64SizeNoTag(std::int64_t value) noexcept;
  static std::int32_t computeStringSizeNoTag(const Utf8String& value) {
    const std::int32_t size = value.size();
    return computeUInt32SizeNoTag(static_cast<std::uint32_t>(size)) + size;
  }
  static std::int32_t computeBytesSizeNoTag(const RepeatedByte& value) noexcept {
    return computeUInt32SizeNoTag(static_cast<std::uint32_t>(value.length())) + value.length();
  }
  // Recomputes and stores the message's size; that size plus its varint.
  static std::int32_t computeMessageSizeNoTag(const ProtoMessage& message) {
    const std::int32_t size = message.getSerializedSize();
    return computeUInt32SizeNoTag(static_cast<std::uint32_t>(size)) + size;
  }
  // Sums of the element sizes, without tags (packed bodies or per-element values).
  static std::int32_t computeRepeatedInt32SizeNoTag(const RepeatedInt& values) noexcept {
    return computeRepeatedInt32SizeNoTag(values.values());
  }
  static std::int32_t computeRepeatedInt32SizeNoTag(std::span<const std::int32_t> values) noexcept;
  static std::int32_t computeRepeatedEnumSizeNoTag(const RepeatedEnum& values) noexcept {
    return computeRepeatedInt32SizeNoTag(values.values());
  }
  static std::int32_t computeRepeatedInt64SizeNoTag(const RepeatedLong& values) noexcept;
  static std::int32_t computeRepeatedUInt64SizeNoTag(const RepeatedLong& values) noexcept {
    return computeRepeatedInt64SizeNoTag(values);
  }
  static std::int32_t computeRepeatedBytesSizeNoTag(const RepeatedBytes& values) noexcept;
  static std::int32_t computeRepeatedStringSizeNoTag(const RepeatedString& values);
  // Each element's size is recomputed and stored in it.
  template <class Messages>
  static std::int32_t computeRepeatedMessageSizeNoTag(const Messages& values) {
    std::int32_t total = 0;
    for (std::int32_t i = 0; i < values.length(); ++i) total += computeMessageSizeNoTag(values.get(i));
    return total;
  }

 private:
  // Tests the room for n bytes, lets store fill them at the write position
  // and only then moves past them: with the position written after the
  // bytes, a run of writes keeps it in a register instead of reloading it
  // after every store through std::byte.
  template <class Store>
  void put(std::size_t n, Store store) {
    std::byte* p = pos_;
    if (static_cast<std::size_t>(end_ - p) < n) [[unlikely]] outOfSpace();
    store(p);
    pos_ = p + n;
  }
  // The same for one value of at most kWordRoom bytes: a single compare
  // while the region has room to spare, the exact test only near its end.
  template <std::size_t N, class Store>
  void putWord(Store store) {
    static_assert(N <= kWordRoom);
    std::byte* p = pos_;
    if (p >= wordEnd_) [[unlikely]] {
      if (end_ - p < static_cast<std::ptrdiff_t>(N)) outOfSpace();
    }
    store(p);
    pos_ = p + N;
  }
  static std::size_t runSize(std::int32_t count, std::size_t width) {
    return count > 0 ? static_cast<std::size_t>(count) * width : 0;
  }
  // Room that any single value may use: the widest store is a 10-byte varint.
  static constexpr std::size_t kWordRoom = 10;
  // Stores the varint at p, which has kWordRoom bytes of room; returns the
  // end of the varint. The cursor is a local: stores through std::byte may
  // alias the sink's own members, which would otherwise be reloaded.
  static std::byte* storeVarint32(std::byte* p, std::uint32_t value) noexcept {
    return VarintStore::store32(p, value);
  }
  static std::byte* storeVarint64(std::byte* p, std::uint64_t value) noexcept {
    return VarintStore::store64(p, value);
  }
  // Near the end of the region: byte by byte from p (the write position),
  // keeping the bytes that fit. Both return the new write position.
  std::byte* writeVarintSlow(std::byte* p, std::uint64_t value);
  std::byte* writeDelimitedSlow(std::span<const std::byte> bytes);
  [[noreturn]] void outOfSpace() const;

  // Start of the span given to setOutput; positions are reported relative to it.
  std::byte* base_ = nullptr;
  // First byte of the region.
  std::byte* start_ = nullptr;
  // Next byte to write.
  std::byte* pos_ = nullptr;
  // One past the last byte of the region.
  std::byte* end_ = nullptr;
  // Below it at least kWordRoom bytes are left, so one compare admits any
  // single value; start_ (admitting nothing) in a region smaller than that.
  std::byte* wordEnd_ = nullptr;
};

using ArraySink = ProtoSink;

constexpr std::int32_t ProtoSink::computeSInt32SizeNoTag(std::int32_t value) noexcept {
  return computeUInt32SizeNoTag((static_cast<std::uint32_t>(value) << 1) ^ static_cast<std::uint32_t>(value >> 31));
}
constexpr std::int32_t ProtoSink::computeSInt64SizeNoTag(std::int64_t value) noexcept {
  return computeUInt64SizeNoTag((static_cast<std::uint64_t>(value) << 1) ^ static_cast<std::uint64_t>(value >> 63));
}

}  // namespace vaxo::wirelet
