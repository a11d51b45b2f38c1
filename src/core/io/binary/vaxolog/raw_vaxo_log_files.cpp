#include "core/io/binary/vaxolog/raw_vaxo_log_files.hpp"

#include <string>
#include <vector>

#include "core/io/binary/raw/channel_errors.hpp"
#include "core/io/binary/vaxolog/log_errors.hpp"
#include "core/io/binary/vaxolog/vaxo_log_utils.hpp"
#include "util/errors.hpp"
#include "util/report.hpp"
#include "wirelet/proto_errors.hpp"

// The mapped reader reads the mapping only through its ProtoSource, which
// checks the bytes left before every read: a count, length or record that
// runs past the end of the file fails instead of reading beyond it. The
// handler reads a copy of its payload, so it cannot lose the record
// boundaries, and all reading of the mapping runs under a guard: pages the
// file loses meanwhile read as zeros, and what was read from them is
// refused before a handler sees it.

namespace vaxo::core::io::binary::vaxolog {

using ipc::network::DeviceAddress;

namespace {

std::int16_t readShort(wirelet::ProtoSource& source) {
  return static_cast<std::int16_t>(__builtin_bswap16(static_cast<std::uint16_t>(source.readRawLittleEndian16())));
}
std::int32_t readInt(wirelet::ProtoSource& source) {
  return static_cast<std::int32_t>(__builtin_bswap32(static_cast<std::uint32_t>(source.readRawLittleEndian32())));
}
std::int64_t readLong(wirelet::ProtoSource& source) {
  return static_cast<std::int64_t>(__builtin_bswap64(static_cast<std::uint64_t>(source.readRawLittleEndian64())));
}

// The one line an end of file among the entries leaves.
void reportEndOfFile(const std::filesystem::path& file, const raw::EndOfFileError& error) {
  util::report::err(endOfFileLine(file, error.what()) + "\n");
}

std::int32_t sourceIndexOf(PayloadType type, std::int64_t source, const AddressMap& map) {
  if (type == PayloadType::UserState) return 0;
  return map.getIndexByKey(static_cast<std::uint64_t>(source));
}

}  // namespace

std::unique_ptr<RawVaxoLogFiles::Reader> RawVaxoLogFiles::openFile(const std::filesystem::path& file) {
  if (file.empty()) throw util::NullArgumentError("file");
  if (raw::MappedFile::isMappable(file)) {
    return std::make_unique<MappedFileReader>(raw::MappedFile::mapReadOnly(file), file);
  }
  return openStreamingFile(file);
}

std::unique_ptr<RawVaxoLogFiles::StreamingFileReader> RawVaxoLogFiles::openStreamingFile(
    const std::filesystem::path& file) {
  if (file.empty()) throw util::NullArgumentError("file");
  return std::make_unique<StreamingFileReader>(VaxoLogReader::openFile(file));
}

// ---- mapped ----

RawVaxoLogFiles::MappedFileReader::MappedFileReader(std::unique_ptr<raw::MappedFile> file, std::filesystem::path path)
    : file_(std::move(file)), path_(std::move(path)) {
  if (file_ == nullptr) throw util::NullArgumentError("file");
}

void RawVaxoLogFiles::MappedFileReader::close() { file_->close(); }

std::shared_ptr<AddressMap> RawVaxoLogFiles::MappedFileReader::readAddressMap(wirelet::ProtoSource& source) {
  readShort(source);  // reserved
  const std::int16_t count = readShort(source);
  if (count < 0) throw util::NegativeSizeError(std::to_string(count));
  source.requireRemaining(std::int64_t{8} * count);
  std::vector<DeviceAddress> addresses;
  addresses.reserve(static_cast<std::size_t>(count));
  for (std::int16_t i = 0; i < count; ++i) {
    addresses.push_back(DeviceAddress::fromLong(static_cast<std::uint64_t>(readLong(source))));
  }
  return std::make_shared<AddressMap>(AddressMap::newMapping(addresses));
}

std::int32_t RawVaxoLogFiles::MappedFileReader::readFileHeader(wirelet::ProtoSource& source,
                                                               LogHeader::Builder& builder) {
  while (source.getBytesUntilLimit() >= kMagicSize) {
    const std::int32_t magic = readInt(source);
    switch (magic) {
      case kAddressMapMagic: {
        auto map = readAddressMap(source);
        if (map->size() < 1) throw util::IllegalStateError("Address Map in log file is empty");
        builder.setAddressMap(std::move(map));
        break;
      }
      case kStartTimeMagic: {
        const std::int64_t startTime = readLong(source);
        if (startTime < 0) throw util::IllegalStateError("Start time in log file can't be negative");
        builder.setStartTime(startTime);
        break;
      }
      case kTimeOffsetMagic:
        builder.setAbsoluteTimeOffset(readLong(source));
        break;
      default:
        return magic;
    }
  }
  return NO_MAGIC;
}

void RawVaxoLogFiles::MappedFileReader::readFully(RawVaxoLogHandler& handler) {
  // An empty file maps nothing and reads as a log without header or
  // entries, as it does through a channel.
  const raw::MappedReadGuard guard(file_->bytes());
  wirelet::ProtoSource source(file_->bytes());
  LogHeader::Builder builder = LogHeader::newBuilder();
  const auto nextByte = [&source]() -> std::int32_t {
    return source.isAtEnd() ? -1 : static_cast<std::uint8_t>(source.readRawByte());
  };
  std::int32_t magic = NO_MAGIC;
  try {
    try {
      magic = readFileHeader(source, builder);
    } catch (const wirelet::InvalidProtocolBufferException&) {
      // The header's fields have fixed widths: only the file's end stops them.
      throw headerCutShort(path_);
    }
    magic = VaxoLogUtils::requireLogRecord(path_, !file_->bytes().empty(), builder, magic, nextByte);
  } catch (...) {
    // A header refused for the zeros of a lost page was refused for the loss.
    file_->requireWhole(guard);
    throw;
  }
  file_->requireWhole(guard);
  const LogHeader::ImmutableLogHeader header = builder.build();
  handler.onHeader(header);
  const AddressMap& map = *header.getAddressMap();
  wirelet::ProtoSource payload;
  try {
    while (!source.isAtEnd()) {
      if (!isEntryMagic(magic)) {
        // Stray bytes are passed over singly, so a magic at any offset is found.
        magic = shiftIntoMagic(magic, static_cast<std::uint8_t>(nextByte()));
        continue;
      }
      raw::stopAtRead(source.getPosition());
      if (source.getBytesUntilLimit() < kEntryHeaderSize) {
        throw raw::EndOfFileError("Unexpected end of file (partial entry header).");
      }
      const std::int64_t sourceAddress = readLong(source);
      const std::int32_t length = readInt(source);
      const std::int64_t timestamp = readLong(source);
      if (source.getBytesUntilLimit() < length) throw raw::EndOfFileError("Unexpected end of file (partial entry payload).");
      const PayloadType type = payloadTypeFromMagic(magic);
      source.requireRemaining(length);
      const auto size = static_cast<std::size_t>(length);
      if (payload_.size() < size) payload_.resize(size);
      source.readRawBytes(std::span<std::byte>(payload_.data(), size));
      // The entry is the file's only if no page of it was lost and the file
      // still reaches past it: the lost end of a page reads as zeros
      // without a fault.
      file_->requireWhole(guard);
      const std::int32_t index = sourceIndexOf(type, sourceAddress, map);
      if (index != -1) {
        payload.setInput(std::span<const std::byte>(payload_.data(), size));
        payload.pushLimit(length);
        handler.onEntry(type, index, timestamp, payload);
      }
      magic = source.getBytesUntilLimit() >= kMagicSize ? readInt(source) : NO_MAGIC;
    }
  } catch (const raw::EndOfFileError& error) {
    file_->requireWhole(guard);
    reportEndOfFile(path_, error);
    return;
  }
  file_->requireWhole(guard);
}

// ---- streaming ----

RawVaxoLogFiles::StreamingFileReader::StreamingFileReader(std::unique_ptr<VaxoLogReader> reader)
    : reader_(std::move(reader)) {
  if (reader_ == nullptr) throw util::NullArgumentError("reader");
}

void RawVaxoLogFiles::StreamingFileReader::close() { reader_->close(); }

void RawVaxoLogFiles::StreamingFileReader::readFully(RawVaxoLogHandler& handler) {
  reader_->rewind();
  const LogHeader::ImmutableLogHeader header = reader_->readHeader();
  handler.onHeader(header);
  LogEntry entry;
  wirelet::ProtoSource source;
  const AddressMap& map = *header.getAddressMap();
  try {
    while (reader_->hasNextEntry()) {
      reader_->readNextEntry(entry);
      const PayloadType type = entry.getPayloadType();
      const std::int32_t index = sourceIndexOf(type, entry.source, map);
      if (index == -1) continue;
      source.setInput(entry.payload, 0, entry.length);
      source.pushLimit(entry.length);
      handler.onEntry(type, index, entry.timestamp, source);
    }
  } catch (const raw::EndOfFileError& error) {
    reportEndOfFile(reader_->file(), error);
  }
  // The end of the pass: a log written again in place meanwhile is refused.
  reader_->requireUnchanged();
}

}  // namespace vaxo::core::io::binary::vaxolog
