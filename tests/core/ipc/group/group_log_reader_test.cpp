/*
 * Writes small logs into a temporary directory with LogBytes, reads them back through
 * GroupLogReader and compares what comes out with what was put in. A Recorder handed to readFully
 * or next copies the delivered groups for the expectations that follow. The cases run from logs
 * that are refused, through the forming of groups and the user state handed along with them, to
 * cut logs, errors during reading and the digest of a pass. The cut log and the one with an
 * unreadable user state go through getEntryCount as well as a reader.
 */
#include "core/ipc/group/group_log_reader.hpp"
#include "util/shown.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "captured_reports.hpp"
#include "core/io/binary/vaxolog/log_format.hpp"
#include "log_bytes.hpp"
#include "protocol/protos/core/local_user_state.hpp"
#include "protocol/protos/core/root_message.hpp"
#include "sub_header_frames.hpp"
#include "temp_directory.hpp"
#include "util/errors.hpp"

namespace vaxo::core::ipc::group {
namespace {

namespace vaxolog = io::binary::vaxolog;
using network::DeviceAddress;
using testing::LogBytes;
using testing::TempDirectory;

const DeviceAddress kA = DeviceAddress::forString("10.0.0.1");
const DeviceAddress kB = DeviceAddress::forString("10.0.0.2");
const DeviceAddress kStranger = DeviceAddress::forString("10.0.0.9");

// Plain copies of one callback's arguments. Several tests call readFully on a temporary reader
// that is gone by the next statement, so nothing here may point into it.
struct Delivered {
  std::int64_t sequence;
  std::int64_t syncTime;
  std::vector<double> voltages;
  float state1;
  float state2;
  std::int64_t stateTime;
};

class Recorder final : public GroupLogReader::GroupFeedbackHandler {
 public:
  void onGroupFeedback(const GroupLogReader::GroupFeedbackEvent& group, const events::LocalStateEvent& state,
                       std::int64_t sequence, bool endOfBatch) override {
    EXPECT_TRUE(endOfBatch);
    Delivered& d = groups.emplace_back();
    d.sequence = sequence;
    d.syncTime = group.getSyncTime();
    for (const auto& record : group.getFeedbacks()) d.voltages.push_back(record.getActuator().getVoltage());
    // A value that is not set reads as NaN, which is how the tests recognise a missing state or
    // field.
    d.state1 = state.getUserState().getState1();
    d.state2 = state.getUserState().getState2();
    d.stateTime = state.getTimestamp();
  }
  std::vector<Delivered> groups;
};

// Returns the message of the error raised by opening the log, or an empty string if it opens, so
// an unexpected success shows up as a mismatch of texts.
std::string failureOf(const std::filesystem::path& file) {
  try {
    GroupLogReader::newReader(file);
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

TEST(GroupLogReaderTest, RefusesLogsWithoutAnAddressMapOrFile) {
  const TempDirectory dir;
  EXPECT_EQ(failureOf(dir.file("missing.vaxolog")), "File does not exist");
  EXPECT_EQ(failureOf(LogBytes().startTime(5).feedback(kA, 1, 1).writeTo(dir.file("a"))),
            "Log must contain an address map");
  EXPECT_EQ(failureOf(LogBytes().writeTo(dir.file("b"))), "Log must contain an address map");
  // A map alone is enough to open a log. The missing start time reads as -1, and next() without a
  // group throws instead of returning an empty one.
  const auto reader = GroupLogReader::newReader(LogBytes().addressMap({kA}).writeTo(dir.file("c")));
  EXPECT_EQ(reader->getHeader().getStartTime(), -1);
  EXPECT_THROW(reader->next(), util::IllegalStateError);
}

TEST(GroupLogReaderTest, CountsAndDeliversTheGroupsOfTheLog) {
  const TempDirectory dir;
  struct Case {
    const char* what;
    LogBytes log;
    std::vector<std::int64_t> syncTimes;
  };
  // The sync time of a group is the latest time among its feedbacks: 5 and 9 give 9, then 12 and
  // 11 give 12, although the 11 comes last in the log. Feedback from an address outside the map
  // forms no group. Stray bytes and an info entry between two feedbacks do not keep them from
  // meeting in one group.
  Case cases[] = {
      {"alternating", LogBytes().addressMap({kA, kB}).feedback(kA, 5, 1).feedback(kB, 9, 2).feedback(kA, 12, 3).feedback(kB, 11, 4),
       {9, 12}},
      {"header only", LogBytes().addressMap({kA, kB}).startTime(3), {}},
      {"three bytes after the header", LogBytes().addressMap({kA}).raw({0x73, 0xB1, 0x00}), {}},
      {"strangers only", LogBytes().addressMap({kA}).feedback(kStranger, 1, 1).feedback(kStranger, 2, 1), {}},
      {"stray bytes and info between entries",
       LogBytes()
           .addressMap({kA, kB})
           .feedback(kA, 1, 1)
           .raw({0x8C, 0x4E, 0x8C, 0x4E, 0x01, 0x73, 0xB1})
           .entry(vaxolog::kInfoMagic, kB.toLong(), 2, {})
           .feedback(kB, 3, 2),
       {3}},
  };
  for (Case& c : cases) {
    const auto file = c.log.writeTo(dir.file("log"));
    // The count is of groups, not of entries in the file: the first case holds four feedbacks and
    // counts 2.
    EXPECT_EQ(GroupLogReader::getEntryCount(file), static_cast<std::int32_t>(c.syncTimes.size())) << c.what;
    Recorder recorder;
    GroupLogReader::newReader(file)->readFully(recorder);
    ASSERT_EQ(recorder.groups.size(), c.syncTimes.size()) << c.what;
    for (std::size_t i = 0; i < c.syncTimes.size(); ++i) {
      EXPECT_EQ(recorder.groups[i].sequence, static_cast<std::int64_t>(i)) << c.what;
      EXPECT_EQ(recorder.groups[i].syncTime, c.syncTimes[i]) << c.what;
    }
  }
}

// The last state before a group replaces the earlier one whole. The second group gets 4.0 and time
// 8; the 2.5 of the first state is not carried over. A group ahead of any user state gets NaN and
// time 0.
TEST(GroupLogReaderTest, HandsTheLatestUserStateWithEachGroup) {
  const TempDirectory dir;
  const auto file = LogBytes()
                        .addressMap({kA})
                        .feedback(kA, 1, 1)
                        .userState(7, 1.5f, 2.5f)
                        .userState(8, 4.0f, NAN)
                        .feedback(kA, 9, 2)
                        .writeTo(dir.file("log"));
  Recorder recorder;
  GroupLogReader::newReader(file)->readFully(recorder);
  ASSERT_EQ(recorder.groups.size(), 2u);
  EXPECT_TRUE(std::isnan(recorder.groups[0].state1));
  EXPECT_EQ(recorder.groups[0].stateTime, 0);
  EXPECT_EQ(recorder.groups[1].state1, 4.0f);
  EXPECT_TRUE(std::isnan(recorder.groups[1].state2));  // the second state lacks it
  EXPECT_EQ(recorder.groups[1].stateTime, 8);
  EXPECT_FLOAT_EQ(static_cast<float>(recorder.groups[1].voltages[0]), 2.0f);
}

TEST(GroupLogReaderTest, ALogCutInsideItsLastEntryEndsThereWithOneWarning) {
  const TempDirectory dir;
  LogBytes log = LogBytes().addressMap({kA}).feedback(kA, 1, 1).feedback(kA, 2, 2);
  // The payload ends an entry, so this shortens the payload of the second feedback and leaves its
  // header whole. The first group stays readable.
  log.bytes.resize(log.bytes.size() - 3);
  const auto file = log.writeTo(dir.file("log"));
  {
    testing::CapturedReports reports;
    EXPECT_EQ(GroupLogReader::getEntryCount(file), 1);
    EXPECT_EQ(reports.err(), "Warning: " + vaxo::util::shown(file.native()) + ": Unexpected end of file (partial entry payload).\n");
  }
  testing::CapturedReports reports;
  const auto reader = GroupLogReader::newReader(file);
  EXPECT_TRUE(reader->hasNext());
  // The cut is met on this call. The next one must not warn again, since the text compared below
  // holds the warning once.
  EXPECT_FALSE(reader->hasNext());
  EXPECT_FALSE(reader->hasNext());
  EXPECT_EQ(reports.err(), "Warning: " + vaxo::util::shown(file.native()) + ": Unexpected end of file (partial entry payload).\n");
}

// next() hands out the current group without moving on, which is left to hasNext(). The sequence
// counts deliveries to a handler, so the two recorded here are 0 and 1, unaffected by the two
// copies taken before.
TEST(GroupLogReaderTest, NextCopiesTheSameGroupAgainAndCountsEveryDelivery) {
  const TempDirectory dir;
  const auto reader = GroupLogReader::newReader(LogBytes().addressMap({kA}).feedback(kA, 4, 1).writeTo(dir.file("log")));
  ASSERT_TRUE(reader->hasNext());
  EXPECT_EQ(reader->next().getSyncTime(), 4);
  EXPECT_EQ(reader->next().getSyncTime(), 4);
  Recorder recorder;
  reader->next(recorder);
  reader->next(recorder);
  ASSERT_EQ(recorder.groups.size(), 2u);
  EXPECT_EQ(recorder.groups[1].sequence, 1);
}

// The group ahead of the unreadable state has already reached the handler when the error comes, so
// one group is recorded and the feedback behind it is not delivered. getEntryCount throws on the
// same log rather than returning a partial count.
TEST(GroupLogReaderTest, AFailingUserStateOrHandlerPassesOutAfterTheReaderStopped) {
  const TempDirectory dir;
  const auto bad = LogBytes()
                       .addressMap({kA})
                       .feedback(kA, 1, 1)
                       .entry(vaxolog::kUserStateMagic, 0, 2, {std::byte{0x0D}, std::byte{0x01}})
                       .feedback(kA, 3, 2)
                       .writeTo(dir.file("bad"));
  Recorder recorder;
  EXPECT_ANY_THROW(GroupLogReader::newReader(bad)->readFully(recorder));
  EXPECT_EQ(recorder.groups.size(), 1u);
  EXPECT_ANY_THROW(GroupLogReader::getEntryCount(bad));

  struct Throwing final : GroupLogReader::GroupFeedbackHandler {
    void onGroupFeedback(const GroupLogReader::GroupFeedbackEvent&, const events::LocalStateEvent&, std::int64_t,
                         bool) override {
      throw util::IllegalStateError("handler");
    }
  } throwing;
  const auto reader = GroupLogReader::newReader(LogBytes().addressMap({kA}).feedback(kA, 1, 1).writeTo(dir.file("ok")));
  EXPECT_THROW(reader->readFully(throwing), util::IllegalStateError);
}

// Two passes over one open log read the same records, so they have the same
// digest, also when the log grew meanwhile: what was appended is not read.
// A log that differs in any record that a pass reads (header, sender, time,
// kind, payload) has another digest.
TEST(GroupLogReaderTest, TwoPassesOverOneLogHaveOneDigest) {
  TempDirectory dir;
  // The builder calls return a reference into a temporary. The deduced return type makes the
  // lambda return a copy, so nothing dangles; body works the same way on a log taken by value.
  const auto base = [] { return LogBytes().addressMap({kA, kB}).startTime(3); };
  const auto body = [](LogBytes log) { return log.feedback(kA, 5, 1).userState(6, 1, 2).feedback(kB, 9, 2); };
  const std::filesystem::path file = body(base()).writeTo(dir.file("log"));
  // keepDigest comes before the reading and digest after it, once the entries have been read. The
  // file has another name than the first, yet equal bytes must give an equal digest.
  const auto digestOf = [&](const LogBytes& log) {
    auto reader = GroupLogReader::newReader(log.writeTo(dir.file("other")));
    reader->keepDigest();
    while (reader->hasNext()) {
    }
    return reader->digest();
  };
  auto reader = GroupLogReader::newReader(file);
  reader->keepDigest();
  while (reader->hasNext()) {
  }
  const std::uint64_t first = reader->digest();
  {
    // Entries without a header, enough for one more whole group, so a pass that read on to the new
    // end would show it in its digest.
    const std::vector<std::byte> more = body(LogBytes()).bytes;
    std::ofstream(file, std::ios::binary | std::ios::app)
        .write(reinterpret_cast<const char*>(more.data()), static_cast<std::streamsize>(more.size()));
  }
  // The second reader is not told to keep a digest; rewound() has to carry that setting over along
  // with the end of the log.
  const auto again = reader->rewound();
  while (again->hasNext()) {
  }
  EXPECT_EQ(again->digest(), first);
  EXPECT_EQ(digestOf(body(base())), first);
  struct Case {
    const char* what;
    LogBytes log;
  };
  // One change per case. Reversing the address map is enough, and so is a last feedback from kA
  // alone, which completes no group: the digest covers entries, not just delivered groups.
  const Case kCases[] = {
      {"another start time", body(LogBytes().addressMap({kA, kB}).startTime(4))},
      {"another address map", body(LogBytes().addressMap({kB, kA}).startTime(3))},
      {"another time", base().feedback(kA, 5, 1).userState(6, 1, 2).feedback(kB, 8, 2)},
      {"another payload", base().feedback(kA, 5, 1).userState(6, 1, 3).feedback(kB, 9, 2)},
      {"another sender", base().feedback(kB, 5, 1).userState(6, 1, 2).feedback(kB, 9, 2)},
      {"an entry less", base().feedback(kA, 5, 1).feedback(kB, 9, 2)},
      {"an entry more", body(base()).feedback(kA, 12, 1)},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_NE(digestOf(c.log), first);
  }
  // A reader not asked for it digests its header alone.
  const auto headerOnly = [&](const LogBytes& log) {
    auto plain = GroupLogReader::newReader(log.writeTo(dir.file("plain")));
    while (plain->hasNext()) {
    }
    return plain->digest();
  };
  EXPECT_EQ(headerOnly(body(base())), headerOnly(base()));
  EXPECT_NE(headerOnly(base()), headerOnly(LogBytes().addressMap({kA, kB}).startTime(4)));
}

}  // namespace
}  // namespace vaxo::core::ipc::group
