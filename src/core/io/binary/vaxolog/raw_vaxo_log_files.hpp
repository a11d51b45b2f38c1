#pragma once
// Hands every record of a vaxolog file to a handler as it stands: the
// header once, then each entry with its payload type, the index of its
// sender in the header's address map, its timestamp and its payload,
// undecoded. Entries whose sender the map lacks are not handed out
// (user-state entries are not looked up and get index 0); stray bytes are
// passed over one at a time until the next entry magic.
//
// Files below MappedFile::kMappingThreshold are mapped, each payload copied
// once from the mapping into a reused buffer that the handler reads, so a
// file that shrinks under the reader fails with IoError "<path> became
// shorter while it was read" before a payload it lost is handed out. Larger
// ones are streamed through a buffered channel, each payload copied once
// into a reused 1,500-byte array, so the streaming reader cannot hold
// longer payloads and fails on them. A streamed file that is shorter where
// a read meets its end than it was when opened fails the same way, by the
// channel's own rule, instead of ending at the end of file it was cut to;
// one that was already cut short when opened ends at its end of file as
// below.
//
// An end-of-file error among the entries (a cut last entry, or one the
// handler raises) ends readFully normally after one line on the error
// report, "<type>: <message>"; every other failure reaches the caller, the
// reader staying open. A reader owns its file until close(); readFully may
// run any number of times, each from byte 0. One thread at a time; nothing
// is allocated per entry.
//
//   auto reader = RawVaxoLogFiles::openFile(path);
//   reader->readFully(handler);
//   reader->close();

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "core/io/binary/raw/mapped_file.hpp"
#include "core/io/binary/vaxolog/log_format.hpp"
#include "core/io/binary/vaxolog/vaxo_log_reader.hpp"
#include "wirelet/proto_source.hpp"

namespace vaxo::core::io::binary::vaxolog {

// Receives the records of one readFully, on its thread, onHeader first.
class RawVaxoLogHandler {
 public:
  virtual ~RawVaxoLogHandler() = default;
  // A new header per readFully; the handler may keep it.
  virtual void onHeader(const LogHeader::ImmutableLogHeader& header) = 0;
  // The payload source stands at the payload's first byte with its limit
  // just after the last; it is the reader's, valid during this call only.
  // The handler may read all, part or none of it.
  virtual void onEntry(PayloadType type, std::int32_t sourceIndex, std::int64_t timestamp,
                       wirelet::ProtoSource& payload) = 0;
};

class RawVaxoLogFiles {
 public:
  class Reader;
  class MappedFileReader;
  class StreamingFileReader;

  RawVaxoLogFiles() = delete;

  // Maps the file when MappedFile::isMappable, streams it otherwise; the
  // errors of opening or mapping reach the caller.
  static std::unique_ptr<Reader> openFile(const std::filesystem::path& file);
  // Streams a file of any size; FileNotFoundError when it cannot be opened.
  static std::unique_ptr<StreamingFileReader> openStreamingFile(const std::filesystem::path& file);
};

class RawVaxoLogFiles::Reader {
 public:
  virtual ~Reader() = default;
  // Releases the file; a second call does nothing.
  virtual void close() = 0;
  virtual void readFully(RawVaxoLogHandler& handler) = 0;
};

class RawVaxoLogFiles::MappedFileReader final : public Reader {
 public:
  // path names the file in errors.
  MappedFileReader(std::unique_ptr<raw::MappedFile> file, std::filesystem::path path = {});

  void close() override;
  void readFully(RawVaxoLogHandler& handler) override;

  // The body of an address-map record, after its magic. NegativeSizeError
  // for a negative count, "Addresses must be unique", the source's
  // truncated-input error for a record cut short.
  static std::shared_ptr<AddressMap> readAddressMap(wirelet::ProtoSource& source);
  // The header records into the builder; returns the magic that ended them
  // (consumed) or NO_MAGIC when fewer than four bytes are left.
  static std::int32_t readFileHeader(wirelet::ProtoSource& source, LogHeader::Builder& builder);

 private:
  std::unique_ptr<raw::MappedFile> file_;
  std::filesystem::path path_;
  // The payload being handed out, copied from the mapping; it grows to the
  // longest payload read.
  std::vector<std::byte> payload_;
};

class RawVaxoLogFiles::StreamingFileReader final : public Reader {
 public:
  explicit StreamingFileReader(std::unique_ptr<VaxoLogReader> reader);

  void close() override;
  void readFully(RawVaxoLogHandler& handler) override;

 private:
  std::unique_ptr<VaxoLogReader> reader_;
};

}  // namespace vaxo::core::io::binary::vaxolog
