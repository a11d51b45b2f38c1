#pragma once
// Reads a vaxolog file front to back: the header once, then one entry at a
// time into a LogEntry the caller owns and reuses. After an entry, and
// after a header that ended on a magic of no entry, the reader moves on one
// byte at a time until four consecutive bytes form an entry magic: stray
// bytes, unknown records and late header records are passed over unseen.
//
// The reader owns its channel and closes it in close() or, quietly, in its
// destructor. It catches nothing: codec and channel failures reach the
// caller unchanged (a file cut after the open among them, "<log> became
// shorter while it was read"), and a failed read leaves the current magic
// as it was.
// One thread at a time; nothing is allocated per entry.
//
//   auto reader = VaxoLogReader::openFile(path);
//   const auto header = reader->readHeader();
//   LogEntry entry;
//   while (reader->hasNextEntry()) use(reader->readNextEntry(entry));

#include <cstdint>
#include <filesystem>
#include <memory>

#include "core/io/binary/raw/buffered_input_channel.hpp"
#include "core/io/binary/vaxolog/log_format.hpp"

namespace vaxo::core::io::binary::vaxolog {

class VaxoLogReader {
 public:
  // Opens the file through BufferedInputChannel::openFile; FileNotFoundError
  // when it cannot be opened.
  static std::unique_ptr<VaxoLogReader> openFile(const std::filesystem::path& file);
  // A reader over an open file channel, which it takes over; file names it
  // in errors.
  static std::unique_ptr<VaxoLogReader> wrapFile(std::unique_ptr<raw::BufferedFileInputChannel> channel,
                                                 std::filesystem::path file = {});

  // Sets the channel big-endian; the current magic starts at 0.
  explicit VaxoLogReader(std::unique_ptr<raw::BufferedInputChannel> channel, std::filesystem::path file = {});
  VaxoLogReader(const VaxoLogReader&) = delete;
  VaxoLogReader& operator=(const VaxoLogReader&) = delete;
  ~VaxoLogReader();

  // The header records; the magic that ended them becomes the current one.
  // When the file holds bytes but no header record, the bytes up to the
  // first entry magic are passed over now, as hasNextEntry() would, and a
  // file without one fails with NotALogError
  // (VaxoLogUtils::requireLogRecord). An empty file is a log without header
  // or entries, and so are header records followed by stray bytes.
  LogHeader::ImmutableLogHeader readHeader();
  // Whether an entry follows, passing over bytes until an entry magic.
  bool hasNextEntry();
  // Fills the entry with the entry in hand and returns it; the current magic
  // is NO_MAGIC afterwards. IllegalStateError "Unknown entry format" without
  // a hasNextEntry() that answered true.
  LogEntry& readNextEntry(LogEntry& entry);
  // Back to byte 0, current magic 0. UnsupportedOperationError "Only
  // supported when reading files" over a channel that is no file channel.
  void rewind();
  // Closes the channel; a second call does nothing.
  void close();
  // The end of a pass that stops before the file's end (a header, a slice):
  // IoError "<log> became shorter while it was read" or "<log> changed while
  // it was read" when the file lost bytes or was written again in place
  // since the open; an append is allowed.
  void requireUnchanged() const;
  // The file as given at the open; empty for a channel given without one.
  const std::filesystem::path& file() const noexcept { return file_; }

  std::int32_t getCurrentMagic() const noexcept { return currentMagic_; }
  raw::BufferedInputChannel& getInputChannel() noexcept { return *inputChannel_; }

 private:
  std::unique_ptr<raw::BufferedInputChannel> inputChannel_;
  std::filesystem::path file_;  // for errors
  // The magic in hand, its four bytes consumed.
  std::int32_t currentMagic_ = 0;
};

}  // namespace vaxo::core::io::binary::vaxolog
