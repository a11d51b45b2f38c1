#pragma once
// Writes a vaxolog file: the header, then one entry after the other, each
// record encoded into one reused buffer (grown to the largest record, never
// shrunk) and handed to the output channel in one call.
//
// The writer owns its channel. close() writes out what the channel
// buffers, forces the data to storage and closes the file, which is closed
// even when writing out fails (that failure then reaches the caller); a
// writer destroyed without close() closes quietly. A record the codec
// refuses writes nothing. The order header-then-entries is the caller's.
// One thread at a time; an entry allocates nothing once the buffer has
// grown.
//
//   auto writer = VaxoLogWriter::createFile(path);
//   writer->writeHeader(header);
//   writer->writeEntry(entry);
//   writer->close();

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "core/io/binary/raw/buffered_output_channel.hpp"
#include "core/io/binary/vaxolog/log_format.hpp"
#include "core/io/binary/vaxolog/record_buffer.hpp"

namespace vaxo::core::io::binary::vaxolog {

class VaxoLogWriter {
 public:
  // Opens the file through BufferedOutputChannel::createFile; its
  // UncheckedIoError when the file cannot be opened.
  static std::unique_ptr<VaxoLogWriter> createFile(const std::filesystem::path& file);
  // Writes through fd, open for writing, which it takes over; name is what
  // write failures name.
  static std::unique_ptr<VaxoLogWriter> adoptFile(int fd, std::string name);

  // Sets the channel big-endian; the record buffer starts empty.
  explicit VaxoLogWriter(std::unique_ptr<raw::BufferedOutputChannel> channel);
  VaxoLogWriter(const VaxoLogWriter&) = delete;
  VaxoLogWriter& operator=(const VaxoLogWriter&) = delete;
  ~VaxoLogWriter();

  // Appends the header records (none for an empty header).
  void writeHeader(const LogHeader& header);
  // Appends one entry record.
  void writeEntry(const LogEntry& entry);
  // Flush, force, close.
  void close();

  std::int32_t getRecordBufferCapacity() const noexcept { return recordBuffer_.capacity(); }

 private:
  // The record buffer, cleared, replaced by one of exactly size bytes when
  // it is smaller.
  RecordBuffer& getSizedBuffer(std::int32_t size);
  void writeRecord(RecordBuffer& buffer);

  std::unique_ptr<raw::BufferedOutputChannel> outputChannel_;
  RecordBuffer recordBuffer_;
};

}  // namespace vaxo::core::io::binary::vaxolog
