#include "wirelet/proto_sink.hpp"

#include <fmt/format.h>

#include "util/errors.hpp"
#include "wirelet/repeated_object.hpp"
#include "wirelet/utf8.hpp"
#include "wirelet/wire_format.hpp"

namespace vaxo::wirelet {

ProtoSink& ProtoSink::setOutput(std::span<std::byte> output) noexcept {
  base_ = output.data();
  start_ = base_;
  pos_ = base_;
  end_ = base_ + output.size();
  wordEnd_ = output.size() >= kWordRoom ? end_ - (kWordRoom - 1) : start_;
  return *this;
}

ProtoSink& ProtoSink::setOutput(std::span<std::byte> array, std::int64_t offset, std::int64_t length) {
  const auto size = static_cast<std::int64_t>(array.size());
  // With offset in [0, size], size - offset cannot overflow; offset + length can.
  if (offset < 0 || length < 0 || offset > size || length > size - offset) {
    throw vaxo::util::IndexOutOfBoundsError("");
  }
  base_ = array.data();
  start_ = base_ + offset;
  pos_ = start_;
  end_ = start_ + length;
  wordEnd_ = static_cast<std::size_t>(length) >= kWordRoom ? end_ - (kWordRoom - 1) : start_;
  return *this;
}

void ProtoSink::checkNoSpaceLeft() const {
  if (pos_ != end_) {
    throw vaxo::util::IllegalStateError(
        fmt::format("Did not write as much data as expected. Remaining bytes: {}", end_ - pos_));
  }
}

void ProtoSink::outOfSpace() const { OutOfSpaceException::raise(position(), limit()); }

std::byte* ProtoSink::writeVarintSlow(std::byte* p, std::uint64_t value) {
  pos_ = p;
  while (value >= 0x80) {
    writeRawByte(static_cast<std::uint8_t>(value | 0x80));
    value >>= 7;
  }
  writeRawByte(static_cast<std::uint8_t>(value));
  return pos_;
}

std::byte* ProtoSink::writeDelimitedSlow(std::span<const std::byte> bytes) {
  writeUInt32NoTag(static_cast<std::uint32_t>(bytes.size()));
  writeRawBytes(bytes);
  return pos_;
}

void ProtoSink::writeStringNoTag(std::string_view text) {
  const std::int32_t length = Utf8::encodedLength(text);
  const auto total = static_cast<std::size_t>(computeUInt32SizeNoTag(static_cast<std::uint32_t>(length)) + length);
  if (static_cast<std::size_t>(end_ - pos_) < total) outOfSpace();
  writeUInt32NoTag(static_cast<std::uint32_t>(length));
  writeRawBytes(std::as_bytes(std::span<const char>(text.data(), text.size())));
}


void ProtoSink::writeMessageNoTag(const ProtoMessage& message) {
  writeUInt32NoTag(static_cast<std::uint32_t>(message.getCachedSize()));
  message.writeMeasuredTo(*this);
}

void ProtoSink::writePackedFixed32NoTag(const RepeatedInt& values) {
  writeUInt32NoTag(static_cast<std::uint32_t>(values.length()) * 4);
  writeRawFixed32s(values.array(), values.length());
}

void ProtoSink::writePackedFixed64NoTag(const RepeatedLong& values) {
  writeUInt32NoTag(static_cast<std::uint32_t>(values.length()) * 8);
  writeRawFixed64s(values.array(), values.length());
}

void ProtoSink::writePackedFloatNoTag(const RepeatedFloat& values) {
  writeUInt32NoTag(static_cast<std::uint32_t>(values.length()) * 4);
  writeRawFloats(values.array(), values.length());
}

void ProtoSink::writePackedDoubleNoTag(const RepeatedDouble& values) {
  writeUInt32NoTag(static_cast<std::uint32_t>(values.length()) * 8);
  const std::size_t count = static_cast<std::size_t>(values.length());
  put(count * 8, [&values, count](std::byte* p) { ByteUtil::writeUnsafeBytes(p, values.array(), count * 8); });
}

void ProtoSink::writePackedInt32NoTag(const RepeatedInt& values) {
  writeUInt32NoTag(static_cast<std::uint32_t>(computeRepeatedInt32SizeNoTag(values)));
  for (std::int32_t value : values.values()) writeInt32NoTag(value);
}

void ProtoSink::writePackedEnumNoTag(const RepeatedEnum& values) {
  writeUInt32NoTag(static_cast<std::uint32_t>(computeRepeatedEnumSizeNoTag(values)));
  for (std::int32_t value : values.values()) writeInt32NoTag(value);
}

void ProtoSink::writePackedInt64NoTag(const RepeatedLong& values) {
  writeUInt32NoTag(static_cast<std::uint32_t>(computeRepeatedInt64SizeNoTag(values)));
  for (std::int64_t value : values.values()) writeInt64NoTag(value);
}

void ProtoSink::writePackedUInt64NoTag(const RepeatedLong& values) { writePackedInt64NoTag(values); }

std::int32_t ProtoSink::computeRepeatedInt32SizeNoTag(std::span<const std::int32_t> numbers) noexcept {
  std::int32_t total = 0;
  for (std::int32_t value : numbers) total += computeInt32SizeNoTag(value);
  return total;
}

std::int32_t ProtoSink::computeRepeatedInt64SizeNoTag(const RepeatedLong& values) noexcept {
  std::int32_t total = 0;
  for (std::int64_t value : values.values()) total += computeInt64SizeNoTag(value);
  return total;
}

std::int32_t ProtoSink::computeRepeatedBytesSizeNoTag(const RepeatedBytes& values) noexcept {
  std::int32_t total = 0;
  for (std::int32_t i = 0; i < values.length(); ++i) total += computeBytesSizeNoTag(values.get(i));
  return total;
}

std::int32_t ProtoSink::computeRepeatedStringSizeNoTag(const RepeatedString& values) {
  std::int32_t total = 0;
  for (std::int32_t i = 0; i < values.length(); ++i) total += computeStringSizeNoTag(values.element(i));
  return total;
}

}  // namespace vaxo::wirelet
