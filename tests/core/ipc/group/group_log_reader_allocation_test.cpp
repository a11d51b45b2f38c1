// Replaying a log allocates nothing per entry or group once the reader is
// built: a conversion of a log of 2000 groups makes exactly as many
// allocations as one of 20 groups of the same modules.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "allocation_counter.hpp"
#include "core/io/csv/log_to_csv_converter.hpp"
#include "core/ipc/group/group_log_reader.hpp"
#include "log_bytes.hpp"
#include "temp_directory.hpp"

namespace vaxo::core::ipc::group {
namespace {

using network::DeviceAddress;

std::filesystem::path logOf(int groups, const std::filesystem::path& file) {
  const DeviceAddress modules[] = {DeviceAddress::forString("10.0.0.1"), DeviceAddress::forString("10.0.0.2"),
                                   DeviceAddress::forString("10.0.0.3"), DeviceAddress::forString("10.0.0.4")};
  testing::LogBytes log;
  log.addressMap({modules[0], modules[1], modules[2], modules[3]}).startTime(1);
  for (int g = 0; g < groups; ++g) {
    if (g % 10 == 0) log.userState(g, 1.0f * static_cast<float>(g), 2.0f);
    for (int m = 0; m < 4; ++m) log.feedback(modules[m], g * 10 + m, 24.0f + static_cast<float>(m + g) / 8.0f);
  }
  return log.writeTo(file);
}

struct Counting final : GroupLogReader::GroupFeedbackHandler {
  void onGroupFeedback(const GroupLogReader::GroupFeedbackEvent& group, const events::LocalStateEvent&, std::int64_t,
                       bool) override {
    sum += group.getFeedbacks()[3].getActuator().getVoltage();
  }
  double sum = 0;
};

TEST(GroupLogReaderAllocationTest, ReadingMoreGroupsAllocatesNothingMore) {
  const testing::TempDirectory dir;
  const auto small = logOf(20, dir.file("small.vaxolog"));
  const auto large = logOf(2000, dir.file("large.vaxolog"));
  const auto read = [](const std::filesystem::path& file) {
    return testing::allocationsDuring([&] {
      Counting counting;
      GroupLogReader::newReader(file)->readFully(counting);
    });
  };
  read(small);  // warm-up: thread-local caches, the clock's anchor
  EXPECT_EQ(read(large), read(small));
}

TEST(GroupLogReaderAllocationTest, ConvertingMoreGroupsToCsvAllocatesNothingMore) {
  const testing::TempDirectory dir;
  const auto small = logOf(20, dir.file("small.vaxolog"));
  const auto large = logOf(2000, dir.file("large.vaxolog"));
  const auto converter = io::csv::LogToCsvConverter::createCsvConverter(util::FeedbackView::Full);
  // Same name lengths, so the paths allocate alike.
  const auto convert = [&](const std::filesystem::path& file) {
    return testing::allocationsDuring([&] { converter->convert(file, (dir.path() / "out").string()); });
  };
  convert(small);
  EXPECT_EQ(convert(large), convert(small));
}

}  // namespace
}  // namespace vaxo::core::ipc::group
