/*
 * Exercises the locking, closing, error text, size check and list helpers of util, with no fixture
 * and little shared between tests. Where a helper prints to standard error, the test captures the
 * stream around the calls and judges the return values as well.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "util/buffer_checks.hpp"
#include "util/configuration.hpp"
#include "util/duplicate_filtering_list.hpp"
#include "util/repeat_error_tracker.hpp"
#include "util/silencer.hpp"
#include "util/spin_locks.hpp"
#include "util/throwables.hpp"

namespace vaxo::util {
namespace {

TEST(SpinLocksTest, ExcludesOtherThreads) {
  std::atomic<bool> lock{false};
  long counter = 0;
  std::vector<std::jthread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 20000; ++i) {
        // The counter is a plain long, so increments would be lost if two threads were let in
        // together.
        SpinLockGuard guard(lock);
        ++counter;
      }
    });
  }
  // Destroying a jthread joins it, so the counter is read after all four are done: 4 * 20000 =
  // 80000.
  threads.clear();
  EXPECT_EQ(counter, 80000);
  EXPECT_FALSE(lock.load());
}

TEST(SpinLocksTest, ReleaseOfAFreeLockWithoutDebugIsSilent) {
  std::atomic<bool> lock{false};
  // Which outcome is right depends on the debug flag of the run; the lock must be free afterwards
  // in both.
  if (!Configuration::debug()) {
    EXPECT_NO_THROW(SpinLocks::release(lock));
  } else {
    EXPECT_THROW(SpinLocks::release(lock), IllegalStateError);
  }
  EXPECT_FALSE(lock.load());
}

struct Closable {
  int* closed;
  bool fails;
  void close() {
    // Counted before the throw, so a close that fails is counted as well.
    ++*closed;
    if (fails) throw std::runtime_error("close failed");
  }
};

TEST(SilencerTest, ClosesAllDespiteFailures) {
  int closed = 0;
  Closable a{&closed, false}, b{&closed, true}, c{&closed, false};
  Closable* missing = nullptr;
  // The null pointer is passed over and b's exception must not keep c from being closed, which
  // makes 3 closes for 4 arguments.
  Silencer::close(missing, &a, &b, &c);
  EXPECT_EQ(closed, 3);
  Silencer::sleep(std::chrono::milliseconds(-5));
}


TEST(ThrowablesTest, MessageHierarchySkipsEmptyMessagesButCountsThem) {
  try {
    try {
      try {
        throw std::runtime_error("C");
      } catch (...) {
        std::throw_with_nested(std::runtime_error(""));
      }
    } catch (...) {
      std::throw_with_nested(std::runtime_error("A"));
    }
  } catch (const std::exception& e) {
    // A is level 0, the empty message level 1 and C level 2; level 1 gets no line but uses up its
    // number.
    EXPECT_EQ(throwables::getLocalizedMessageHierarchy(e), "[0] A\n[2] C\n");
    // The first cause must start right after the first line break. If neither text were found,
    // npos and npos + 1 would still differ and the check would fail.
    EXPECT_EQ(throwables::getStackTrace(e).find("Caused by: "), throwables::getStackTrace(e).find('\n') + 1);
  }
  EXPECT_EQ(throwables::getLocalizedMessageHierarchy(std::runtime_error("")), "");
  EXPECT_EQ(throwables::getLocalizedMessageHierarchy(std::exception_ptr()), "");
}

TEST(RepeatErrorTrackerTest, PrintsEachDistinctLineOnce) {
  RepeatErrorTracker tracker;
  const std::string message = "Failed to parse at least one incoming message";
  testing::internal::CaptureStderr();
  EXPECT_TRUE(tracker.println(message, std::runtime_error("X")));
  EXPECT_FALSE(tracker.println(message, std::runtime_error("X")));
  EXPECT_TRUE(tracker.println(message, std::runtime_error("Y")));
  // The direct cause's message is the detail, whatever the outer one says.
  try {
    try {
      throw std::runtime_error("X");
    } catch (...) {
      std::throw_with_nested(std::runtime_error("other"));
    }
  } catch (const std::exception& e) {
    // The cause X gives the line already printed above, so nothing new appears.
    EXPECT_FALSE(tracker.println(message, e));
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), message + " (X)\n" + message + " (Y)\n");
}

TEST(RepeatErrorTrackerTest, IsBounded) {
  RepeatErrorTracker tracker;
  testing::internal::CaptureStderr();
  std::size_t printed = 0;
  // All 3000 texts differ, so only the limit can stop the printing; the test needs a limit of at
  // most 3000.
  for (int i = 0; i < 3000; ++i) printed += tracker.println("m", std::runtime_error(std::to_string(i))) ? 1u : 0u;
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(printed, RepeatErrorTracker::kMaxDistinctLines);
}

TEST(BufferChecksTest, Sizes) {
  EXPECT_NO_THROW(BufferChecks::checkBufferSize(10, 10));
  EXPECT_NO_THROW(BufferChecks::checkBufferSize(0, 0));
  EXPECT_NO_THROW(BufferChecks::checkBufferSize(0, -3));
  try {
    BufferChecks::checkBufferSize(10, 11);
    // Reached only when the call above does not throw.
    ADD_FAILURE();
  } catch (const IndexOutOfBoundsError& e) {
    EXPECT_STREQ(e.what(), "Buffer is not large enough for 11 bytes");
  }
}

TEST(DuplicateFilteringArrayListTest, RefusesEqualElements) {
  DuplicateFilteringArrayList<std::string> list;
  // True means that at least one element was new: here a and b go in and the second a is dropped.
  // The later call adds nothing and gives false.
  EXPECT_TRUE(list.addAll(std::vector<std::string>{"a", "a", "b"}));
  EXPECT_FALSE(list.add("a"));
  EXPECT_FALSE(list.addAll(std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(list.items(), (std::vector<std::string>{"a", "b"}));
}

}  // namespace
}  // namespace vaxo::util
