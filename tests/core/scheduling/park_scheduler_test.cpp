/*
 * Tests the periodic schedulers at two levels: whole schedulers with real worker threads, and
 * single wait tasks whose loop runs on the test's own thread. RunLog collects what a worker does
 * and lets a test block until enough runs have happened. FakeWaitTask with fakeClock makes the
 * loop's timing exact, and scriptedClock feeds chosen readings to the real wait. The clocks keep
 * their state in variables at namespace scope, so a test has to set them before it starts a loop
 * or a wait.
 */
#include "core/scheduling/park_scheduler.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <future>
#include <limits>
#include <mutex>
#include <ostream>
#include <thread>
#include <vector>

#include "core/ipc/current_thread.hpp"
#include "core/scheduling/executor_scheduler.hpp"
#include "core/scheduling/scheduling_errors.hpp"
#include "core/scheduling/waiting_schedulers.hpp"
#include "resource_usage.hpp"
#include "util/errors.hpp"

namespace vaxo::core::scheduling {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Both the type and the exact message must match. Another exception type is not caught here and
// leaves the helper, which fails the test with that exception.
template <typename Error>
void expectError(const std::function<void()>& call, const char* text) {
  try {
    call();
    ADD_FAILURE() << "no error, expected: " << text;
  } catch (const Error& error) {
    EXPECT_STREQ(error.what(), text);
  }
}

// Counts runs and lets the test await a count.
struct RunLog {
  // Guards the fields below, which the worker writes while the test reads.
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<Clock::time_point> starts;
  std::string threadName;
  std::int32_t priority = 0;

