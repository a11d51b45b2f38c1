// Paths that run per record allocate nothing: the log reader refills one
// entry, the raw readers hand out one reused payload source, and the writer
// reuses its record buffer once it has grown. This binary links the
// counting global operator new, so it runs alone.

#include <gtest/gtest.h>

#include <filesystem>

#include "allocation_counter.hpp"
#include "core/io/binary/vaxolog/raw_vaxo_log_files.hpp"
#include "core/io/binary/vaxolog/vaxo_log_reader.hpp"
#include "core/io/binary/vaxolog/vaxo_log_writer.hpp"
#include "temp_directory.hpp"

namespace vaxo::core::io::binary::vaxolog {
namespace {

using ipc::network::DeviceAddress;
using vaxo::testing::allocationsDuring;
using vaxo::testing::TempDirectory;

const DeviceAddress kModule = DeviceAddress::forString("10.0.0.7");

// A log of the module's map, then `entries` entries of growing payloads
// (stray bytes after every tenth), each kind in turn.
void writeLog(const std::filesystem::path& file, int entries) {
  auto writer = VaxoLogWriter::createFile(file);
  writer->writeHeader(LogHeader::newBuilder()
                          .setAddressMap(std::make_shared<const AddressMap>(AddressMap::newMapping({kModule})))
                          .setStartTime(1)
                          .build());
  LogEntry entry;
  entry.source = static_cast<std::int64_t>(kModule.toLong());
  for (int i = 0; i < entries; ++i) {
    entry.magic = magicOf(payloadTypeValues()[static_cast<std::size_t>(i % 3)]);
    entry.timestamp = i;
    entry.length = (i * 37) % 1501;
    writer->writeEntry(entry);
  }
  writer->close();
}

class Counting final : public RawVaxoLogHandler {
 public:
  void onHeader(const LogHeader::ImmutableLogHeader&) override {}
  void onEntry(PayloadType, std::int32_t, std::int64_t, wirelet::ProtoSource& payload) override {
    bytes += payload.getBytesUntilLimit();
    payload.skipRawBytes(payload.getBytesUntilLimit() / 2);
    ++entries;
  }
  std::int64_t bytes = 0;
  int entries = 0;
};

TEST(VaxoLogReaderAllocationTest, EntriesAllocateNothing) {
  TempDirectory dir;
  writeLog(dir.file("a.vaxolog"), 500);
  auto reader = VaxoLogReader::openFile(dir.file("a.vaxolog"));
  reader->readHeader();
  LogEntry entry;
  int count = 0;
  EXPECT_EQ(allocationsDuring([&] {
              while (reader->hasNextEntry()) {
                reader->readNextEntry(entry);
                ++count;
              }
            }),
            0u);
  EXPECT_EQ(count, 500);
}

TEST(RawVaxoLogFilesAllocationTest, ReadFullyAllocatesTheSameForTenTimesTheEntries) {
  TempDirectory dir;
  writeLog(dir.file("small.vaxolog"), 50);
  writeLog(dir.file("large.vaxolog"), 500);
  for (const bool mapped : {true, false}) {
    std::uint64_t counts[2];
    int index = 0;
    for (const char* name : {"small.vaxolog", "large.vaxolog"}) {
      std::unique_ptr<RawVaxoLogFiles::Reader> reader;
      if (mapped) {
        reader = RawVaxoLogFiles::openFile(dir.file(name));
      } else {
        reader = RawVaxoLogFiles::openStreamingFile(dir.file(name));
      }
      Counting handler;
      counts[index++] = allocationsDuring([&] { reader->readFully(handler); });
      EXPECT_EQ(handler.entries, index == 1 ? 50 : 500);
      reader->close();
    }
    EXPECT_EQ(counts[0], counts[1]) << (mapped ? "mapped" : "streaming");
  }
}

TEST(VaxoLogWriterAllocationTest, EntriesAllocateNothingOnceTheBufferHasGrown) {
  TempDirectory dir;
  auto writer = VaxoLogWriter::createFile(dir.file("w.vaxolog"));
  LogEntry entry;
  entry.magic = kFeedbackMagic;
  entry.length = kMaxPayloadSize;
  writer->writeEntry(entry);
  EXPECT_EQ(allocationsDuring([&] {
              for (int i = 0; i < 2000; ++i) {
                entry.length = (i * 13) % 1501;
                writer->writeEntry(entry);
              }
            }),
            0u);
  writer->close();
}

}  // namespace
}  // namespace vaxo::core::io::binary::vaxolog
