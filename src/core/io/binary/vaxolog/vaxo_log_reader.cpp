/*
 * Walks a log through its channel with one piece of state between calls, currentMagic_, whose
 * bytes the channel has already given up. readHeader() leaves there the magic that ended the
 * header, hasNextEntry() shifts further bytes into it until it is an entry magic, and
 * readNextEntry() decodes the entry behind it and resets it. The calls depend on that order, since
 * nothing else remembers the consumed bytes.
 */
#include "core/io/binary/vaxolog/vaxo_log_reader.hpp"

#include <bit>

#include "core/io/binary/vaxolog/log_errors.hpp"
#include "core/io/binary/vaxolog/vaxo_log_utils.hpp"
#include "util/errors.hpp"

namespace vaxo::core::io::binary::vaxolog {

std::unique_ptr<VaxoLogReader> VaxoLogReader::openFile(const std::filesystem::path& file) {
  return wrapFile(raw::BufferedInputChannel::openFile(file), file);
}

std::unique_ptr<VaxoLogReader> VaxoLogReader::wrapFile(std::unique_ptr<raw::BufferedFileInputChannel> channel,
                                                       std::filesystem::path file) {
  if (channel == nullptr) throw util::NullArgumentError("channel");
  return std::make_unique<VaxoLogReader>(std::move(channel), std::move(file));
}

VaxoLogReader::VaxoLogReader(std::unique_ptr<raw::BufferedInputChannel> channel, std::filesystem::path file)
    : inputChannel_(std::move(channel)), file_(std::move(file)) {
  if (inputChannel_ == nullptr) throw util::NullArgumentError("channel");
  inputChannel_->order(std::endian::big);
}

// The channel closes its file quietly when it goes.
VaxoLogReader::~VaxoLogReader() = default;

LogHeader::ImmutableLogHeader VaxoLogReader::readHeader() {
  LogHeader::Builder builder = LogHeader::newBuilder();
  // Must be asked before the header is read: a file of just four stray bytes has nothing available
  // afterwards and would pass for an empty log instead of failing with NotALogError.
  const bool holdsBytes = inputChannel_->available() != 0;
  std::int32_t magic = NO_MAGIC;
  try {
    magic = VaxoLogUtils::readFileHeader(*inputChannel_, builder);
  } catch (const raw::EndOfFileError& cut) {
    // The channel's end of file has no words of its own.
    if (*cut.what() != '\0') throw;
    throw headerCutShort(file_);
  }
  currentMagic_ = VaxoLogUtils::requireLogRecord(file_, holdsBytes, builder, magic, [this] {
    return inputChannel_->available() == 0 ? -1 : inputChannel_->readUnsignedByte();
  });
  return builder.build();
}

bool VaxoLogReader::hasNextEntry() {
  // The magic is tested before any byte is read, so calling this again without reading the entry
  // consumes nothing and answers true again.
  while (!isEntryMagic(currentMagic_)) {
    if (inputChannel_->available() == 0) return false;
    currentMagic_ = shiftIntoMagic(currentMagic_, static_cast<std::uint8_t>(inputChannel_->readUnsignedByte()));
  }
  return true;
}

LogEntry& VaxoLogReader::readNextEntry(LogEntry& entry) {
  VaxoLogUtils::readEntry(currentMagic_, *inputChannel_, entry);
  // Without this reset the next hasNextEntry() would take the spent magic for another entry and
  // decode from the wrong place.
  currentMagic_ = NO_MAGIC;
  return entry;
}

void VaxoLogReader::rewind() {
  auto* file = dynamic_cast<raw::BufferedFileInputChannel*>(inputChannel_.get());
  if (file == nullptr) throw util::UnsupportedOperationError("Only supported when reading files");
  file->seek(0);
  // The old magic belongs to the position just left; if kept, it would be paired with the first
  // bytes of the file.
  currentMagic_ = 0;
}

void VaxoLogReader::close() { inputChannel_->close(); }

void VaxoLogReader::requireUnchanged() const { inputChannel_->requireUnchanged(); }

}  // namespace vaxo::core::io::binary::vaxolog
