// The raw log readers, mapped and streaming, over every log of the
// independent writer (make_logs.py): what each hands to its handler, the
// one error line of a cut log, and what reaches the caller.

#include "core/io/binary/vaxolog/raw_vaxo_log_files.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "captured_reports.hpp"
#include "core/io/binary/raw/channel_errors.hpp"
#include "log_fixtures.hpp"
#include "log_test_support.hpp"
#include "temp_directory.hpp"
#include "util/errors.hpp"
#include "util/shown.hpp"

namespace vaxo::core::io::binary::vaxolog {
namespace {

using vaxo::testing::LogFixture;
using vaxo::testing::TempDirectory;

// One entry as the handler got it. untilLimit is the payload's full length, taken before any byte
// was read, while payload holds only the bytes the Recorder chose to read.
struct Delivered {
  PayloadType type;
  std::int32_t sourceIndex;
  std::int64_t timestamp;
  std::int64_t untilLimit;
  std::vector<std::byte> payload;
};

// Keeps what it is handed; reads `take` bytes of each payload (all when -1).
class Recorder final : public RawVaxoLogHandler {
 public:
  explicit Recorder(std::int64_t take = -1) : take_(take) {}
  void onHeader(const LogHeader::ImmutableLogHeader& header) override {
    // The header has to come once and before the entries, so a Recorder serves a single readFully;
    // a second read needs a new one.
    EXPECT_FALSE(header_.has_value());
    EXPECT_TRUE(entries.empty());
    header_ = header;
  }
  void onEntry(PayloadType type, std::int32_t sourceIndex, std::int64_t timestamp,
               wirelet::ProtoSource& payload) override {
    // The limit is taken first because reading the payload lowers it. With take 5, a payload of 3
    // bytes gives min(5, 3) = 3, so the read stays within the entry.
    Delivered d{type, sourceIndex, timestamp, payload.getBytesUntilLimit(), {}};
    const std::int64_t n = take_ < 0 ? d.untilLimit : std::min(take_, d.untilLimit);
    d.payload.resize(static_cast<std::size_t>(n));
    payload.readRawBytes(d.payload);
    entries.push_back(std::move(d));
  }
  const std::optional<LogHeader::ImmutableLogHeader>& header() const { return header_; }

  std::vector<Delivered> entries;

