#include "wirelet/proto_source.hpp"

#include <limits>

#include "util/errors.hpp"
#include "wirelet/repeated_object.hpp"

namespace vaxo::wirelet {

using Ipbe = InvalidProtocolBufferException;

ProtoSource& ProtoSource::setInput(std::span<const std::byte> input) noexcept {
  start_ = input.data();
  pos_ = start_;
  end_ = start_ + input.size();
  limit_ = end_;
  currentLimit_ = nullptr;
  lastTag_ = 0;
  recursionDepth_ = 0;
  recursionLimit_ = WireFormat::DEFAULT_RECURSION_LIMIT;
  return *this;
}

ProtoSource& ProtoSource::setInput(std::span<const std::byte> array, std::int64_t offset, std::int64_t length) {
  const auto size = static_cast<std::int64_t>(array.size());
  // With offset in [0, size], size - offset cannot overflow; offset + length can.
  if (offset < 0 || length < 0 || offset > size || length > size - offset) {
    throw vaxo::util::IndexOutOfBoundsError("");
  }
  return setInput(array.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(length)));
}

void ProtoSource::failRequire(std::int64_t n) {
  if (n < 0) Ipbe::throwNegativeSize();
  if (currentLimit_ != nullptr) pos_ = limit_;
  Ipbe::throwTruncatedMessage();
}

std::uint64_t ProtoSource::readVarint64Slow() {
  std::uint64_t result = 0;
  if (limit_ - pos_ >= WireFormat::MAX_VARINT_SIZE) {
    // All ten bytes are there: no bounds test per byte. Each byte is added
    // whole and its continuation bit taken back when another byte follows.
    const auto* p = reinterpret_cast<const std::uint8_t*>(pos_);
    std::uint64_t b;
    b = p[0]; result = b;
    if (b < 0x80) return finishVarint(p + 1, result);
    result -= 0x80;
    b = p[1]; result += b << 7;
    if (b < 0x80) return finishVarint(p + 2, result);
    result -= 0x80ull << 7;
    b = p[2]; result += b << 14;
    if (b < 0x80) return finishVarint(p + 3, result);
    result -= 0x80ull << 14;
    b = p[3]; result += b << 21;
    if (b < 0x80) return finishVarint(p + 4, result);
    result -= 0x80ull << 21;
    b = p[4]; result += b << 28;
    if (b < 0x80) return finishVarint(p + 5, result);
    result -= 0x80ull << 28;
    b = p[5]; result += b << 35;
    if (b < 0x80) return finishVarint(p + 6, result);
    result -= 0x80ull << 35;
    b = p[6]; result += b << 42;
    if (b < 0x80) return finishVarint(p + 7, result);
    result -= 0x80ull << 42;
    b = p[7]; result += b << 49;
    if (b < 0x80) return finishVarint(p + 8, result);
    result -= 0x80ull << 49;
    b = p[8]; result += (b & 0x7F) << 56;
    if (b < 0x80) return finishVarint(p + 9, result);
    // Of the tenth byte only the continuation bit counts: its presence sets bit 63.
    pos_ = reinterpret_cast<const std::byte*>(p + 10);
    if (p[9] >= 0x80) Ipbe::throwMalformedVarint();
    return result | (std::uint64_t{1} << 63);
  }
  for (int i = 0; i < 10; ++i) {
    if (pos_ == limit_) Ipbe::throwTruncatedMessage();
    const auto b = static_cast<std::uint8_t>(*pos_++);
    if (i == 9) {
      if (b >= 0x80) Ipbe::throwMalformedVarint();
      return result | (std::uint64_t{1} << 63);
    }
    result |= static_cast<std::uint64_t>(b & 0x7F) << (7 * i);
    if (b < 0x80) return result;
  }
  return result;  // not reached: the tenth byte returns or throws
}

void ProtoSource::skipRawVarint() {
  for (int i = 0; i < WireFormat::MAX_VARINT_SIZE; ++i) {
    if (pos_ == limit_) Ipbe::throwTruncatedMessage();
    if (static_cast<std::uint8_t>(*pos_++) < 0x80) return;
  }
  Ipbe::throwMalformedVarint();
}

