/*
 * Encodes each record completely in recordBuffer_ before the output channel sees any of it.
 * writeHeader() and writeEntry() share one path: getSizedBuffer() makes room, VaxoLogUtils
 * encodes, and writeRecord() flips the buffer and hands it on.
 */
#include "core/io/binary/vaxolog/vaxo_log_writer.hpp"

#include <bit>

#include "core/io/binary/vaxolog/vaxo_log_utils.hpp"
#include "glue/byte_buffer.hpp"
#include "util/errors.hpp"

namespace vaxo::core::io::binary::vaxolog {

std::unique_ptr<VaxoLogWriter> VaxoLogWriter::createFile(const std::filesystem::path& file) {
  return std::make_unique<VaxoLogWriter>(raw::BufferedOutputChannel::createFile(file));
}

std::unique_ptr<VaxoLogWriter> VaxoLogWriter::adoptFile(int fd, std::string name) {
  return std::make_unique<VaxoLogWriter>(raw::BufferedOutputChannel::adoptFile(fd, std::move(name)));
}

VaxoLogWriter::VaxoLogWriter(std::unique_ptr<raw::BufferedOutputChannel> channel)
    : outputChannel_(std::move(channel)) {
  if (outputChannel_ == nullptr) throw util::NullArgumentError("channel");
  outputChannel_->order(std::endian::big);
}

// The channel flushes, forces and closes quietly when it goes.
VaxoLogWriter::~VaxoLogWriter() = default;

void VaxoLogWriter::writeHeader(const LogHeader& header) {
  RecordBuffer& buffer = getSizedBuffer(VaxoLogUtils::getSerializedSize(header));
  VaxoLogUtils::writeFileHeader(header, buffer);
  writeRecord(buffer);
}

void VaxoLogWriter::writeEntry(const LogEntry& entry) {
  const std::int32_t length = entry.length < 0 ? 0 : entry.length;
  // A length out of range is sized as 0, so it never drives an allocation;
  // VaxoLogUtils::writeEntry still sees the real length and refuses it.
  RecordBuffer& buffer = getSizedBuffer(kEntryOverhead + (length > kMaxPayloadSize ? 0 : length));
  VaxoLogUtils::writeEntry(entry, buffer);
  writeRecord(buffer);
}

void VaxoLogWriter::close() { outputChannel_->close(); }

RecordBuffer& VaxoLogWriter::getSizedBuffer(std::int32_t size) {
  if (recordBuffer_.capacity() < size) {
    recordBuffer_ = RecordBuffer(size, std::endian::big);
  } else {
    // Also undoes the flip of the previous record: after 30 bytes in a block of 100 the limit
    // would otherwise stay at 30 and a larger record would overflow.
    recordBuffer_.clear();
  }
  return recordBuffer_;
}

void VaxoLogWriter::writeRecord(RecordBuffer& buffer) {
  buffer.flip();
  // An empty header encodes to zero bytes, and nothing is passed to the channel for it.
  if (buffer.remaining() == 0) return;
  glue::ByteBuffer view = glue::ByteBuffer::wrap(buffer.remainingBytes());
  outputChannel_->write(view);
}

}  // namespace vaxo::core::io::binary::vaxolog
