/*
 * Drives the group feedback writer into real files and checks what a reader gets back. One test
 * passes the file through Python's csv module, so an independent parser judges the format, then
 * compares sampled rows with feedback rebuilt from the same formula. The others read the raw text
 * to pin down buffering, replacement of an existing file and behavior after close. Rows are only
 * looked at once the writer is closed, because until then they may still sit in its buffer.
 */
#include "core/ipc/behavior/group_feedback_log_writer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "core/io/binary/raw/channel_errors.hpp"
#include "core/messages/nano/nano_info.hpp"
#include "protocol/protos/core/root_message.hpp"
#include "temp_directory.hpp"
#include "util/errors.hpp"

namespace vaxo::core::ipc::behavior {
namespace {

using group::GroupLogReader;
using messages::simple::SimpleFeedback;
using protocol::protos::core::RootMessage;
using testing::readText;
using testing::TempDirectory;

// Member i of a group: values that differ per member and per group.
void fillMember(SimpleFeedback& record, int member, int group) {
  RootMessage root;
  // Eighths are exact in a float, so eight members never share a value within or across groups:
  // group 3, member 4 gives 3.5, and member 7 gives 3.875, still below group 4.
  const float base = static_cast<float>(group) + static_cast<float>(member) / 8.0f;
  root.setRxTime(static_cast<std::uint64_t>(1000 + group));
  root.getMutableFeedback().setVoltage(24.0f + base).setAmbientTemperature(-base);
  root.getMutableFeedback().getMutableActuatorFeedback().setVelocity(base * 0.001f).setEffort(-base * 3.3f);
  root.getMutableFeedback().getMutableMotorDriverFeedback().setFocIq(base / 7.0f);
  // Odd members leave the LED unset, which gives the reader an absent field to tell apart from
  // member 0's red, which is set but zero.
  if (member % 2 == 0) root.getMutableFeedback().getMutableLed().setR(static_cast<std::uint32_t>(member * 30));
  root.getMutableModuleState().setMStop(member % 2);
  messages::nano::NanoInfo view(root);
  record.copyFrom(view);
}

// The file as Python's csv module reads it: one line per row, each field as
// repr(float(field)), an empty one as nan; a row whose field count differs
// from the header's makes the script fail.
std::vector<std::vector<double>> readWithPython(const std::filesystem::path& file, std::vector<std::string>& header) {
  const std::string script =
      "import csv, sys\n"
      "rows = list(csv.reader(open(sys.argv[1], newline='', encoding='utf-8')))\n"
      "print(' '.join(rows[0]))\n"
      "for row in rows[1:]:\n"
      "    assert len(row) == len(rows[0]), len(row)\n"
      "    print(' '.join(repr(float(f)) if f else 'nan' for f in row))\n";
  const std::filesystem::path scriptFile = file.parent_path() / "read.py";
  // The temporary stream closes at the end of this statement, so the script is complete on disk
  // before Python starts.
  std::ofstream(scriptFile) << script;
  const std::string command = "/usr/bin/python3 " + scriptFile.string() + " " + file.string();
  FILE* pipe = ::popen(command.c_str(), "r");
  EXPECT_NE(pipe, nullptr);
  std::string output;
  char chunk[65536];
  while (const std::size_t got = std::fread(chunk, 1, sizeof chunk, pipe)) output.append(chunk, got);
  // A failed assert in the script ends Python with a nonzero status, which is how a row of the
  // wrong width fails the test.
  EXPECT_EQ(::pclose(pipe), 0) << output;

  std::istringstream lines(output);
  std::string line;
  std::getline(lines, line);
  std::istringstream names(line);
  header.clear();
  for (std::string name; names >> name;) header.push_back(name);
  std::vector<std::vector<double>> rows;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::vector<double>& row = rows.emplace_back();
    // Fields are read as text and given to strtod because it accepts "nan", which the script
    // prints for empty fields; extracting a double from the stream would stop there.
    for (std::string field; fields >> field;) row.push_back(std::strtod(field.c_str(), nullptr));
  }
  return rows;
}

// The tolerance is half a unit of the third decimal plus a sliver for double rounding of large
// values: 0.001125 may be written as 0.001. NaN needs its own branch since it is near nothing, not
// even itself.
void expectNear(double written, double value, const std::string& what) {
  if (std::isnan(value)) {
    EXPECT_TRUE(std::isnan(written)) << what;
  } else {
    EXPECT_NEAR(written, value, 0.0005 + std::fabs(value) * 1e-15) << what;
  }
}

TEST(GroupFeedbackLogWriterTest, EveryMemberOfEveryGroupBecomesOneRow) {
  TempDirectory dir;
  const auto path = dir.file("log_full.csv");
  constexpr int kMembers = 8;
  constexpr int kGroups = 1000;
  GroupLogReader::GroupFeedbackEvent group(kMembers);
  const events::LocalStateEvent localState;
  auto writer = GroupFeedbackLogWriter::toFullCsv(path);
  for (int g = 0; g < kGroups; ++g) {
    // The same group object is refilled each round, so the writer must be done with a group's
    // values when onGroupFeedback returns.
    for (int m = 0; m < kMembers; ++m) fillMember(group.getFeedbacks()[static_cast<std::size_t>(m)], m, g);
    group.setSyncTime(5'000'000 + g * 1000);
    writer->onGroupFeedback(group, localState, 40 + g, true);
  }
  writer->close();

  std::vector<std::string> header;
  const auto rows = readWithPython(path, header);
  ASSERT_EQ(header.size(), 85u);
  EXPECT_EQ(header[0], "sequence");
  EXPECT_EQ(header[1], "id");
  EXPECT_EQ(header[2], "time");
  EXPECT_EQ(header[24], "sequence") << "the module's own sequence number";
  EXPECT_EQ(header[84], "ledA");
  ASSERT_EQ(rows.size(), static_cast<std::size_t>(kMembers * kGroups));

  SimpleFeedback expected;
  // A step of 97 samples groups 0, 97, ... 970; the row count above already covers the rest.
  for (int g = 0; g < kGroups; g += 97) {
    for (int m = 0; m < kMembers; ++m) {
      // Rows lie group by group with members in order: group 97, member 3 is row 97 * 8 + 3 = 779.
      const auto& row = rows[static_cast<std::size_t>(g * kMembers + m)];
      fillMember(expected, m, g);
      const std::string where = std::to_string(g) + "/" + std::to_string(m);
      EXPECT_EQ(row[0], 40 + g) << where;
      EXPECT_EQ(row[1], m) << where;
      EXPECT_EQ(row[2], 5'000'000 + g * 1000) << where;
      expectNear(row[7], expected.getActuator().getVelocity(), where + " velocity");
      expectNear(row[8], expected.getActuator().getEffort(), where + " effort");
      expectNear(row[17], expected.getActuator().getAmbientTemperature(), where + " ambientTemperature");
      expectNear(row[19], expected.getActuator().getVoltage(), where + " voltage");
      EXPECT_EQ(row[22], 1000 + g) << where << " hwRxTime";
      expectNear(row[61], expected.getMotorDriver().getFocIq(), where + " focIq");
      // The column is the inverse of the raw field: even members set MStop to 0 and read back as
      // 1.
      expectNear(row[75], m % 2 == 0 ? 1.0 : 0.0, where + " mStopState");
      // Color channels go from 0..255 to 0..1, so member 2 has 60 / 255, about 0.235; odd members
      // have an empty field, read as NaN.
      expectNear(row[81], m % 2 == 0 ? m * 30 / 255.0 : std::nan(""), where + " ledR");
    }
  }
}

TEST(GroupFeedbackLogWriterTest, RowsWaitInTheBufferUntilClose) {
  TempDirectory dir;
  const auto path = dir.file("log_simple.csv");
  GroupLogReader::GroupFeedbackEvent group(3);
  for (int m = 0; m < 3; ++m) fillMember(group.getFeedbacks()[static_cast<std::size_t>(m)], m, 2);
  group.setSyncTime(777);
  const events::LocalStateEvent localState;
  auto writer = GroupFeedbackLogWriter::toSimpleCsv(path);
  writer->onGroupFeedback(group, localState, 9, true);
  // Even the header is still buffered here.
  EXPECT_EQ(readText(path), "");
  writer->close();

  const std::string text = readText(path);
  std::istringstream lines(text);
  std::vector<std::string> rows;
  for (std::string line; std::getline(lines, line);) rows.push_back(line);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0],
            "sequence,id,time,positionCmd,velocityCmd,effortCmd,position,velocity,effort,accelX,accelY,accelZ,gyroX,"
            "gyroY,gyroZ,motorCurrent,windingCurrent,ambientTemperature,windingTemperature,voltage");
  for (std::size_t m = 0; m < 3; ++m) {
    EXPECT_EQ(rows[m + 1].rfind("9," + std::to_string(m) + ",777,", 0), 0u) << rows[m + 1];
    // Nineteen commas separate the twenty columns of the simple view.
    EXPECT_EQ(std::count(rows[m + 1].begin(), rows[m + 1].end(), ','), 19);
    EXPECT_NE(rows[m + 1].back(), ',');
  }

  // Closed for good: later groups change nothing and raise nothing.
  writer->onGroupFeedback(group, localState, 10, true);
  EXPECT_EQ(readText(path), text);
}

