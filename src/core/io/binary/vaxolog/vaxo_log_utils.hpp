#pragma once
// The record codec of the vaxolog format (log_format.hpp): reads one record
// from a buffered input channel set to big-endian, or encodes one into a
// RecordBuffer that the caller has sized (getSerializedSize, or
// kEntryOverhead + length for an entry) and hands to its output itself.
//
// Nothing here catches or skips: every failure reaches the caller with the
// input wherever reading stopped, and passing over bytes that form no
// record is the reader's business (VaxoLogReader). Reading an entry
// allocates nothing; it fills the caller's LogEntry. Stateless.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>

#include "core/io/binary/raw/buffered_input_channel.hpp"
#include "core/io/binary/vaxolog/log_errors.hpp"
#include "core/io/binary/vaxolog/log_format.hpp"
#include "core/io/binary/vaxolog/record_buffer.hpp"

namespace vaxo::core::io::binary::vaxolog {

class VaxoLogUtils {
 public:
  VaxoLogUtils() = delete;

  // Reads header records, in any order and number (a later one of a kind
  // replaces the earlier), into the builder. Returns the first magic that is
  // no header magic, its four bytes consumed, or NO_MAGIC when fewer than
  // four bytes are left. IllegalStateError "Address Map in log file is
  // empty" / "Start time in log file can't be negative"; the channel's
  // EndOfFileError for a header record cut short.
  static std::int32_t readFileHeader(raw::BufferedInputChannel& input, LogHeader::Builder& builder);
  // The body of an address-map record, just after its magic. NegativeSizeError
  // for a negative count, IllegalArgumentError "Addresses must be unique".
  static std::shared_ptr<AddressMap> readAddressMap(raw::BufferedInputChannel& input);
  // The rest of an entry whose magic has been consumed. IllegalStateError
  // "Unknown entry format" for no entry magic (entry unchanged);
  // EndOfFileError "Unexpected end of file (partial entry header)." / "...
  // (partial entry payload)."; IndexOutOfBoundsError "Buffer is not large
  // enough for <n> bytes" above 1,500, the channel's capacity error above
  // 32,768, and without text for a negative length. A failure keeps in the
  // entry the fields already set.
  static void readEntry(std::int32_t magic, raw::BufferedInputChannel& input, LogEntry& entry);
  // The one test by which every reader (the log reader, the mapped raw
  // reader) tells a log from other bytes, asked right after the header
  // records with the magic that ended them: a file that holds bytes but no
  // header record is a log only when an entry follows. The bytes are then
  // passed over up to the first entry magic, as the entry scan would pass
  // over them (nextByte: the next byte as 0 to 255, or -1 at the end), and
  // without one the file is NotALogError. Returns the magic in hand. An
  // empty file, and header records followed by anything at all, are logs:
  // nothing is read for them, so a tail of stray bytes costs nothing here.
  template <typename NextByte>
  static std::int32_t requireLogRecord(const std::filesystem::path& file, bool holdsBytes, const LogHeader& header,
                                       std::int32_t magic, NextByte&& nextByte) {
    if (!holdsBytes || header.holdsRecord()) return magic;
    while (!isEntryMagic(magic)) {
      const std::int32_t byte = nextByte();
      if (byte < 0) throw NotALogError(file);
      magic = shiftIntoMagic(magic, static_cast<std::uint8_t>(byte));
    }
    return magic;
  }

  // The bytes writeFileHeader writes for the header.
  static std::int32_t getSerializedSize(const LogHeader& header);
  // The header's records: address map when it has addresses, start time
  // unless -1, offset when flagged. IllegalArgumentError for a map of more
  // than 32,767 addresses or an IPv6 address, before anything is put;
  // BufferOverflowError when the room runs out.
  static void writeFileHeader(const LogHeader& header, RecordBuffer& buffer);
  // IllegalStateError "can't write empty header map"; the size and address
  // checks of writeFileHeader.
  static void writeAddressMap(const AddressMap& map, RecordBuffer& buffer);
  // AssertionError "Unknown payload type" for no entry magic and
  // IndexOutOfBoundsError for a length outside the payload array, before
  // anything is put.
  static void writeEntry(const LogEntry& entry, RecordBuffer& buffer);
  // The magic is not checked. IllegalArgumentError "expected big endian
  // buffer"; IndexOutOfBoundsError for a count outside the payload span;
  // BufferOverflowError without room for kEntryOverhead + count bytes.
  static void writeEntry(std::int32_t magic, std::int64_t timestamp, std::int64_t source,
                         std::span<const std::byte> payload, std::int32_t count, RecordBuffer& buffer);
};

}  // namespace vaxo::core::io::binary::vaxolog
