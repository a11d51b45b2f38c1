// Counts every operator new of the process while group feedback becomes CSV
// rows: after the first group, whose rows may grow the line buffer once,
// no row allocates.
#include <gtest/gtest.h>

#include <cstdint>

#include "core/ipc/behavior/group_feedback_log_writer.hpp"
#include "core/messages/nano/nano_info.hpp"
#include "protocol/protos/core/root_message.hpp"
#include "temp_directory.hpp"
#include "allocation_counter.hpp"

namespace vaxo::core::ipc::behavior {
namespace {

TEST(GroupFeedbackLogWriterAllocationTest, RowsAllocateNothingAfterTheFirstGroup) {
  testing::TempDirectory dir;
  group::GroupLogReader::GroupFeedbackEvent group(8);
  for (std::size_t m = 0; m < 8; ++m) {
    protocol::protos::core::RootMessage root;
    root.getMutableFeedback().setVoltage(24.25f).getMutableActuatorFeedback().setVelocity(-1.0e6f * static_cast<float>(m));
    root.getMutableFeedback().getMutableLed().setR(10).setA(20);
    messages::nano::NanoInfo view(root);
    group.getFeedbacks()[m].copyFrom(view);
  }
  const events::LocalStateEvent localState;
  auto writer = GroupFeedbackLogWriter::toFullCsv(dir.file("log_full.csv"));
  writer->onGroupFeedback(group, localState, 0, true);
  ::vaxo::testing::startCountingAllocations();
  for (std::int64_t sequence = 1; sequence < 2000; ++sequence) {
    group.setSyncTime(sequence * 1000);
    writer->onGroupFeedback(group, localState, sequence, true);
  }
  ::vaxo::testing::stopCountingAllocations();
  writer->close();
  EXPECT_EQ(::vaxo::testing::countedAllocations(), 0u);
}

}  // namespace
}  // namespace vaxo::core::ipc::behavior
