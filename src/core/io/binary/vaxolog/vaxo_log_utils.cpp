#include "core/io/binary/vaxolog/vaxo_log_utils.hpp"

#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/io/binary/raw/channel_errors.hpp"
#include "core/io/binary/vaxolog/log_errors.hpp"
#include "util/buffer_checks.hpp"
#include "util/errors.hpp"

// Reading: every field is taken through the channel's checked reads, so a
// record cut off by the end of the file fails with EndOfFileError and never
// reads past the bytes present; a count or length from the file is checked
// before anything is sized from it. Writing: the refusals that concern the
// whole record (empty or oversized map, IPv6 address, unknown magic, a
// length outside the payload, too little room for an entry) come before the
// first byte is put.

namespace vaxo::core::io::binary::vaxolog {

using ipc::network::DeviceAddress;

std::int32_t VaxoLogUtils::readFileHeader(raw::BufferedInputChannel& input, LogHeader::Builder& builder) {
  while (input.hasBytesRemaining(kMagicSize)) {
    const std::int32_t magic = input.readInt();
    switch (magic) {
      case kAddressMapMagic: {
        auto map = readAddressMap(input);
        if (map->size() < 1) throw util::IllegalStateError("Address Map in log file is empty");
        builder.setAddressMap(std::move(map));
        break;
      }
      case kStartTimeMagic: {
        const std::int64_t startTime = input.readLong();
        if (startTime < 0) throw util::IllegalStateError("Start time in log file can't be negative");
        builder.setStartTime(startTime);
        break;
      }
      case kTimeOffsetMagic:
        builder.setAbsoluteTimeOffset(input.readLong());
        break;
      default:
        return magic;
    }
  }
  return NO_MAGIC;
}

std::shared_ptr<AddressMap> VaxoLogUtils::readAddressMap(raw::BufferedInputChannel& input) {
  input.readShort();  // reserved
  const std::int16_t count = input.readShort();
  if (count < 0) throw util::NegativeSizeError(std::to_string(count));
  std::vector<DeviceAddress> addresses;
  addresses.reserve(static_cast<std::size_t>(count));
  for (std::int16_t i = 0; i < count; ++i) {
    addresses.push_back(DeviceAddress::fromLong(static_cast<std::uint64_t>(input.readLong())));
  }
  return std::make_shared<AddressMap>(AddressMap::newMapping(addresses));
}

void VaxoLogUtils::readEntry(std::int32_t magic, raw::BufferedInputChannel& input, LogEntry& entry) {
  if (!isEntryMagic(magic)) throw util::IllegalStateError("Unknown entry format");
  entry.magic = magic;
  if (!input.hasBytesRemaining(kEntryHeaderSize)) {
    throw raw::EndOfFileError("Unexpected end of file (partial entry header).");
  }
  entry.source = input.readLong();
  entry.length = input.readInt();
  entry.timestamp = input.readLong();
  const std::int32_t length = entry.length;
  if (!input.hasBytesRemaining(length)) throw raw::EndOfFileError("Unexpected end of file (partial entry payload).");
  util::BufferChecks::checkBufferSize(entry.payload.size(), length);
  input.readFully(entry.payload, 0, length);
}

std::int32_t VaxoLogUtils::getSerializedSize(const LogHeader& header) {
  const std::int32_t count = header.getAddressMap()->size();
  std::int32_t size = count >= 1 ? kAddressMapOverhead + kPackedAddressSize * count : 0;
  if (header.getStartTime() != -1) size += kTimeRecordSize;
  if (header.hasAbsoluteTimeOffset()) size += kTimeRecordSize;
  return size;
}

namespace {

// The refusals of an address map that can be checked before writing.
void checkWritable(const AddressMap& map) {
  const std::int32_t count = map.size();
  if (count < 1) throw util::IllegalStateError("can't write empty header map");
  // The count field is signed 16-bit: a larger map would wrap into a count
  // that no reader takes for this map.
  if (count > kMaxAddressCount) {
    throw util::IllegalArgumentError(
        fmt::format("An address map of {} addresses exceeds the {} a log can hold", count, kMaxAddressCount));
  }
  for (const DeviceAddress& address : map.getAddresses()) address.toLong();
}

}  // namespace

void VaxoLogUtils::writeFileHeader(const LogHeader& header, RecordBuffer& buffer) {
  const AddressMap& map = *header.getAddressMap();
  if (map.size() >= 1) {
    checkWritable(map);
    writeAddressMap(map, buffer);
  }
  if (header.getStartTime() != -1) {
    buffer.putInt(kStartTimeMagic);
    buffer.putLong(header.getStartTime());
  }
  if (header.hasAbsoluteTimeOffset()) {
    buffer.putInt(kTimeOffsetMagic);
    buffer.putLong(header.getAbsoluteTimeOffset());
  }
}

void VaxoLogUtils::writeAddressMap(const AddressMap& map, RecordBuffer& buffer) {
  checkWritable(map);
  buffer.putInt(kAddressMapMagic);
  buffer.putShort(0);
  buffer.putShort(static_cast<std::int16_t>(map.size()));
  for (const DeviceAddress& address : map.getAddresses()) buffer.putLong(static_cast<std::int64_t>(address.toLong()));
}

void VaxoLogUtils::writeEntry(const LogEntry& entry, RecordBuffer& buffer) {
  const PayloadType type = entry.getPayloadType();
  if (entry.length < 0 || entry.length > kMaxPayloadSize) throw util::IndexOutOfBoundsError("");
  writeEntry(magicOf(type), entry.timestamp, entry.source, entry.payload, entry.length, buffer);
}

void VaxoLogUtils::writeEntry(std::int32_t magic, std::int64_t timestamp, std::int64_t source,
                              std::span<const std::byte> payload, std::int32_t count, RecordBuffer& buffer) {
  if (buffer.order() != std::endian::big) throw util::IllegalArgumentError("expected big endian buffer");
  if (count < 0 || static_cast<std::size_t>(count) > payload.size()) throw util::IndexOutOfBoundsError("");
  if (buffer.remaining() < kEntryOverhead + count) throw BufferOverflowError();
  buffer.putInt(magic);
  buffer.putLong(source);
  buffer.putInt(count);
  buffer.putLong(timestamp);
  buffer.putBytes(payload.first(static_cast<std::size_t>(count)));
}

}  // namespace vaxo::core::io::binary::vaxolog
