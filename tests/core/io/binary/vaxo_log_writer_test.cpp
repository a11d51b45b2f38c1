// The log writer, checked by the independent reader of make_logs.py and by
// our own reader, and its record buffer.

#include "core/io/binary/vaxolog/vaxo_log_writer.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "byte_builders.hpp"
#include "core/io/binary/raw/channel_errors.hpp"
#include "core/io/binary/vaxolog/log_errors.hpp"
#include "core/io/binary/vaxolog/vaxo_log_reader.hpp"
#include "log_fixtures.hpp"
#include "subprocess.hpp"
#include "temp_directory.hpp"
#include "util/errors.hpp"

namespace vaxo::core::io::binary::vaxolog {
namespace {

using ipc::network::DeviceAddress;
using vaxo::testing::TempDirectory;

DeviceAddress module(const char* ip, std::uint16_t port, std::int32_t sub) {
  return DeviceAddress(util::SocketAddress(DeviceAddress::forString(ip).getAddress(), port), sub);
}

// Payload byte i is the low byte of i * 3 + magic, so the content differs by kind: for
// kFeedbackMagic it starts 01 04 07. The length must not exceed the payload's 1500 bytes, as the
// loop does not check it.
void fill(LogEntry& entry, std::int32_t magic, std::int64_t source, std::int64_t timestamp, std::int32_t length) {
  entry.magic = magic;
  entry.source = source;
  entry.timestamp = timestamp;
  entry.length = length;
  for (std::int32_t i = 0; i < length; ++i) entry.payload[static_cast<std::size_t>(i)] = static_cast<std::byte>(i * 3 + magic);
}

// Runs the script with --read and returns what it prints. A failed run is reported with its error
// output, but the test goes on and compares the text it got.
std::string pythonRead(const std::filesystem::path& file) {
  const auto read = vaxo::testing::runProcess({"/usr/bin/python3", vaxo::testing::makeLogsScript().string(), "--read", file.string()});
  EXPECT_EQ(read.exitCode, 0) << read.err;
  return read.out;
}

TEST(VaxoLogWriterTest, WrittenLogIsReadByTheIndependentReader) {
  TempDirectory dir;
  const auto a = module("192.168.0.11", 16665, 0);
  const auto b = module("192.168.0.12", 16665, 3);
  const auto header = LogHeader::newBuilder()
                          .setAddressMap(std::make_shared<const AddressMap>(AddressMap::newMapping({a, b})))
                          .setStartTime(1000000)
                          .setAbsoluteTimeOffset(-5)
                          .build();
  auto writer = VaxoLogWriter::createFile(dir.file("w.vaxolog"));
  writer->writeHeader(header);
  LogEntry entry;
  const auto sa = static_cast<std::int64_t>(a.toLong());
  const auto sb = static_cast<std::int64_t>(b.toLong());
  fill(entry, kFeedbackMagic, sa, 1000001, 3);
  writer->writeEntry(entry);
  fill(entry, kInfoMagic, sb, 1000002, 0);
  writer->writeEntry(entry);
  // The longest payload allowed, with a source of 0 that is not among the header's addresses.
  fill(entry, kUserStateMagic, 0, 1000003, 1500);
  writer->writeEntry(entry);
  // Closed before the other process opens the file, so that it sees the complete log.
  writer->close();

  std::string payload1500;
  for (std::int32_t i = 0; i < 1500; ++i) {
    static constexpr char kDigits[] = "0123456789abcdef";
    // The pattern of fill is worked out again here, so the expected text does not depend on what
    // the entry holds. kUserStateMagic ends in 06, so the hex begins 06090c.
    const auto v = static_cast<unsigned>((i * 3 + kUserStateMagic) & 0xFF);
    payload1500 += kDigits[v >> 4];
    payload1500 += kDigits[v & 0xF];
  }
  // Compared as one string: key order, spacing and the final newline of the script's output all
  // count.
  const std::string expected =
      "{\"header\": {\"addresses\": [" + std::to_string(sa) + ", " + std::to_string(sb) +
      "], \"startTime\": 1000000, \"absoluteTimeOffset\": -5, \"hasAbsoluteTimeOffset\": true}, \"entries\": ["
      "{\"type\": \"Feedback\", \"source\": " + std::to_string(sa) + ", \"timestamp\": 1000001, \"length\": 3, \"payload\": \"010407\"}, "
      "{\"type\": \"Info\", \"source\": " + std::to_string(sb) + ", \"timestamp\": 1000002, \"length\": 0, \"payload\": \"\"}, "
      "{\"type\": \"UserState\", \"source\": 0, \"timestamp\": 1000003, \"length\": 1500, \"payload\": \"" + payload1500 + "\"}]}\n";
  EXPECT_EQ(pythonRead(dir.file("w.vaxolog")), expected);

  // And our reader gives the same values back.
  auto reader = VaxoLogReader::openFile(dir.file("w.vaxolog"));
  const auto back = reader->readHeader();
  EXPECT_EQ(back.getAddressMap()->toString(), header.getAddressMap()->toString());
  EXPECT_EQ(back.getStartTime(), 1000000);
  EXPECT_EQ(back.getAbsoluteTimeOffset(), -5);
  int entries = 0;
  while (reader->hasNextEntry()) {
    reader->readNextEntry(entry);
    ++entries;
  }
  EXPECT_EQ(entries, 3);
  // The entry is refilled by each read and ends up holding the last record, the one of 1500 bytes.
  EXPECT_EQ(entry.length, 1500);
}

TEST(VaxoLogWriterTest, EmptyHeaderWritesNoBytes) {
  TempDirectory dir;
  auto writer = VaxoLogWriter::createFile(dir.file("e.vaxolog"));
  // A header with nothing set has no records, so the log may start directly with its entries, or
  // be empty as here.
  writer->writeHeader(LogHeader::newBuilder().build());
  writer->close();
  EXPECT_EQ(std::filesystem::file_size(dir.file("e.vaxolog")), 0u);
}

TEST(VaxoLogWriterTest, RecordBufferGrowsToTheLargestRecordOnly) {
  TempDirectory dir;
  auto writer = VaxoLogWriter::createFile(dir.file("g.vaxolog"));
  LogEntry entry;
  // The capacity is 24 bytes of record header plus the longest payload so far: 100 gives 124, 50
  // fits into that, 200 gives 224, and 0 leaves it there.
  const struct {
    std::int32_t length;
    std::int32_t capacity;
  } steps[] = {{100, 124}, {50, 124}, {200, 224}, {0, 224}};
  for (const auto& step : steps) {
    fill(entry, kFeedbackMagic, 1, 2, step.length);
    writer->writeEntry(entry);
    EXPECT_EQ(writer->getRecordBufferCapacity(), step.capacity) << step.length;
  }
  writer->close();
  // Four record headers of 24 bytes and payloads of 100 + 50 + 200 + 0 = 350, so the spare
  // capacity does not reach the file.
  EXPECT_EQ(std::filesystem::file_size(dir.file("g.vaxolog")), 4u * 24u + 350u);
}

TEST(VaxoLogWriterTest, RefusedRecordsWriteNothing) {
  TempDirectory dir;
  auto writer = VaxoLogWriter::createFile(dir.file("r.vaxolog"));
  LogEntry entry;
  // A start time magic belongs to a header record, so writeEntry must not accept it.
  fill(entry, kStartTimeMagic, 1, 2, 3);
  EXPECT_THROW(writer->writeEntry(entry), AssertionError);
  fill(entry, kInfoMagic, 1, 2, 0);
  // Set after fill, which would otherwise write beyond the 1500-byte payload.
  entry.length = 1501;
  EXPECT_THROW(writer->writeEntry(entry), util::IndexOutOfBoundsError);
  writer->close();
  EXPECT_EQ(std::filesystem::file_size(dir.file("r.vaxolog")), 0u);
}

TEST(VaxoLogWriterTest, TheCountFieldHoldsTheLargestMapAndRefusesMoreInsteadOfWrapping) {
  TempDirectory dir;
  std::vector<DeviceAddress> many;
  // 32767 is the largest signed 16-bit value. The port is different for each i, so no two
  // addresses are equal even though sub starts again at 0 after 16383.
  for (std::int32_t i = 0; i < 32767; ++i) many.push_back(module("10.0.0.2", static_cast<std::uint16_t>(i), i % 16384));
  auto big = std::make_shared<AddressMap>(AddressMap::newMapping(many));
  auto writer = VaxoLogWriter::createFile(dir.file("m.vaxolog"));
  writer->writeHeader(LogHeader::newBuilder().setAddressMap(big).build());
  // One more address would wrap the signed 16-bit count to -32768.
  big->addAddress(module("10.0.0.3", 1, 1));
  try {
    // The start time is set as well, to show that the refusal covers the whole header and not just
    // its map record.
    writer->writeHeader(LogHeader::newBuilder().setAddressMap(big).setStartTime(1).build());
    ADD_FAILURE();
  } catch (const util::IllegalArgumentError& e) {
    EXPECT_STREQ(e.what(), "An address map of 32768 addresses exceeds the 32767 a log can hold");
  }
  writer->close();
  // 8 bytes in front of the addresses and 8 for each one, 262144 in all. The refused header added
  // neither a map nor its 12-byte start time record.
  EXPECT_EQ(std::filesystem::file_size(dir.file("m.vaxolog")), 8u + 8u * 32767u);
  auto reader = VaxoLogReader::openFile(dir.file("m.vaxolog"));
  const auto header = reader->readHeader();
  ASSERT_EQ(header.getAddressMap()->size(), 32767);
  EXPECT_EQ(header.getAddressMap()->getAddresses()[32766], many[32766]);
  // No start time was in the accepted header, and none came from the refused one.
  EXPECT_EQ(header.getStartTime(), -1);
}

TEST(VaxoLogWriterTest, UnwritableFileFailsAtCreation) {
  TempDirectory dir;
  // The parent directories do not exist and are not created, so the failure shows at createFile
  // and not at the first write.
  EXPECT_THROW(VaxoLogWriter::createFile(dir.file("missing/dir/x.vaxolog")), raw::UncheckedIoError);
}

}  // namespace
}  // namespace vaxo::core::io::binary::vaxolog
