// Counts every operator new of the process while group feedback becomes CSV
// rows: after the first group, whose rows may grow the line buffer once,
// no row allocates. The replaced operators pair malloc with free on purpose.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "core/ipc/behavior/group_feedback_log_writer.hpp"
#include "core/messages/nano/nano_info.hpp"
#include "protocol/protos/core/root_message.hpp"
#include "temp_directory.hpp"

namespace {
std::atomic<bool> counting{false};
std::atomic<std::uint64_t> allocations{0};
}  // namespace

void* operator new(std::size_t size) {
  if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace vaxo::core::ipc::behavior {
namespace {

TEST(GroupFeedbackLogWriterAllocation, RowsAllocateNothingAfterTheFirstGroup) {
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
  counting = true;
  for (std::int64_t sequence = 1; sequence < 2000; ++sequence) {
    group.setSyncTime(sequence * 1000);
    writer->onGroupFeedback(group, localState, sequence, true);
  }
  counting = false;
  writer->close();
  EXPECT_EQ(allocations.load(), 0u);
}

}  // namespace
}  // namespace vaxo::core::ipc::behavior
