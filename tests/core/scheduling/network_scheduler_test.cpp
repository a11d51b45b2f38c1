/*
 * Runs NetworkWakeup and NetworkScheduler against real UDP sockets on loopback and the real clock,
 * then checks how SchedulingMechanism and PeriodicTasks pick and name schedulers. LoopbackSender
 * supplies the traffic and awaitWakeups() waits for the listener's thread to count it. Timing
 * checks use lower bounds that a slow machine can't break and upper bounds well below the time the
 * wait would otherwise take. The selection tests need neither sockets nor a running worker.
 */
#include "core/scheduling/network_scheduler.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "core/ipc/current_thread.hpp"
#include "core/scheduling/periodic_tasks.hpp"
#include "core/scheduling/scheduling_mechanism.hpp"
#include "core/scheduling/waiting_schedulers.hpp"
#include "resource_usage.hpp"

namespace vaxo::core::scheduling {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Port 0 lets the kernel pick a free port, so tests running side by side don't collide;
// localPort() tells which one it chose.
const util::SocketAddress kLoopbackAnyPort(util::IpAddress::v4(0x7F000001), 0);

// A UDP socket on 127.0.0.1 that sends to one loopback port.
class LoopbackSender {
 public:
  explicit LoopbackSender(std::uint16_t port) : fd_(::socket(AF_INET, SOCK_DGRAM, 0)) {
    target_.sin_family = AF_INET;
    target_.sin_port = htons(port);
    target_.sin_addr.s_addr = htonl(0x7F000001);
  }
  ~LoopbackSender() { ::close(fd_); }
  // ASSERT_EQ returns from the enclosing function, so this helper has to return void. A failed
  // send ends only the helper, and the calling test goes on.
  void send(std::size_t bytes) {
    std::vector<char> payload(bytes, 'x');
    ASSERT_EQ(::sendto(fd_, payload.data(), payload.size(), 0, reinterpret_cast<const sockaddr*>(&target_),
                       sizeof target_),
              static_cast<ssize_t>(bytes));
  }

