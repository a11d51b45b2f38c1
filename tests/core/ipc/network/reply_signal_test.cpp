#include "core/ipc/network/reply_signal.hpp"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <ctime>
#include <thread>

#include "eventually.hpp"

namespace vaxo::core::ipc::network {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::chrono::nanoseconds threadCpuTime() {
  timespec now{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

TEST(ReplySignalTest, AWaitEndsWithTheFirstReplyAfterTheCountItWasGivenOrAtItsLimit) {
  struct Case {
    const char* what;
    int notifiesBefore;
    bool replied;
  };
  constexpr Case kCases[] = {
      {"no reply: the limit ends the wait", 0, false},
      {"a reply that came before the wait", 1, true},
      {"several replies", 3, true},
  };
  for (const Case& c : kCases) {
    for (const auto look : {std::chrono::nanoseconds(0), std::chrono::nanoseconds(LookBudget::kLongestLook)}) {
      ReplySignal signal(look);
      const std::uint32_t seen = signal.count();
      for (int i = 0; i < c.notifiesBefore; ++i) signal.notify();
      EXPECT_EQ(signal.count(), seen + static_cast<std::uint32_t>(c.notifiesBefore)) << c.what;
      const Clock::time_point began = Clock::now();
      EXPECT_EQ(signal.waitBeyond(seen, 20ms), c.replied) << c.what << ", look " << look.count() << " ns";
      if (!c.replied) {
        EXPECT_GE(Clock::now() - began, 20ms) << c.what;
      }
      // Neither a notify nor a wait that gave up leaves a parked flag for
      // the next notify to make a wake-up call for.
      EXPECT_FALSE(signal.hasParkedWaiter()) << c.what;
    }
  }
}

TEST(ReplySignalTest, AReplyWakesACallerThatHasParked) {
  ReplySignal signal(0ns);
  const std::uint32_t seen = signal.count();
  bool replied = false;
  std::chrono::nanoseconds waited{};
  std::thread caller([&] {
    const Clock::time_point began = Clock::now();
    replied = signal.waitBeyond(seen, 60s);
    waited = Clock::now() - began;
  });
  ASSERT_TRUE(vaxo::testing::eventually([&] { return signal.hasParkedWaiter(); }, 10000ms));
  signal.notify();
  caller.join();
  EXPECT_TRUE(replied);
  EXPECT_LT(waited, 30s);
  EXPECT_FALSE(signal.hasParkedWaiter());
}

// Two threads hand a turn back and forth through two signals, one side
// parking every time and the other looking first: a reply lost between a
// caller's last look and its sleep would leave a wait to its limit.
TEST(ReplySignalTest, NoReplyIsLostBetweenTheLookAndTheSleep) {
  constexpr int kRounds = 5000;
  ReplySignal toParker(0ns);
  ReplySignal toLooker;
  int parkerMissed = 0;
  int lookerMissed = 0;
  std::thread looker([&] {
    for (int i = 0; i < kRounds; ++i) {
      const std::uint32_t seen = toLooker.count();
      toParker.notify();
      if (!toLooker.waitBeyond(seen, 30s)) ++lookerMissed;
    }
  });
  // The parker answers each turn of the looker.
  for (int i = 0; i < kRounds; ++i) {
    const std::uint32_t seen = static_cast<std::uint32_t>(i);
    if (!toParker.waitBeyond(seen, 30s)) ++parkerMissed;
    toLooker.notify();
  }
  looker.join();
  EXPECT_EQ(parkerMissed, 0);
  EXPECT_EQ(lookerMissed, 0);
  EXPECT_EQ(toParker.count(), static_cast<std::uint32_t>(kRounds));
  EXPECT_EQ(toLooker.count(), static_cast<std::uint32_t>(kRounds));
}

// Both sides on one processor, where a look keeps the other side from
// running until it ends: every reply still arrives, each side parking
// instead of looking once it finds its replies notified from its own
// processor.
TEST(ReplySignalTest, ACallerAndItsNotifierOnOneProcessorLoseNoReply) {
  constexpr int kRounds = 2000;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(static_cast<unsigned>(std::max(::sched_getcpu(), 0)), &one);
  const auto pin = [&] { (void)::pthread_setaffinity_np(::pthread_self(), sizeof one, &one); };
  ReplySignal toAnswerer;
  ReplySignal toAsker;
  int answererMissed = 0;
  int askerMissed = 0;
  std::thread asker([&] {
    pin();
    for (int i = 0; i < kRounds; ++i) {
      const std::uint32_t seen = toAsker.count();
      toAnswerer.notify();
      if (!toAsker.waitBeyond(seen, 30s)) ++askerMissed;
    }
  });
  std::thread answerer([&] {
    pin();
    for (int i = 0; i < kRounds; ++i) {
      if (!toAnswerer.waitBeyond(static_cast<std::uint32_t>(i), 30s)) ++answererMissed;
      toAsker.notify();
    }
  });
  asker.join();
  answerer.join();
  EXPECT_EQ(askerMissed, 0);
  EXPECT_EQ(answererMissed, 0);
  EXPECT_EQ(toAsker.count(), static_cast<std::uint32_t>(kRounds));
}

// A caller whose replies do not come looks less each time and parks: its
// processor time stays a small part of the time it waited.
TEST(ReplySignalTest, AnIdleCallerParksInsteadOfHoldingAProcessor) {
  constexpr int kWaits = 20;
  constexpr auto kLimit = 5ms;
  ReplySignal signal;
  std::chrono::nanoseconds used{};
  std::thread caller([&] {
    const std::chrono::nanoseconds before = threadCpuTime();
    for (int i = 0; i < kWaits; ++i) EXPECT_FALSE(signal.waitBeyond(signal.count(), kLimit));
    used = threadCpuTime() - before;
  });
  caller.join();
  // The looks come to about 500 us in all (250 us, then halving); the rest
  // is parked.
  EXPECT_LT(used, kWaits * kLimit / 10) << used.count() << " ns of processor time";
}

}  // namespace
}  // namespace vaxo::core::ipc::network
