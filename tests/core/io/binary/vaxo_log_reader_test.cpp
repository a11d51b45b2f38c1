// The log reader over the logs of the independent writer (make_logs.py):
// every case's header, entries and ending as the writer says, and the
// reader's own states.

#include "core/io/binary/vaxolog/vaxo_log_reader.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "core/io/binary/raw/channel_errors.hpp"
#include "log_fixtures.hpp"
#include "log_test_support.hpp"
#include "temp_directory.hpp"
#include "util/errors.hpp"

namespace vaxo::core::io::binary::vaxolog {
namespace {

using vaxo::testing::LogFixture;
using vaxo::testing::TempDirectory;

// The index i is printed with each mismatch to tell which entry differs. Length is an ASSERT
// because std::equal reads as many bytes from the entry as the expected payload holds, so a
// shorter entry must not get that far.
void expectEntry(const LogEntry& entry, const vaxo::testing::FixtureEntry& expected, std::size_t i) {
  EXPECT_EQ(toString(entry.getPayloadType()), expected.type) << i;
  EXPECT_EQ(entry.source, expected.source) << i;
  EXPECT_EQ(entry.timestamp, expected.timestamp) << i;
  ASSERT_EQ(entry.length, expected.length) << i;
  EXPECT_TRUE(std::equal(expected.payload.begin(), expected.payload.end(), entry.payloadBytes().begin())) << i;
}

class VaxoLogReaderFixtureTest : public ::testing::TestWithParam<std::string> {};

// The log's outcome decides the path: a log that fails before its header must throw from
// readHeader, and the test ends there. Otherwise the header is compared first, then the entries in
// file order, and last the way the reading ended.
TEST_P(VaxoLogReaderFixtureTest, ReadsWhatTheIndependentWriterWrote) {
  TempDirectory dir;
  const LogFixture log = vaxo::testing::makeLog(GetParam(), dir.file(GetParam() + ".vaxolog"));
  const auto& outcome = log.outcome.at("reader");
  auto reader = VaxoLogReader::openFile(log.file);
  std::exception_ptr failure;
  if (outcome.beforeHeader) {
    try {
      reader->readHeader();
    } catch (...) {
      failure = std::current_exception();
    }
    EXPECT_TRUE(failedAs(failure, outcome));
    return;
  }
  expectHeader(reader->readHeader(), log);
  // Entries marked mappedOnly are not expected from this reader, so they are dropped before the
  // indexes are matched up.
  std::vector<const vaxo::testing::FixtureEntry*> expected;
  for (const auto& e : log.entries) {
    if (!e.mappedOnly) expected.push_back(&e);
  }
  LogEntry entry;
  std::size_t read = 0;
  try {
    while (reader->hasNextEntry()) {
      reader->readNextEntry(entry);
      // Stops before expected is indexed past its end if the reader returns more entries than the
      // writer listed.
      ASSERT_LT(read, expected.size());
      expectEntry(entry, *expected[read], read);
      ++read;
    }
  } catch (...) {
    // The exception is kept, not reported at once, so that the entry count is checked too: entries
    // in front of the damage must still have been delivered.
    failure = std::current_exception();
  }
  EXPECT_EQ(read, expected.size());
  if (outcome.end == "clean") {
    if (failure) {
      EXPECT_TRUE(failedAs(failure, {"error", "none", false, ""}));
    }
    EXPECT_FALSE(reader->hasNextEntry());  // exhausted stays exhausted
  } else {
    EXPECT_TRUE(failedAs(failure, outcome));
  }
}

INSTANTIATE_TEST_SUITE_P(Logs, VaxoLogReaderFixtureTest, ::testing::ValuesIn(vaxo::testing::logFixtureCases()));

TEST(VaxoLogReaderTest, RewindReadsTheLogAgain) {
  TempDirectory dir;
  const LogFixture log = vaxo::testing::makeLog("interleaved", dir.file("a.vaxolog"));
  auto reader = VaxoLogReader::openFile(log.file);
  const auto first = reader->readHeader();
  LogEntry entry;
  std::size_t count = 0;
  while (reader->hasNextEntry()) {
    reader->readNextEntry(entry);
    ++count;
  }
  EXPECT_EQ(count, log.entries.size());
  reader->rewind();
  EXPECT_EQ(reader->getCurrentMagic(), 0);
  const auto again = reader->readHeader();
  expectHeader(again, log);
  // Headers compare their maps by object, not by content, so two reads of the same bytes give
  // unequal headers.
  EXPECT_FALSE(first == again);  // each read builds its own map
  ASSERT_TRUE(reader->hasNextEntry());
  expectEntry(reader->readNextEntry(entry), log.entries[0], 0);
}

TEST(VaxoLogReaderTest, StatesOfTheCurrentMagic) {
  TempDirectory dir;
  const LogFixture log = vaxo::testing::makeLog("stray_bytes", dir.file("s.vaxolog"));
  auto reader = VaxoLogReader::openFile(log.file);
  LogEntry entry;
  // Without readHeader the header records are passed over like stray bytes.
  ASSERT_TRUE(reader->hasNextEntry());
  // Reading the entry also moves the reader on to what follows it. Here that is no known magic, so
  // the current magic becomes NO_MAGIC.
  expectEntry(reader->readNextEntry(entry), log.entries[0], 0);
  EXPECT_EQ(reader->getCurrentMagic(), NO_MAGIC);
  try {
    // Called without hasNextEntry, so nothing searches for the next magic and the read is refused.
    reader->readNextEntry(entry);
    ADD_FAILURE();
  } catch (const util::IllegalStateError& e) {
    EXPECT_STREQ(e.what(), "Unknown entry format");
  }
  EXPECT_EQ(entry.timestamp, log.entries[0].timestamp);  // left as it was
  reader->close();
  // A second close must not throw.
  reader->close();
  EXPECT_THROW(reader->hasNextEntry(), raw::ClosedChannelError);
}

TEST(VaxoLogReaderTest, MissingFileFails) {
  TempDirectory dir;
  EXPECT_THROW(VaxoLogReader::openFile(dir.file("missing.vaxolog")), raw::FileNotFoundError);
}

}  // namespace
}  // namespace vaxo::core::io::binary::vaxolog