  void record() {
    std::lock_guard<std::mutex> lock(mutex);
    // Name and priority are stored by the first run only. Once awaitRuns() has returned true they
    // no longer change, so a test may read them without the lock.
    if (starts.empty()) {
      threadName = ipc::CurrentThread::name();
      priority = ipc::CurrentThread::priority();
    }
    starts.push_back(Clock::now());
    changed.notify_all();
  }
  bool awaitRuns(std::size_t n, std::chrono::milliseconds limit = 10s) {
    std::unique_lock<std::mutex> lock(mutex);
    // The predicate is checked before blocking, so runs that came before the call count too, and a
    // spurious wake-up doesn't end the wait. False means the limit passed.
    return changed.wait_for(lock, limit, [&] { return starts.size() >= n; });
  }
  std::size_t count() {
    std::lock_guard<std::mutex> lock(mutex);
    return starts.size();
  }
};

TEST(AbstractPeriodicTaskTest, RatesBecomePeriodsOfAtLeastOneHundredMicroseconds) {
  struct Case {
    double hertz;
    std::int64_t micros;
  };
  // 3 Hz gives 333,333.3 us, cut to 333,333. 20,000 Hz would give 50 us and infinity 0, and both
  // are raised to 100. 1e-300 Hz gives a period far beyond 64 bits, which saturates instead of
  // overflowing in the conversion.
  const Case kCases[] = {
      {0.5, 2'000'000}, {1, 1'000'000}, {3, 333'333}, {1000, 1000}, {9999, 100},
      {10'000, 100},    {20'000, 100},  {1e6, 100},   {std::numeric_limits<double>::infinity(), 100},
      {1e-300, INT64_MAX},
  };
  for (const Case& c : kCases) EXPECT_EQ(AbstractPeriodicTask::periodMicrosFor(c.hertz), c.micros) << c.hertz;
}

TEST(AbstractPeriodicTaskTest, PrioritiesOutsideOneToTenAreRefused) {
  expectError<util::IllegalArgumentError>([] { ParkScheduler([] {}, 11); }, "Thread priority (11) must be <= 10");
  expectError<util::IllegalArgumentError>([] { ParkScheduler([] {}, 0); }, "Thread priority (0) must be >= 1");
}

TEST(ParkSchedulerTest, StartsIdleAndRunsOnANamedWorkerAtItsPriority) {
  RunLog log;
  ParkScheduler scheduler([&] { log.record(); }, 10);
  EXPECT_FALSE(scheduler.hasWorker());
  scheduler.setFrequency(0);  // nothing running: nothing to stop
  scheduler.setFrequency(1000);
  ASSERT_TRUE(log.awaitRuns(5));
  EXPECT_EQ(log.threadName, "ParkScheduler(vaxo.core.scheduling.PeriodicTasks, priority=10)");
  EXPECT_EQ(log.priority, 10);
  scheduler.dispose();
  // No two runs ever start within the catch-up margin of each other.
  std::lock_guard<std::mutex> lock(log.mutex);
  // The first start has no predecessor, so the loop begins at index 1. At 1000 Hz the usual gap is
  // 1 ms; a gap of 50 us or less would mean that a late run was followed by its successor almost
  // at once.
  for (std::size_t i = 1; i < log.starts.size(); ++i) EXPECT_GT(log.starts[i] - log.starts[i - 1], 50us);
}

TEST(ParkSchedulerTest, BadRatesAndPeriodsLeaveTheRunsAlone) {
  RunLog log;
  ParkScheduler scheduler([&] { log.record(); }, 5);
  scheduler.setFrequency(500);
  ASSERT_TRUE(log.awaitRuns(1));
  // Keeping the wait task lets the test compare identity: the same object after the refused calls
  // means the runs were not stopped and started again.
  const auto running = scheduler.currentWaitTask();
  for (double bad : {-1.0, std::nan("")}) {
    expectError<util::IllegalArgumentError>([&] { scheduler.setFrequency(bad); }, "Frequency must not be negative");
  }
  expectError<util::IllegalArgumentError>([&] { scheduler.updatePeriod(0); }, "period must be positive");
  EXPECT_EQ(scheduler.currentWaitTask(), running);
  // An unchanged task could still have stalled, so three further runs must follow the refusals.
  const std::size_t before = log.count();
  ASSERT_TRUE(log.awaitRuns(before + 3));
  // Negative zero is not less than zero, so it passes the check for negative rates and stops the
  // runs just as 0 does.
  scheduler.setFrequency(-0.0);
  EXPECT_EQ(scheduler.currentWaitTask(), nullptr);
  EXPECT_FALSE(running->isRunning());
  scheduler.dispose();
}

TEST(ParkSchedulerTest, AMissingTaskIsRefusedWhenTheRunsWouldStart) {
  // The constructor accepts an empty std::function; the refusal comes only when a rate would start
  // the runs, and it must leave neither a wait task nor a worker behind.
  ParkScheduler scheduler(ParkScheduler::Task(), 5);
  EXPECT_THROW(scheduler.setFrequency(10), util::NullArgumentError);
  EXPECT_EQ(scheduler.currentWaitTask(), nullptr);
  EXPECT_FALSE(scheduler.hasWorker());
}

TEST(ParkSchedulerTest, PeriodsSaturateInNanoseconds) {
  EXPECT_EQ(ParkScheduler::nanosFromMicros(1), 1000);
  // This is the largest number of microseconds whose product with 1000 fits into 64 signed bits.
  // One more would give 9,223,372,036,854,776,000, above the limit of ...775,807, so it saturates.
  EXPECT_EQ(ParkScheduler::nanosFromMicros(9'223'372'036'854'775), 9'223'372'036'854'775'000);
  EXPECT_EQ(ParkScheduler::nanosFromMicros(9'223'372'036'854'776), INT64_MAX);
}

// The loop on a clock the test drives: a run takes what the test says, a
// wait passes exactly the requested time.
std::int64_t fakeNow = 0;
// A plain function carries no state of its own, so the time lives in fakeNow, where task and wait
// can both advance it.
std::int64_t fakeClock() { return fakeNow; }
bool debugOff() { return false; }
bool debugOn() { return true; }

// Added to one wait and then cleared, so a single late wake-up can be placed without shifting
// those after it.
std::int64_t lateOnNextWait = 0;

// Replaces only the wait. The loop in run(), with its choice of the next due time, stays the real
// one and finishes without any time passing.
class FakeWaitTask : public ParkScheduler::WaitTask {
 public:
  using WaitTask::WaitTask;
  void waitNanos(std::int64_t nanos) override {
    fakeNow += nanos + lateOnNextWait;
    lateOnNextWait = 0;
  }
};

struct GridCase {
  const char* name;
  std::int64_t periodNanos;
  std::vector<std::int64_t> runNanos;     // how long each run takes
  std::vector<std::int64_t> startNanos;   // when each run must begin
  std::int64_t lateFirstWake = 0;         // how late the first wait returns
};


// googletest finds this by overload and prints the case's name instead of its raw bytes.
void PrintTo(const GridCase& c, std::ostream* os) { *os << c.name; }
class WaitTaskGridTest : public ::testing::TestWithParam<GridCase> {};

TEST_P(WaitTaskGridTest, RunsOnTheGridAndSkipsMissedPoints) {
  const GridCase& c = GetParam();
  fakeNow = 0;
  lateOnNextWait = c.lateFirstWake;
  std::vector<std::int64_t> starts;
  std::size_t runs = 0;
  // The task needs the object to stop it, and the object needs the task to be built. The pointer
  // is therefore declared first, captured by reference and filled in before run() is called.
  std::shared_ptr<FakeWaitTask> self;
  ParkScheduler::Task task = [&] {
    starts.push_back(fakeNow);
    fakeNow += c.runNanos[runs];
    // The stop comes from inside the last scripted run. Without it the loop would go on and read
    // past the end of runNanos.
    if (++runs == c.runNanos.size()) self->stop();
  };
  self = std::make_shared<FakeWaitTask>(task, c.periodNanos, &debugOff, &fakeClock);
  self->run();
  EXPECT_EQ(starts, c.startNanos);
}

// In "overrun" the second run lasts from 1.0 to 3.5 ms, the extra run follows at 3.5 and ends at
// 3.7, and the next start is 4.0. In "late" the run due at 100 us starts at 160; the point at 200
// is only 40 us away and is passed over for 300. In "steady" each run takes 1 ns, which must not
// add up to a drift.
INSTANTIATE_TEST_SUITE_P(
    Loop, WaitTaskGridTest,
    ::testing::Values(
        // Period 1 ms: a run of 2.5 ms is followed at once by one more run,
        // then the grid resumes without making up 3.0.
        GridCase{"overrun", 1'000'000, {200'000, 2'500'000, 200'000, 200'000},
                 {0, 1'000'000, 3'500'000, 4'000'000}},
        // Period 100 us: a run that begins 60 us late goes on at the grid
        // point 200 us after its due time.
        GridCase{"late", 100'000, {0, 0, 0}, {0, 160'000, 300'000}, 60'000},
        GridCase{"steady", 1'000'000, {1, 1, 1, 1}, {0, 1'000'000, 2'000'000, 3'000'000}}),
    [](const auto& info) { return std::string(info.param.name); });

// A clock that reads out a script, then stays at its last reading.
std::vector<std::int64_t> clockScript;
std::size_t clockAt = 0;
// clockAt goes on counting after the script has run out, so it tells how many times the clock was
// read.
std::int64_t scriptedClock() { return clockScript[std::min(clockAt++, clockScript.size() - 1)]; }

struct MarginStep {
  std::int64_t lateNanos;      // how late the park's wake-up comes
  std::int64_t marginAfter;    // the margin the next wait parks with
};

// The park ends a margin before the wait would, and the margin follows how
// late the wake-ups come: a late one at once, an early one slowly, within
// 10 us and a quarter of the period.
TEST(WaitTaskTest, TheParkEndsAMarginEarlyAndTheMarginFollowsLateWakeUps) {
  // The steps depend on each other, as each starts with the margin the one before left. 250,000
  // less a sixteenth is 234,375. The next sixteenth is 14,648 in whole nanoseconds, which leaves
  // 219,727. Lateness of 100 us lies below the margin in force, so it doesn't raise it.
  const MarginStep steps[] = {
      {40'000, 93'750},    // forgotten slowly: 100 us less a sixteenth
      {200'000, 250'000},  // 255 us wanted, a quarter of the 1 ms period at most
      {0, 234'375},
      {100'000, 219'727},
  };
  const ParkScheduler::Task task = [] {};
  ParkScheduler::WaitTask wait(task, 1'000'000, &debugOff, &scriptedClock);
  EXPECT_EQ(wait.getWakeMarginNanos(), ParkScheduler::WaitTask::kFirstWakeMarginNanos);
  for (const MarginStep& step : steps) {
    const std::int64_t sleep = 1'000;
    clockScript = {0, sleep + step.lateNanos};
    clockAt = 0;
    // Asking for the margin plus 1 us leaves just 1 us to park. By the scripted clock the call may
    // return well before the requested end: in the third step it reads 1,000 of 251,000 ns and
    // still stops after two readings.
    wait.waitNanos(wait.getWakeMarginNanos() + sleep);
    EXPECT_EQ(clockAt, 2U) << "parked once, read the clock before and after";
    EXPECT_EQ(wait.getWakeMarginNanos(), step.marginAfter) << "late " << step.lateNanos;
  }
  // A quarter of a 100 us period is 25 us, so the cap already applies to the margin a new task
  // starts with.
  ParkScheduler::WaitTask fast(task, 100'000, &debugOff, &scriptedClock);
  EXPECT_EQ(fast.getWakeMarginNanos(), 25'000);
}

TEST(WaitTaskTest, TheLastStretchIsLookedForOnTheClockUntilItsEndOrAStop) {
  const ParkScheduler::Task task = [] {};
  ParkScheduler::WaitTask wait(task, 1'000'000, &debugOff, &scriptedClock);
  clockScript = {0, 1'000, 2'000, 3'000, 4'000, 5'000, 6'000};
  clockAt = 0;
  // The first reading, 0, sets the end at 5,000. The readings 1,000 to 5,000 follow, six in all,
  // and 6,000 stays unread.
  wait.waitNanos(5'000);  // within the margin: no park
  EXPECT_EQ(clockAt, 6U) << "looked until the clock read the end, 5 us after the first reading";
  // A clock that stands still: only the stop ends the look.
  clockScript = {0};
  clockAt = 0;
  std::jthread stopper([&] {
    std::this_thread::sleep_for(20ms);
    wait.stop();
  });
  wait.waitNanos(5'000);
  EXPECT_FALSE(wait.isRunning());
}

TEST(WaitTaskTest, AHugePeriodStillEndsTheAdvance) {
  // Starting above zero makes the next due time, 1,000 + INT64_MAX, exceed 64 bits. Saturated to
  // INT64_MAX, it leaves a wait of INT64_MAX - 1,000, which takes the fake clock exactly to the
  // limit.
  fakeNow = 1'000;
  int runs = 0;
  std::shared_ptr<FakeWaitTask> self;
  ParkScheduler::Task task = [&] {
    if (++runs == 1) return;
    self->stop();
  };
  self = std::make_shared<FakeWaitTask>(task, INT64_MAX, &debugOff, &fakeClock);
  // The second due time saturates; the fake wait then jumps to it.
  self->run();
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(fakeNow, INT64_MAX);
}

TEST(WaitTaskTest, ErrorsArePrintedWithDebugAndReportedOnceWithout) {
  fakeNow = 0;
  int runs = 0;
  std::shared_ptr<FakeWaitTask> self;
  ParkScheduler::Task task = [&] {
    // The stop has to come before the throw, which leaves the task. That the loop reaches a third
    // run shows that an exception doesn't end it.
    if (++runs == 3) self->stop();
    throw std::runtime_error("poll failed");
  };
  self = std::make_shared<FakeWaitTask>(task, 1000, &debugOn, &fakeClock);
  ::testing::internal::CaptureStdout();
  self->run();
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(runs, 3);
  std::size_t lines = 0;
  // Restarting one character after each hit counts every occurrence of the prefix, here one for
  // each run.
  for (std::size_t at = out.find("[debug] Scheduler encountered error: "); at != std::string::npos;
       at = out.find("[debug] Scheduler encountered error: ", at + 1)) {
    ++lines;
  }
  EXPECT_EQ(lines, 3U);
  EXPECT_NE(out.find("poll failed"), std::string::npos);

  // Without debug the runs go on too; a repeated error prints one line, a
  // different one prints again.
  runs = 0;
  ParkScheduler::Task changing = [&] {
    // Runs 1 to 3 fail alike and print once, run 4 prints the other error, and run 5 prints the
    // first one again. The total of 3 shows that an error is compared with the one just before it,
    // not with all those seen so far.
    ++runs;
    if (runs == 5) self->stop();
    throw std::runtime_error(runs == 4 ? "other failure" : "poll failed");
  };
  self = std::make_shared<FakeWaitTask>(changing, 1000, &debugOff, &fakeClock);
  ::testing::internal::CaptureStderr();
  self->run();
  const std::string errors = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(runs, 5);
  std::size_t reported = 0;
  for (std::size_t at = errors.find("Scheduler encountered error: "); at != std::string::npos;
       at = errors.find("Scheduler encountered error: ", at + 1)) {
    ++reported;
  }
  EXPECT_EQ(reported, 3U) << errors;
}

TEST(ParkSchedulerTest, WithoutDebugAFailingTaskKeepsRunning) {
  std::atomic<int> runs{0};
  ParkScheduler scheduler(
      [&] {
        ++runs;
        throw std::runtime_error("poll failed");
      },
      5);
  // Set before the first rate starts the worker, so that the runs report in the mode this test is
  // about.
  scheduler.setDebugFlag(&debugOff);
  ::testing::internal::CaptureStderr();
  scheduler.setFrequency(1000);
  for (int i = 0; i < 5000 && runs.load() < 5; ++i) std::this_thread::sleep_for(1ms);
  // The worker is stopped before the captured text is fetched, so that no run writes to stderr
  // while the capture ends.
  scheduler.dispose();
  const std::string errors = ::testing::internal::GetCapturedStderr();
  EXPECT_GE(runs.load(), 5);
  // The first and last positions are equal when the prefix occurs once, but also when it is
  // absent; the next check rules out the second case.
  EXPECT_EQ(errors.find("Scheduler encountered error: "), errors.rfind("Scheduler encountered error: "));
  EXPECT_NE(errors.find("poll failed"), std::string::npos);
}

// Every waiting variant stops at once when cancelled in its wait.
template <typename Scheduler>
void expectPromptStop() {
  // Declared before the scheduler, so it outlives the worker that writes to it.
  RunLog log;
  Scheduler scheduler([&] { log.record(); }, 5);
  scheduler.updatePeriod(10'000'000);  // 10 s: the worker waits after the first run
  ASSERT_TRUE(log.awaitRuns(1));
  // awaitRuns() returns while the first run may still be finishing; the short sleep lets the
  // worker get into its 10 s wait.
  std::this_thread::sleep_for(5ms);
  const auto began = Clock::now();
  scheduler.dispose();
  EXPECT_LT(Clock::now() - began, 500ms) << scheduler.getThreadName();
  EXPECT_EQ(log.count(), 1U);
  // After dispose() a positive rate is refused, whereas a rate of 0 and a second dispose() have
  // nothing to do and must not throw.
  EXPECT_THROW(scheduler.setFrequency(10), RejectedExecutionError);
  scheduler.setFrequency(0);
  scheduler.dispose();
}

TEST(WaitingSchedulersTest, CancelInAWaitStopsTheWorkerAtOnce) {
  expectPromptStop<ParkScheduler>();
  expectPromptStop<SleepScheduler>();
  expectPromptStop<WaitScheduler>();
  expectPromptStop<YieldScheduler>();
}

TEST(WaitingSchedulersTest, WorkersCarryTheirSchedulersNames) {
  EXPECT_EQ(SleepScheduler([] {}, 10).getThreadName(), "SleepScheduler(vaxo.core.scheduling.PeriodicTasks, priority=10)");
  EXPECT_EQ(WaitScheduler([] {}, 10).getThreadName(), "WaitScheduler(vaxo.core.scheduling.PeriodicTasks, priority=10)");
  EXPECT_EQ(YieldScheduler([] {}, 3, "Origin").getThreadName(), "YieldScheduler(Origin, priority=3)");
}

TEST(WaitingSchedulersTest, ConditionWaitsRoundToWholeMilliseconds) {
  struct Case {
    std::int64_t nanos;
    std::int64_t millis;
  };
  // Halves round up, so 1,499,999 ns gives 1 ms and 1,500,000 gives 2, and no result falls below
  // 1, even for negative input. INT64_MAX must round up to ...855 as well, which rules out adding
  // half a millisecond first, as that would overflow.
  constexpr Case kCases[] = {{1, 1},         {499'999, 1},  {500'000, 1},       {1'499'999, 1},
                             {1'500'000, 2}, {0, 1},        {-5, 1},            {INT64_MIN, 1},
                             {INT64_MAX, 9'223'372'036'855}};
  for (const Case& c : kCases) {
    EXPECT_EQ(WaitScheduler::ConditionalWaitPeriodicExecutor::timeoutMillis(c.nanos), c.millis) << c.nanos;
  }
}

TEST(WaitingSchedulersTest, SleepAndYieldWaitTheirOwnWay) {
  ParkScheduler::Task nothing = [] {};
  SleepScheduler::SleepingPeriodicExecutor sleeper(nothing, 1000, &debugOff);
  long switches = vaxo::testing::voluntarySwitches();
  auto began = Clock::now();
  // The lower bound covers the half millisecond too: a sleep cut to whole milliseconds could end
  // after 1 ms.
  sleeper.waitNanos(1'500'000);
  EXPECT_GE(Clock::now() - began, 1500us);
  EXPECT_GT(vaxo::testing::voluntarySwitches() - switches, 0) << "a sleep is a yield of the processor";
  // A wait of nothing never sleeps: counted in the thread's own yields of
  // the processor, which a loaded machine's preemption does not add to.
  switches = vaxo::testing::voluntarySwitches();
  sleeper.waitNanos(0);
  sleeper.waitNanos(-1);
  EXPECT_EQ(vaxo::testing::voluntarySwitches() - switches, 0);

  YieldScheduler::YieldTask yielder(nothing, 1000, &debugOff);
  began = Clock::now();
  yielder.waitNanos(100'000);  // a whole slice, whatever was asked
  EXPECT_GE(Clock::now() - began, 1ms);
}

TEST(ExecutorSchedulerTest, FailingRunsAreReportedOnceAndTheRepetitionGoesOn) {
  std::atomic<int> runs{0};
  ExecutorScheduler scheduler(
      [&] {
        ++runs;
        throw std::runtime_error("run failed");
      },
      5);
  EXPECT_EQ(scheduler.getThreadName(), "ExecutorScheduler(vaxo.core.scheduling.PeriodicTasks, priority=5)");
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  scheduler.setFrequency(1000);
  for (int i = 0; i < 5000 && runs.load() < 5; ++i) std::this_thread::sleep_for(1ms);
  EXPECT_GE(runs.load(), 5);
  // Unlike ParkScheduler, which keeps its runs when a period is refused, this scheduler has
  // already ended the old repetition when the error is thrown. The message differs as well.
  expectError<util::IllegalArgumentError>([&] { scheduler.updatePeriod(0); }, "amount must be greater than 0");
  EXPECT_FALSE(scheduler.isRepeating());
  scheduler.dispose();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  const std::string errors = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(errors.find("Scheduler encountered error: "), std::string::npos);
  EXPECT_EQ(errors.find("Scheduler encountered error: "), errors.rfind("Scheduler encountered error: "));
}

TEST(ExecutorSchedulerTest, CancelLetsARunInProgressFinish) {
  std::promise<void> inRun;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> runs{0}, finished{0};
  ExecutorScheduler scheduler(
      [&] {
        // Only the first run signals and blocks. A second set_value() on the same promise would
        // throw.
        if (runs++ == 0) {
          inRun.set_value();
          released.wait();
        }
        ++finished;
      },
      5);
  scheduler.updatePeriod(1000);
  inRun.get_future().wait();
  // The run is still held by the gate, which opens only after both calls. A cancel() that waited
  // for the run would block here for good; a second one is harmless.
  scheduler.cancel();
  scheduler.cancel();
  release.set_value();
  // dispose() gives the released run time to end, so both counters can be checked as final: the
  // run finished and no other began.
  scheduler.dispose();
  EXPECT_EQ(runs.load(), 1);
  EXPECT_EQ(finished.load(), 1);
}

TEST(AbstractPeriodicTaskTest, DisposeDuringALongRunReturnsAfterAboutOneSecond) {
  std::promise<void> inRun;
  std::atomic<int> runs{0};
  auto scheduler = std::make_unique<ParkScheduler>(
      [&] {
        // The promise can be set only once, hence the test for the first run.
        if (runs++ == 0) inRun.set_value();
        std::this_thread::sleep_for(1500ms);
      },
      5);
  scheduler->setFrequency(100);
  inRun.get_future().wait();
  const auto began = Clock::now();
  scheduler->dispose();
  const auto took = Clock::now() - began;
  // dispose() waits for the worker, but only for a limited time. The lower bound shows that it did
  // wait, and the upper one that it returned before the 1500 ms run was over.
  EXPECT_GE(took, 900ms);
  EXPECT_LT(took, 1450ms);
  // The counter and the promise are declared before the scheduler and are still alive for this
  // join. A count of 1 shows that the worker, once its run was over, didn't start another,
  // although many 10 ms periods had passed.
  scheduler.reset();  // joins the worker once its run is over
  EXPECT_EQ(runs.load(), 1);
}

}  // namespace
}  // namespace vaxo::core::scheduling