void ProtoSource::rewindTo(std::int64_t position) {
  if (position < 0 || position > limit_ - start_) {
    throw vaxo::util::IllegalArgumentError("position out of bounds");
  }
  pos_ = start_ + position;
}

void ProtoSource::readMessage(ProtoMessage& msg) { readNestedMessage(msg); }

bool ProtoSource::skipField(std::int32_t tag) {
  switch (WireFormat::getTagWireType(static_cast<std::uint32_t>(tag))) {
    case WireFormat::WIRETYPE_VARINT:
      skipRawVarint();
      return true;
    case WireFormat::WIRETYPE_FIXED64:
      skipRawBytes(8);
      return true;
    case WireFormat::WIRETYPE_LENGTH_DELIMITED:
      skipRawBytes(readLength());
      return true;
    case WireFormat::WIRETYPE_START_GROUP:
      // A group is a nesting level like a message: hostile input cannot recurse without bound.
      enterLevel();
      skipMessage();
      --recursionDepth_;
      checkLastTagWas(static_cast<std::int32_t>((static_cast<std::uint32_t>(tag) & ~WireFormat::TAG_TYPE_MASK) |
                                                WireFormat::WIRETYPE_END_GROUP));
      return true;
    case WireFormat::WIRETYPE_END_GROUP:
      return false;
    case WireFormat::WIRETYPE_FIXED32:
      skipRawBytes(4);
      return true;
    default:
      Ipbe::throwInvalidWireType();
  }
}

void ProtoSource::skipMessage() {
  while (true) {
    const std::int32_t tag = readTag();
    if (tag == 0 || !skipField(tag)) return;
  }
}

void ProtoSource::readPackedInt32(RepeatedInt& values) {
  const Limit old = pushLimit(readLength());
  while (pos_ != limit_) {
    reservePackedVarintCapacity(values);
    values.add(readRawVarint32());
  }
  popLimit(old);
}

void ProtoSource::readPackedInt64(RepeatedLong& values) {
  const Limit old = pushLimit(readLength());
  while (pos_ != limit_) {
    reservePackedVarintCapacity(values);
    values.add(readRawVarint64());
  }
  popLimit(old);
}

void ProtoSource::readPackedEnum(RepeatedEnum& values) {
  const Limit old = pushLimit(readLength());
  while (pos_ != limit_) {
    reservePackedVarintCapacity(values);
    values.addValue(readRawVarint32());
  }
  popLimit(old);
}

namespace {

// The element count of a packed fixed-width body of length bytes, checked
// before the container grows: a length that is not a whole number of
// elements is a truncated last element.
std::int32_t packedCount(std::int32_t length, std::int32_t width) {
  if (length % width != 0) Ipbe::throwTruncatedMessage();
  return length / width;
}

}  // namespace

void ProtoSource::readPackedFixed32(RepeatedInt& values) {
  const std::int32_t length = readLength();
  requireRemaining(length);
  const std::int32_t count = packedCount(length, 4);
  const std::int32_t first = values.addLength(count);  // may move the storage
  readRawFixed32s(values.array() + first, count);
}

void ProtoSource::readPackedFixed64(RepeatedLong& values) {
  const std::int32_t length = readLength();
  requireRemaining(length);
  const std::int32_t count = packedCount(length, 8);
  const std::int32_t first = values.addLength(count);  // may move the storage
  readRawFixed64s(values.array() + first, count);
}

void ProtoSource::readPackedFloat(RepeatedFloat& values) {
  const std::int32_t length = readLength();
  requireRemaining(length);
  const std::int32_t count = packedCount(length, 4);
  const std::int32_t first = values.addLength(count);  // may move the storage
  readRawFloats(values.array() + first, count);
}

void ProtoSource::readPackedDouble(RepeatedDouble& values) {
  const std::int32_t length = readLength();
  requireRemaining(length);
  const std::int32_t count = packedCount(length, 8);
  const std::int32_t first = values.addLength(count);  // may move the storage
  double* into = values.array() + first;
  if (count != 0) std::memcpy(into, require(length), static_cast<std::size_t>(length));
}

void ProtoSource::readRawFixed32s(std::int32_t* values, std::int32_t count) {
  const std::byte* from = require(std::int64_t{count} * 4);
  ByteUtil::readUnsafeLittleEndian32s(from, values, static_cast<std::size_t>(count));
}