TEST(GroupFeedbackLogWriterTest, AnExistingFileIsReplacedAndAMissingFolderRefused) {
  TempDirectory dir;
  const auto path = dir.file("log_full.csv");
  // Far longer than a header, so any old content left behind would show in the size check.
  std::ofstream(path) << std::string(100000, 'x');
  GroupFeedbackLogWriter::toFullCsv(path)->close();
  EXPECT_EQ(readText(path).rfind("sequence,id,time,", 0), 0u);
  // With no group written, the first newline must also be the last byte.
  EXPECT_EQ(readText(path).size(), readText(path).find('\n') + 1);
  EXPECT_THROW(GroupFeedbackLogWriter::toFullCsv(dir.file("missing") / "log_full.csv"), io::binary::raw::UncheckedIoError);
}

// A device that takes no bytes: the failing flush reaches the caller of
// onGroupFeedback, and close reports its own failure after closing.
TEST(GroupFeedbackLogWriterTest, WriteFailuresReachTheCaller) {
  GroupLogReader::GroupFeedbackEvent group(8);
  const events::LocalStateEvent localState;
  GroupFeedbackLogWriter writer(io::csv::FeedbackCsvWriter(util::FeedbackView::Full),
                                io::binary::raw::BufferedOutputChannel::createFile("/dev/full"));
  // Small writes only fill the buffer, so the loop offers up to 8000 rows to force a flush inside
  // onGroupFeedback.
  EXPECT_THROW(
      for (int g = 0; g < 1000; ++g) writer.onGroupFeedback(group, localState, g, true), util::IoError);
  EXPECT_THROW(writer.close(), util::IoError);
  // A close that threw still counts as closed, so later groups are ignored.
  EXPECT_NO_THROW(writer.onGroupFeedback(group, localState, 0, true));
  EXPECT_THROW(GroupFeedbackLogWriter(io::csv::FeedbackCsvWriter(util::FeedbackView::Simple), nullptr),
               util::NullArgumentError);
}

}  // namespace
}  // namespace vaxo::core::ipc::behavior