 private:
  int fd_;
  sockaddr_in target_{};
};

// The count rises on another thread, so it is polled: up to 5000 sleeps of 1 ms, at least 5 s in
// all, before giving up with false. More wake-ups than asked for also count as success.
bool awaitWakeups(const NetworkWakeup& wakeup, std::uint64_t n) {
  for (int i = 0; i < 5000; ++i) {
    if (wakeup.wakeups() >= n) return true;
    std::this_thread::sleep_for(1ms);
  }
  return false;
}

TEST(NetworkWakeupTest, AnyDatagramCountsAsAWakeUp) {
  NetworkWakeup wakeup(kLoopbackAnyPort);
  ASSERT_TRUE(wakeup.isListening());
  ASSERT_NE(wakeup.localPort(), 0);
  LoopbackSender sender(wakeup.localPort());
  // A UDP datagram without payload is still delivered, so it must count just like the 1500-byte
  // one.
  sender.send(0);
  sender.send(1500);
  EXPECT_TRUE(awaitWakeups(wakeup, 2));
}

TEST(NetworkWakeupTest, WaitsEndInSlicesWithoutTrafficAndSoonerWithIt) {
  NetworkWakeup wakeup(kLoopbackAnyPort);
  auto waitFor = [&](std::chrono::nanoseconds wait) {
    // The start is read before the deadline is computed, so the measured time can't come out
    // shorter than the wait itself. waitUntil() takes an absolute time on the scheduler's
    // monotonic clock, not a duration.
    const auto began = Clock::now();
    wakeup.waitUntil(ParkScheduler::monotonicNanos() + wait.count());
    return Clock::now() - began;
  };
  // Zero and negative waits return without a slice: without a sleep or a
  // blocking wait of the thread, which preemption does not count as.
  const long switches = vaxo::testing::voluntarySwitches();
  (void)waitFor(0ns);
  (void)waitFor(-5ms);
  EXPECT_EQ(vaxo::testing::voluntarySwitches() - switches, 0);
  // Without traffic, a 1 ms wait lasts a whole slice.
  EXPECT_GE(waitFor(1ms), 19ms);

  std::atomic<bool> sending{true};
  std::jthread traffic([&] {
    LoopbackSender sender(wakeup.localPort());
    while (sending.load()) {
      sender.send(1);
      std::this_thread::sleep_for(500us);
    }
  });
  // Each attempt must last its 3 ms, but only the fastest of the five has to stay under 15 ms,
  // since a busy machine may delay single ones. 15 ms lies below the 19 ms an idle wait takes at
  // least, so passing shows that traffic shortened the wait.
  auto fastest = std::chrono::nanoseconds::max();
  for (int attempt = 0; attempt < 5; ++attempt) {
    const auto took = waitFor(3ms);
    EXPECT_GE(took, 3ms);  // a wake-up never ends a wait early
    fastest = std::min(fastest, took);
  }
  // The sender's loop watches only this flag, not the jthread's stop token. Unless it is cleared
  // here, the join at the end of the test would never return.
  sending = false;
  EXPECT_LT(fastest, 15ms);
}

TEST(NetworkWakeupTest, APortInUseIsReportedAndTheWaitsKeepTheirSlices) {
  const int holder = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(0x7F000001);
  // Binding port 0 and reading the address back gives a port that is certainly taken while holder
  // stays open.
  ASSERT_EQ(::bind(holder, reinterpret_cast<const sockaddr*>(&local), sizeof local), 0);
  socklen_t length = sizeof local;
  ASSERT_EQ(::getsockname(holder, reinterpret_cast<sockaddr*>(&local), &length), 0);
  const std::uint16_t port = ntohs(local.sin_port);

  ::testing::internal::CaptureStderr();
  NetworkWakeup wakeup(util::SocketAddress(util::IpAddress::v4(0x7F000001), port));
  const std::string errors = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(errors, "BindError: Address already in use\n");
  EXPECT_FALSE(wakeup.isListening());
  const auto began = Clock::now();
  // The request is 1 ms, yet without a listener the wait still lasts its slice. A failed bind thus
  // neither throws nor turns the wait into a busy loop.
  wakeup.waitUntil(ParkScheduler::monotonicNanos() + 1'000'000);
  EXPECT_GE(Clock::now() - began, 19ms);
  ::close(holder);
}

TEST(NetworkSchedulerTest, RunsOnItsWakeUpAndStopsAtOnceWhenCancelledInAWait) {
  NetworkWakeup wakeup(kLoopbackAnyPort);
  // The counter, the name and the wake-up are declared before the scheduler, so they are destroyed
  // after it and outlive its worker.
  std::atomic<int> runs{0};
  std::string threadName;
  NetworkScheduler scheduler(
      [&] {
        // The name is written after the first increment, so a count of 1 would not yet prove it is
        // there. The test waits for 3 runs; the later increments come from the same worker after
        // the write, which makes the read below free of a race.
        if (runs++ == 0) threadName = ipc::CurrentThread::name();
      },
      10, AbstractPeriodicTask::kDefaultOrigin, wakeup);
  scheduler.setFrequency(100);
  for (int i = 0; i < 5000 && runs.load() < 3; ++i) std::this_thread::sleep_for(1ms);
  EXPECT_GE(runs.load(), 3);
  EXPECT_EQ(threadName, "NetworkScheduler(vaxo.core.scheduling.PeriodicTasks, priority=10)");
  // The period is in microseconds, so this is 10 s. The 30 ms sleep lets the worker make any run
  // due at once and enter its long wait, so that dispose() meets it there; 500 ms is then far less
  // than the wait has left.
  scheduler.updatePeriod(10'000'000);
  std::this_thread::sleep_for(30ms);
  const int before = runs.load();
  const auto began = Clock::now();
  scheduler.dispose();
  EXPECT_LT(Clock::now() - began, 500ms);
  EXPECT_EQ(runs.load(), before);
}

TEST(NetworkWakeupTest, TheProcessWideOneListensOnLoopbackWhileSchedulersHoldIt) {
  // A weak pointer observes the shared wake-up without keeping it alive. Both schedulers and the
  // strong pointer live in the inner block, so after it nothing in this test holds the object.
  std::weak_ptr<NetworkWakeup> seen;
  {
    NetworkScheduler first([] {}, 5);
    std::shared_ptr<NetworkWakeup> wakeup = NetworkWakeup::processWide();
    seen = wakeup;
    // Another process may hold the fixed port. The traffic checks are then skipped, while the
    // checks on sharing and lifetime still apply.
    if (wakeup->isListening()) {
      EXPECT_EQ(wakeup->localPort(), NetworkWakeup::kWakeupPort);
      LoopbackSender sender(NetworkWakeup::kWakeupPort);
      sender.send(1);
      EXPECT_TRUE(awaitWakeups(*wakeup, 1));
    }
    NetworkScheduler second([] {}, 5);
    EXPECT_EQ(NetworkWakeup::processWide(), wakeup);
  }
  // The last scheduler took the listener with it.
  EXPECT_TRUE(seen.expired());
}

TEST(SchedulingMechanismTest, EachMechanismMakesItsScheduler) {
  constexpr auto kValues = SchedulingMechanism::values();
  const char* const kNames[] = {"ExecutorScheduler", "SleepScheduler", "ParkScheduler",
                                "WaitScheduler",     "NetworkScheduler", "YieldScheduler"};
  ASSERT_EQ(kValues.size(), 6U);
  for (std::size_t i = 0; i < kValues.size(); ++i) {
    EXPECT_EQ(kValues[i].ordinal(), static_cast<std::int32_t>(i));
    // The process-wide wake-up binds the wildcard port 16555; tests stay on
    // loopback and make their own (above).
    if (kValues[i] == SchedulingMechanism::NETWORK) continue;
    // No rate is set on the new scheduler, so it must not have started a worker yet; its thread
    // name is known all the same.
    auto task = kValues[i].newWithPriority([] {}, 10);
    auto* base = dynamic_cast<AbstractPeriodicTask*>(task.get());
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(base->getThreadName(), std::string(kNames[i]) + "(vaxo.core.scheduling.PeriodicTasks, priority=10)");
    EXPECT_FALSE(base->hasWorker());
  }
  EXPECT_NE(dynamic_cast<YieldScheduler*>(SchedulingMechanism::YIELD.newWithPriority([] {}, 1).get()), nullptr);
}

TEST(PeriodicTasksTest, TheDefaultIsParkUnlessAnInterpretedWindowsRuntime) {
  struct Case {
    bool windows, aot;
    std::int32_t runtime;
    const SchedulingMechanism* expected;
  };
  // Off Windows the runtime number doesn't matter here, and on Windows the aot flag leads to PARK
  // even with 8. Without the flag, 14 gives WAIT and 13 gives SLEEP, which pins the step between
  // the two.
  const Case kCases[] = {{false, false, 8, &SchedulingMechanism::PARK},
                         {true, true, 8, &SchedulingMechanism::PARK},
                         {true, false, 14, &SchedulingMechanism::WAIT},
                         {true, false, 13, &SchedulingMechanism::SLEEP}};
  for (const Case& c : kCases) {
    EXPECT_EQ(PeriodicTasks::chooseDefault(c.windows, c.aot, c.runtime), *c.expected) << c.windows << c.aot << c.runtime;
  }
  // The samples pin a search for "win" in any case and at any place in the name, so "darwin"
  // counts as Windows, while "w i n" and the empty name do not.
  for (const char* windows : {"Windows 10", "WINDOWS", "darwin", "xwinx"}) EXPECT_TRUE(PeriodicTasks::isWindows(windows));
  for (const char* other : {"Linux", "Mac OS X", "w i n", ""}) EXPECT_FALSE(PeriodicTasks::isWindows(other));
}

TEST(PeriodicTasksTest, OneDefaultForEveryCallerAndTheHighestPriority) {
  // Each thread writes its own element and the vector never grows, so no lock is needed. The inner
  // block joins all the threads before the results are read.
  std::vector<const SchedulingMechanism*> seen(8);
  {
    std::vector<std::jthread> callers;
    for (std::size_t i = 0; i < seen.size(); ++i) {
      callers.emplace_back([&, i] { seen[i] = &PeriodicTasks::getDefaultMechanism(); });
    }
  }
  for (const SchedulingMechanism* mechanism : seen) EXPECT_EQ(mechanism, seen[0]);
  EXPECT_EQ(*seen[0], SchedulingMechanism::PARK);
  auto task = PeriodicTasks::withHighestPriority([] {});
  EXPECT_EQ(dynamic_cast<AbstractPeriodicTask&>(*task).getThreadName(),
            "ParkScheduler(vaxo.core.scheduling.PeriodicTasks, priority=10)");
}

}  // namespace
}  // namespace vaxo::core::scheduling