void ProtoSource::readRawFixed64s(std::int64_t* values, std::int32_t count) {
  const std::byte* from = require(std::int64_t{count} * 8);
  ByteUtil::readUnsafeLittleEndian64s(from, values, static_cast<std::size_t>(count));
}

void ProtoSource::readRawFloats(float* values, std::int32_t count) {
  const std::byte* from = require(std::int64_t{count} * 4);
  ByteUtil::readUnsafeFloats(from, values, static_cast<std::size_t>(count));
}

std::int32_t ProtoSource::readRepeatedInt32(RepeatedInt& values, std::int32_t tag) {
  std::int32_t next;
  do {
    reserveRepeatedFieldCapacity(values, tag);
    values.add(readRawVarint32());
    next = readTag();
  } while (next == tag);
  return next;
}

std::int32_t ProtoSource::readRepeatedInt64(RepeatedLong& values, std::int32_t tag) {
  std::int32_t next;
  do {
    reserveRepeatedFieldCapacity(values, tag);
    values.add(readRawVarint64());
    next = readTag();
  } while (next == tag);
  return next;
}

std::int32_t ProtoSource::readRepeatedEnum(RepeatedEnum& values, std::int32_t tag) {
  std::int32_t next;
  do {
    reserveRepeatedFieldCapacity(values, tag);
    values.addValue(readRawVarint32());
    next = readTag();
  } while (next == tag);
  return next;
}

std::int32_t ProtoSource::readRepeatedFixed32(RepeatedInt& values, std::int32_t tag) {
  std::int32_t next;
  do {
    reserveRepeatedFieldCapacity(values, tag);
    values.add(readRawLittleEndian32());
    next = readTag();
  } while (next == tag);
  return next;
}

std::int32_t ProtoSource::readRepeatedFixed64(RepeatedLong& values, std::int32_t tag) {
  std::int32_t next;
  do {
    reserveRepeatedFieldCapacity(values, tag);
    values.add(readRawLittleEndian64());
    next = readTag();
  } while (next == tag);
  return next;
}

std::int32_t ProtoSource::readRepeatedFloat(RepeatedFloat& values, std::int32_t tag) {
  std::int32_t next;
  do {
    reserveRepeatedFieldCapacity(values, tag);
    values.add(readFloat());
    next = readTag();
  } while (next == tag);
  return next;
}

std::int32_t ProtoSource::readRepeatedDouble(RepeatedDouble& values, std::int32_t tag) {
  std::int32_t next;
  do {
    reserveRepeatedFieldCapacity(values, tag);
    values.add(readDouble());
    next = readTag();
  } while (next == tag);
  return next;
}

std::int32_t ProtoSource::readRepeatedString(RepeatedString& values, std::int32_t tag) {
  std::int32_t next;
  do {
    reserveRepeatedFieldCapacity(values, tag);
    readString(values.next());
    next = readTag();
  } while (next == tag);
  return next;
}

std::int32_t ProtoSource::readRepeatedBytes(RepeatedBytes& values, std::int32_t tag) {
  std::int32_t next;
  do {
    reserveRepeatedFieldCapacity(values, tag);
    readBytes(values.next());
    next = readTag();
  } while (next == tag);
  return next;
}

std::int32_t ProtoSource::getRemainingVarintCount() {
  const std::byte* saved = pos_;
  std::int32_t count = 0;
  while (pos_ != limit_ && count != std::numeric_limits<std::int32_t>::max()) {
    skipRawVarint();
    ++count;
  }
  pos_ = saved;
  return count;
}

std::int32_t ProtoSource::getRemainingRepeatedFieldCount(std::int32_t tag) {
  const std::byte* saved = pos_;
  std::int32_t count = 1;
  skipField(tag);
  while (count != std::numeric_limits<std::int32_t>::max()) {
    if (pos_ == limit_) {
      lastTag_ = 0;
      break;
    }
    const std::int32_t next = readRawVarint32();
    lastTag_ = next;
    if ((static_cast<std::uint32_t>(next) >> WireFormat::TAG_TYPE_BITS) == 0) Ipbe::throwInvalidTag();
    if (next != tag) break;
    ++count;
    skipField(tag);
  }
  pos_ = saved;
  return count;
}

}  // namespace vaxo::wirelet
