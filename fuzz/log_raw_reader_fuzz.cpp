// Arbitrary bytes as a vaxolog file, read by the mapped raw reader, the
// streaming raw reader and the log reader. The invariants: no crash, no
// sanitizer report and no failure that is not a std::exception; a payload
// source never offers more than the payload (its bytes until the limit are
// the entry's length and lie inside the file); both raw readers agree on
// whether the header can be read and on the header; what the streaming
// reader hands out is a prefix of what the mapped reader hands out (it
// stops at a payload longer than its array or at an end of file sooner);
// and the log reader finds the same entries as the streaming reader before
// the address map filters them.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/io/binary/vaxolog/raw_vaxo_log_files.hpp"
#include "core/io/binary/vaxolog/vaxo_log_reader.hpp"
#include "scratch_directory.hpp"
#include "util/report.hpp"

namespace {

using namespace vaxo::core::io::binary;
using vaxolog::PayloadType;

struct Delivered {
  PayloadType type;
  std::int32_t sourceIndex;
  std::int64_t timestamp;
  std::vector<std::byte> payload;
  bool operator==(const Delivered&) const = default;
};

// Reads all of every payload; the first byte of the input decides whether
// the handler also reads a part of it first, as a decoder that stops early.
class Recorder final : public vaxolog::RawVaxoLogHandler {
 public:
  Recorder(std::size_t fileSize, bool partial) : fileSize_(fileSize), partial_(partial) {}
  void onHeader(const vaxolog::LogHeader::ImmutableLogHeader& h) override {
    if (headers++ != 0) std::abort();
    mapSize = h.getAddressMap()->size();
    startTime = h.getStartTime();
  }
  void onEntry(PayloadType type, std::int32_t sourceIndex, std::int64_t timestamp,
               vaxo::wirelet::ProtoSource& payload) override {
    if (headers != 1 || sourceIndex < 0) std::abort();
    if (type != PayloadType::UserState && sourceIndex >= mapSize) std::abort();
    const std::int64_t length = payload.getBytesUntilLimit();
    if (length < 0 || static_cast<std::uint64_t>(length) > fileSize_) std::abort();
    Delivered d{type, sourceIndex, timestamp, std::vector<std::byte>(static_cast<std::size_t>(length))};
    if (partial_ && length > 1) {
      payload.readRawBytes(std::span(d.payload).first(1));
      payload.readRawBytes(std::span(d.payload).subspan(1));
    } else {
      payload.readRawBytes(d.payload);
    }
    if (!payload.isAtEnd()) std::abort();
    entries.push_back(std::move(d));
  }

  int headers = 0;
  std::int32_t mapSize = 0;
  std::int64_t startTime = -1;
  std::vector<Delivered> entries;

 private:
  std::size_t fileSize_;
  bool partial_;
};

class Silent final : public vaxo::util::report::Sink {
 public:
  void write(vaxo::util::report::Stream, std::string_view) override {}
};

const std::filesystem::path& scratchFile() {
  static const std::filesystem::path file = vaxo::fuzzing::scratchDirectory("log_raw_reader_fuzz") / "input.vaxolog";
  return file;
}

// Runs the read; false when it failed (with a std::exception: anything
// else ends the run as a crash).
template <typename Body>
bool succeeds(Body&& body) {
  try {
    body();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Silent silent;
  static const vaxo::util::report::ScopedSink quiet(silent);
  {
    std::ofstream out(scratchFile(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  const bool partial = size > 0 && (data[0] & 1) != 0;

  Recorder mapped(size, partial);
  const bool mappedRead = succeeds([&] {
    vaxolog::RawVaxoLogFiles::MappedFileReader reader(raw::MappedFile::mapReadOnly(scratchFile()));
    reader.readFully(mapped);
    reader.close();
  });
  Recorder streamed(size, partial);
  const bool streamedRead = succeeds([&] {
    auto reader = vaxolog::RawVaxoLogFiles::openStreamingFile(scratchFile());
    reader->readFully(streamed);
    reader->close();
  });
  static_cast<void>(mappedRead);
  static_cast<void>(streamedRead);
  if (mapped.headers != streamed.headers) std::abort();
  if (mapped.mapSize != streamed.mapSize || mapped.startTime != streamed.startTime) std::abort();
  if (streamed.entries.size() > mapped.entries.size()) std::abort();
  for (std::size_t i = 0; i < streamed.entries.size(); ++i) {
    if (!(streamed.entries[i] == mapped.entries[i])) std::abort();
  }

  // The log reader sees every entry; those the map lacks are not handed out.
  std::vector<std::int64_t> timestamps;
  succeeds([&] {
    auto reader = vaxolog::VaxoLogReader::openFile(scratchFile());
    const auto header = reader->readHeader();
    vaxolog::LogEntry entry;
    const auto& map = *header.getAddressMap();
    while (reader->hasNextEntry()) {
      reader->readNextEntry(entry);
      if (entry.length < 0 || entry.length > vaxolog::kMaxPayloadSize) std::abort();
      const bool delivered = entry.getPayloadType() == PayloadType::UserState ||
                             map.getIndexByKey(static_cast<std::uint64_t>(entry.source)) != -1;
      if (delivered) timestamps.push_back(entry.timestamp);
    }
  });
  if (timestamps.size() != streamed.entries.size()) std::abort();
  for (std::size_t i = 0; i < timestamps.size(); ++i) {
    if (timestamps[i] != streamed.entries[i].timestamp) std::abort();
  }
  return 0;
}
