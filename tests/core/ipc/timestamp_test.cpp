/*
 * Pins down the microsecond time scale, its conversion and text, and the name and priority kept
 * for each thread. The clock tests compare readings taken in a known order, within one thread and
 * across two. Conversions and dates run through tables of edge values. Tests that change a
 * thread's name or priority do so on a short-lived thread, so the test runner's own thread keeps
 * its state.
 */
#include "core/ipc/timestamp.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <thread>

#include "core/ipc/current_thread.hpp"
#include "core/ipc/priority.hpp"

namespace vaxo::core::ipc {
namespace {

TEST(TimestampTest, NowNeverGoesBackAndStartsAtTheWallClock) {
  const std::int64_t wall = Timestamp::wallClockNow();
  const std::int64_t first = Timestamp::now();
  EXPECT_EQ(wall % 1000, 0);
  // Anchored to a millisecond reading: within a few ms of the wall clock.
  EXPECT_LT(std::llabs(first - wall), 50'000);
  std::int64_t previous = first;
  for (int i = 0; i < 100000; ++i) {
    const std::int64_t t = Timestamp::now();
    // Equal readings pass, as many calls can fall in one microsecond. ASSERT ends the test at the
    // first step back instead of reporting up to 100000 failures.
    ASSERT_GE(t, previous);
    previous = t;
  }
}

TEST(TimestampTest, TimesOfTwoThreadsLieOnOneScale) {
  const std::int64_t before = Timestamp::now();
  std::int64_t other = 0;
  // Starting and joining the thread order the three readings, and the join also makes the plain
  // variable safe to read afterwards.
  std::thread([&] { other = Timestamp::now(); }).join();
  const std::int64_t after = Timestamp::now();
  EXPECT_LE(before, other);
  EXPECT_LE(other, after);
}

TEST(TimestampTest, MillisecondsBecomeMicrosecondsWithSaturation) {
  struct Case {
    std::int64_t millis;
    std::int64_t micros;
  };
  // INT64_MAX is 9'223'372'036'854'775'807, so ...775 ms still fits as ...775'000, while ...776 ms
  // would need ...776'000 and is clamped.
  constexpr Case kCases[] = {
      {0, 0},
      {1, 1000},
      {-1, -1000},
      {9'223'372'036'854'775, 9'223'372'036'854'775'000},
      {9'223'372'036'854'776, INT64_MAX},
      {INT64_MAX, INT64_MAX},
      {-9'223'372'036'854'775, -9'223'372'036'854'775'000},
      {-9'223'372'036'854'776, INT64_MIN},
      {INT64_MIN, INT64_MIN},
  };
  for (const Case& c : kCases) EXPECT_EQ(Timestamp::microsFromMillis(c.millis), c.micros) << c.millis;
}

TEST(TimestampTest, DatesFormatToTheMinuteInTheProcessTimeZone) {
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  struct Case {
    std::int64_t micros;
    const char* text;
  };
  constexpr Case kCases[] = {
      {0, "1970-01-01 00:00"},
      {999, "1970-01-01 00:00"},
      {-999, "1970-01-01 00:00"},  // truncated to epoch millisecond 0
      {-1000, "1969-12-31 23:59"},
      {59'999'999, "1970-01-01 00:00"},
      {60'000'000, "1970-01-01 00:01"},
      {1'709'647'620'000'000, "2024-03-05 14:07"},
  };
  for (const Case& c : kCases) EXPECT_EQ(Timestamp::formatDate(c.micros), c.text) << c.micros;

  ::setenv("TZ", "CET-1", 1);
  ::tzset();
  // POSIX zone strings count hours west of UTC as positive, so CET-1 is one hour ahead and the
  // epoch reads 01:00.
  EXPECT_EQ(Timestamp::formatDate(0), "1970-01-01 01:00");
  ::unsetenv("TZ");
  ::tzset();
}

// Adds nothing of its own, so the text shows the base's name even for a derived event.
struct Probe : TimestampedEvent {};

TEST(TimestampTest, EventsCarryTheirTimeInTheirText) {
  Probe probe;
  EXPECT_EQ(probe.getTimestamp(), 0);
  EXPECT_EQ(probe.toString(), "TimestampedEvent(timestamp=0)");
  probe.setTimestamp(-42);
  EXPECT_EQ(probe.toString(), "TimestampedEvent(timestamp=-42)");
}

TEST(PriorityTest, ConstantsCarryTheirPriorities) {
  constexpr auto kValues = Priority::values();
  static_assert(kValues.size() == 2);
  EXPECT_EQ(kValues[0], Priority::BACKGROUND_TASK);
  EXPECT_EQ(kValues[1], Priority::FAST_PATH);
  EXPECT_EQ(Priority::BACKGROUND_TASK.getPriority(), 2);
  EXPECT_EQ(Priority::FAST_PATH.getPriority(), 9);
  EXPECT_EQ(Priority::FAST_PATH.ordinal(), 1);
  EXPECT_EQ(Priority::FAST_PATH.name(), "FAST_PATH");
}

TEST(PriorityTest, ARaiseStopsAtTheThreadsCeiling) {
  std::thread([] {
    EXPECT_EQ(CurrentThread::priority(), 5);
    Priority::FAST_PATH.setCurrentThreadPriority();
    EXPECT_EQ(CurrentThread::priority(), 9);
    Priority::BACKGROUND_TASK.setCurrentThreadPriority();
    EXPECT_EQ(CurrentThread::priority(), 2);
  }).join();
  std::thread([] {
    CurrentThread::setPriorityCeiling(5);
    Priority::FAST_PATH.setCurrentThreadPriority();
    EXPECT_EQ(CurrentThread::priority(), 5);
    // The lower bound holds as well: 0 becomes 1.
    CurrentThread::setPriority(0);
    EXPECT_EQ(CurrentThread::priority(), 1);
  }).join();
}

TEST(CurrentThreadTest, KeepsTheFullName) {
  std::thread([] {
    EXPECT_EQ(CurrentThread::name(), "");
    // At 25 characters this exceeds the 15 that Linux keeps for a thread's name, so a name read
    // back from the kernel would be cut.
    CurrentThread::setName("lookup-input-bytes-info-0");
    EXPECT_EQ(CurrentThread::name(), "lookup-input-bytes-info-0");
  }).join();
}

}  // namespace
}  // namespace vaxo::core::ipc