 private:
  std::int64_t take_;
  std::optional<LogHeader::ImmutableLogHeader> header_;
};

// Builds the mapped reader directly rather than through openFile, so the road does not depend on
// the file's length; any name but "mapped" streams.
std::unique_ptr<RawVaxoLogFiles::Reader> open(const std::string& road, const std::filesystem::path& file) {
  if (road == "mapped") return std::make_unique<RawVaxoLogFiles::MappedFileReader>(raw::MappedFile::mapReadOnly(file), file);
  return RawVaxoLogFiles::openStreamingFile(file);
}

// A fixture log paired with a reader; road is also the key under which the fixture keeps the
// outcome expected of that reader.
struct Road {
  std::string logCase;
  std::string road;
};

class RawVaxoLogFilesFixtureTest : public ::testing::TestWithParam<Road> {};

// Compares how the read ended, what was printed and what the handler received. The exception is
// kept rather than let through, so that the header and the entries delivered before it are checked
// too.
TEST_P(RawVaxoLogFilesFixtureTest, HandsOutWhatTheIndependentWriterWrote) {
  const Road& p = GetParam();
  TempDirectory dir;
  const LogFixture log = vaxo::testing::makeLog(p.logCase, dir.file(p.logCase + ".vaxolog"));
  const auto& outcome = log.outcome.at(p.road);
  auto reader = open(p.road, log.file);
  vaxo::testing::CapturedReports reports;
  Recorder recorder;
  std::exception_ptr failure;
  try {
    reader->readFully(recorder);
  } catch (...) {
    failure = std::current_exception();
  }
  if (outcome.end == "error") {
    EXPECT_TRUE(failedAs(failure, outcome));
  } else if (failure) {
    // No exception was expected here: kind "none" matches no error type, so failedAs fails and its
    // message names the type and text of what was thrown.
    EXPECT_TRUE(failedAs(failure, {"error", "none", false, ""}));
  }
  // Only the outcome eofLine prints, one line with the file's name; for the others the error
  // stream must stay empty.
  EXPECT_EQ(reports.err(), outcome.end == "eofLine" ? util::shown(log.file.native()) + ": " + outcome.message + "\n" : "");
  EXPECT_EQ(reports.out(), "");
  if (outcome.beforeHeader) {
    EXPECT_FALSE(recorder.header().has_value());
    EXPECT_TRUE(recorder.entries.empty());
    return;
  }
  ASSERT_TRUE(recorder.header().has_value());
  expectHeader(*recorder.header(), log);
  // A fatal failure inside expectHeader returns from that helper alone, so the test has to stop
  // itself.
  if (::testing::Test::HasFatalFailure()) return;
  std::vector<const vaxo::testing::FixtureEntry*> expected;
  for (const auto& e : log.entries) {
    // Streaming ends at the first mappedOnly entry, so neither it nor what follows is expected
    // there. Entries with source index -1 are expected on neither road, as the handler is not
    // given them.
    if (e.mappedOnly && p.road == "streaming") break;
    if (e.sourceIndex != -1) expected.push_back(&e);
  }
  // Fatal, because the loop below indexes both lists by the same number.
  ASSERT_EQ(recorder.entries.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const auto& got = recorder.entries[i];
    EXPECT_EQ(toString(got.type), expected[i]->type) << i;
    EXPECT_EQ(got.sourceIndex, expected[i]->sourceIndex) << i;
    EXPECT_EQ(got.timestamp, expected[i]->timestamp) << i;
    EXPECT_EQ(got.untilLimit, expected[i]->length) << i;
    EXPECT_EQ(got.payload, expected[i]->payload) << i;
  }
  reader->close();
  reader->close();
}

std::vector<Road> roads() {
  std::vector<Road> all;
  for (const auto& name : vaxo::testing::logFixtureCases()) {
    all.push_back({name, "mapped"});
    all.push_back({name, "streaming"});
  }
  return all;
}

INSTANTIATE_TEST_SUITE_P(Logs, RawVaxoLogFilesFixtureTest, ::testing::ValuesIn(roads()),
                         [](const ::testing::TestParamInfo<Road>& info) { return info.param.logCase + "_" + info.param.road; });

class RawVaxoLogFilesTest : public ::testing::TestWithParam<std::string> {};

// With 0, 1 or 5 bytes taken, the reader itself has to skip the rest of a payload, or the next
// entry would be read from the middle of this one. Comparing with log.entries unfiltered needs a
// case without entries of source index -1.
TEST_P(RawVaxoLogFilesTest, HandlerThatReadsPartOrNoneOfAPayloadStillGetsEveryEntry) {
  TempDirectory dir;
  const LogFixture log = vaxo::testing::makeLog("interleaved", dir.file("i.vaxolog"));
  for (const std::int64_t take : {std::int64_t{0}, std::int64_t{1}, std::int64_t{5}}) {
    auto reader = open(GetParam(), log.file);
    Recorder recorder(take);
    reader->readFully(recorder);
    ASSERT_EQ(recorder.entries.size(), log.entries.size()) << take;
    for (std::size_t i = 0; i < log.entries.size(); ++i) {
      EXPECT_EQ(recorder.entries[i].timestamp, log.entries[i].timestamp);
      EXPECT_EQ(recorder.entries[i].untilLimit, log.entries[i].length);
    }
  }
}

// Each readFully starts again at the top of the log; a reader that stayed at the end would give
// the second Recorder nothing.
TEST_P(RawVaxoLogFilesTest, ReadFullyTwiceDeliversTheSameTwice) {
  TempDirectory dir;
  const LogFixture log = vaxo::testing::makeLog("stray_bytes", dir.file("s.vaxolog"));
  auto reader = open(GetParam(), log.file);
  Recorder first;
  Recorder second;
  reader->readFully(first);
  reader->readFully(second);
  ASSERT_EQ(first.entries.size(), second.entries.size());
  for (std::size_t i = 0; i < first.entries.size(); ++i) EXPECT_EQ(first.entries[i].payload, second.entries[i].payload);
  EXPECT_FALSE(*first.header() == *second.header());  // each read builds its own map
}

TEST_P(RawVaxoLogFilesTest, HandlerFailuresPassOnAndItsEndOfFileEndsQuietly) {
  TempDirectory dir;
  const LogFixture log = vaxo::testing::makeLog("interleaved", dir.file("h.vaxolog"));
  auto reader = open(GetParam(), log.file);
  struct Failing final : RawVaxoLogHandler {
    int calls = 0;
    bool endOfFile = false;
    void onHeader(const LogHeader::ImmutableLogHeader&) override {}
    void onEntry(PayloadType, std::int32_t, std::int64_t, wirelet::ProtoSource& payload) override {
      payload.readRawByte();
      if (++calls == 2) {
        // An end of file thrown by the handler is taken for the end of the log: readFully returns
        // normally and prints the message after the file's name. The IllegalStateError below
        // reaches the caller with nothing printed.
        if (endOfFile) throw raw::EndOfFileError("handler ran out");
        throw util::IllegalStateError("handler broke");
      }
    }
  } failing;
  vaxo::testing::CapturedReports reports;
  EXPECT_THROW(reader->readFully(failing), util::IllegalStateError);
  EXPECT_EQ(reports.err(), "");
  // Counting starts over so that this run also fails in its second entry; 2 calls afterwards show
  // that no entry was delivered after the throw.
  failing.calls = 0;
  failing.endOfFile = true;
  reader->readFully(failing);
  EXPECT_EQ(failing.calls, 2);
  EXPECT_EQ(reports.err(), util::shown(log.file.native()) + ": handler ran out\n");
  // The reader is still usable.
  Recorder recorder;
  reader->readFully(recorder);
  EXPECT_EQ(recorder.entries.size(), log.entries.size());
}

// A log cut under the reader, at its first entry, within an entry, at the
// end of one or to nothing, fails on either road with the same error and
// no end-of-file line: the end reached is not the log's.
TEST_P(RawVaxoLogFilesTest, ALogThatShrinksWhileItIsReadFails) {
  TempDirectory dir;
  const LogFixture log = vaxo::testing::makeLog("interleaved", dir.file("c.vaxolog"));
  const auto size = std::filesystem::file_size(log.file);
  std::vector<char> bytes(size);
  {
    std::ifstream in(log.file, std::ios::binary);
    in.read(bytes.data(), static_cast<std::streamsize>(size));
  }
  for (const std::uintmax_t cut : {std::uintmax_t{0}, size / 2, size - 1}) {
    SCOPED_TRACE(cut);
    // The round before has cut the file, so the full bytes are put back before the reader opens
    // it.
    std::ofstream(log.file, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(size));
    auto reader = open(GetParam(), log.file);
    struct Cutting final : RawVaxoLogHandler {
      std::filesystem::path file;
      std::uintmax_t cut = 0;
      void onHeader(const LogHeader::ImmutableLogHeader&) override {}
      void onEntry(PayloadType, std::int32_t, std::int64_t, wirelet::ProtoSource&) override {
        // The first entry makes the cut, while the reader is still at work on the log. Later calls
        // find the file no longer than cut and leave it alone.
        if (std::filesystem::file_size(file) > cut) std::filesystem::resize_file(file, cut);
      }
    } cutting;
    cutting.file = log.file;
    cutting.cut = cut;
    vaxo::testing::CapturedReports reports;
    try {
      reader->readFully(cutting);
      ADD_FAILURE() << "the read ended normally";
    } catch (const util::IoError& e) {
      EXPECT_EQ(std::string(e.what()), log.file.string() + " became shorter while it was read");
    }
    EXPECT_EQ(reports.err(), "");
    reader->close();
  }
}

INSTANTIATE_TEST_SUITE_P(Roads, RawVaxoLogFilesTest, ::testing::Values("mapped", "streaming"));

TEST(RawVaxoLogFilesOpenTest, MapsBelowTheThresholdAndStreamsAbove) {
  TempDirectory dir;
  const LogFixture log = vaxo::testing::makeLog("example", dir.file("x.vaxolog"));
  EXPECT_NE(dynamic_cast<RawVaxoLogFiles::MappedFileReader*>(RawVaxoLogFiles::openFile(log.file).get()), nullptr);
  // A log above the threshold: a header and one entry, then a hole of zero
  // bytes that the readers pass over as stray bytes.
  const auto big = dir.file("big.vaxolog");
  std::filesystem::copy_file(log.file, big);
  // Growing the file to exactly the threshold is enough, as only lengths below it are mapped.
  std::filesystem::resize_file(big, static_cast<std::uintmax_t>(raw::MappedFile::kMappingThreshold));
  auto reader = RawVaxoLogFiles::openFile(big);
  EXPECT_NE(dynamic_cast<RawVaxoLogFiles::StreamingFileReader*>(reader.get()), nullptr);
  // A missing file has no length and so counts as mappable; openFile refuses it with an argument
  // error, while the streaming open reports FileNotFoundError.
  EXPECT_THROW(RawVaxoLogFiles::openFile(dir.file("missing")), util::IllegalArgumentError);
  EXPECT_THROW(RawVaxoLogFiles::openStreamingFile(dir.file("missing")), raw::FileNotFoundError);
}

}  // namespace
}  // namespace vaxo::core::io::binary::vaxolog
