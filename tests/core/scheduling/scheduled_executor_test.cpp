/*
 * Runs a real ScheduledExecutor against the clock and watches its worker from the test thread
 * through promises, atomics and mutex-guarded vectors. Where the order of the queue matters, a
 * first job blocks the worker until the test has submitted the rest. Jobs capture locals of the
 * test by reference, so most tests call shutdown and then awaitTermination before they read the
 * results and let those locals go. The last test drives Interruptible alone, the type a running
 * job sleeps on in the cancellation test.
 */
#include "core/scheduling/scheduled_executor.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <vector>

#include "core/ipc/current_thread.hpp"
#include "core/scheduling/interruptible.hpp"
#include "core/scheduling/scheduling_errors.hpp"

namespace vaxo::core::scheduling {
namespace {

using namespace std::chrono_literals;

ScheduledExecutor::ThreadFactory factory() { return {"Worker(test, priority=7)", 7}; }

TEST(ScheduledExecutorTest, MakesItsWorkerAtTheFirstSubmission) {
  ScheduledExecutor executor(factory());
  EXPECT_FALSE(executor.hasWorker());
  std::promise<std::pair<std::string, int>> seen;
  executor.submit([&] { seen.set_value({ipc::CurrentThread::name(), ipc::CurrentThread::priority()}); });
  EXPECT_TRUE(executor.hasWorker());
  auto future = seen.get_future();
  ASSERT_EQ(future.wait_for(10s), std::future_status::ready);
  const auto [name, priority] = future.get();
  EXPECT_EQ(name, "Worker(test, priority=7)");
  EXPECT_EQ(priority, 7);
}

TEST(ScheduledExecutorTest, RunsDueJobsEarliestFirstThenInSubmissionOrder) {
  ScheduledExecutor executor(factory());
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::mutex mutex;
  std::vector<int> order;
  auto record = [&](int n) {
    return [&, n] {
      std::lock_guard<std::mutex> lock(mutex);
      order.push_back(n);
    };
  };
  // Holds the worker until release is set, so jobs 1 to 3 wait in the queue together; otherwise
  // each could run as soon as it was submitted and the order would prove nothing.
  executor.submit([released] { released.wait(); });
  // Submitted before the other three but due 30 ms later, so it has to come out last.
  executor.schedule(record(4), 30ms);
  executor.submit(record(1));
  executor.submit(record(2));
  executor.submit(record(3));
  release.set_value();
  // Job 4 may not be due yet, and the expected list still contains it: a delayed one-shot job
  // survives shutdown.
  executor.shutdown();
  ASSERT_TRUE(executor.awaitTermination(10s));
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
}

TEST(ScheduledExecutorTest, RepeatsWithAFixedDelayAfterEachRun) {
  ScheduledExecutor executor(factory());
  std::mutex mutex;
  std::vector<ScheduledExecutor::Clock::time_point> starts;
  auto job = executor.scheduleWithFixedDelay(
      [&] {
        std::lock_guard<std::mutex> lock(mutex);
        starts.push_back(ScheduledExecutor::Clock::now());
        std::this_thread::sleep_for(2ms);
      },
      0ns, 5ms);
  // Four starts give three gaps to measure. The bound of 1000 rounds makes a stalled job fail the
  // size check below instead of hanging the test.
  for (int i = 0; i < 1000; ++i) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      if (starts.size() >= 4) break;
    }
    std::this_thread::sleep_for(2ms);
  }
  EXPECT_TRUE(job->cancel(false));
  executor.shutdown();
  ASSERT_TRUE(executor.awaitTermination(10s));
  std::lock_guard<std::mutex> lock(mutex);
  ASSERT_GE(starts.size(), 4U);
  // The delay counts from the end of a run: 2 ms asleep in the job plus 5 ms of delay. A 5 ms
  // period from start to start would fail here.
  for (std::size_t i = 1; i < starts.size(); ++i) EXPECT_GE(starts[i] - starts[i - 1], 7ms);
}

TEST(ScheduledExecutorTest, CancellingStopsPendingJobsAndInterruptsARunningOne) {
  ScheduledExecutor executor(factory());
  std::atomic<bool> ranCancelled{false};
  std::promise<void> started;
  std::promise<bool> sleptFully;
  auto sleeper = executor.submit([&] {
    started.set_value();
    sleptFully.set_value(Interruptible::current().sleepNanos(std::chrono::nanoseconds(30s).count()));
  });
  auto pending = executor.submit([&] { ranCancelled = true; });
  // The sleeper occupies the worker, so this job is still queued; only the first cancel takes
  // effect and returns true.
  EXPECT_TRUE(pending->cancel(false));
  EXPECT_FALSE(pending->cancel(false));
  // Without this wait the cancel could hit the sleeper while still queued, and sleptFully would
  // never be set.
  started.get_future().wait();
  const auto began = ScheduledExecutor::Clock::now();
  EXPECT_TRUE(sleeper->cancel(true));
  auto result = sleptFully.get_future();
  ASSERT_EQ(result.wait_for(10s), std::future_status::ready);
  EXPECT_FALSE(result.get());
  EXPECT_LT(ScheduledExecutor::Clock::now() - began, 5s);
  executor.shutdown();
  ASSERT_TRUE(executor.awaitTermination(10s));
  EXPECT_FALSE(ranCancelled);
  EXPECT_TRUE(pending->isDone());
}

TEST(ScheduledExecutorTest, AfterShutdownQueuedJobsFinishAndNewOnesAreRefused) {
  ScheduledExecutor executor(factory());
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> oneShots{0}, repeats{0};
  executor.submit([released] { released.wait(); });
  executor.submit([&] { ++oneShots; });
  executor.scheduleWithFixedDelay([&] { ++repeats; }, 0ns, 1ms);
  // Has to return while the gate job still blocks the worker, since release is set only
  // afterwards.
  executor.shutdown();
  EXPECT_TRUE(executor.isShutdown());
  EXPECT_THROW(executor.submit([] {}), RejectedExecutionError);
  release.set_value();
  ASSERT_TRUE(executor.awaitTermination(10s));
  EXPECT_EQ(oneShots.load(), 1);
  // The repeating job was due at once, yet shutdown came before its first run and dropped it,
  // unlike the one-shot job.
  EXPECT_EQ(repeats.load(), 0);
}

TEST(ScheduledExecutorTest, AFailedRunStaysInItsHandle) {
  ScheduledExecutor executor(factory());
  auto job = executor.submit([] { throw std::runtime_error("run failed"); });
  executor.shutdown();
  ASSERT_TRUE(executor.awaitTermination(10s));
  EXPECT_TRUE(job->isDone());
  ASSERT_NE(job->failure(), nullptr);
  EXPECT_THROW(std::rethrow_exception(job->failure()), std::runtime_error);
}

TEST(ScheduledExecutorTest, WithoutAWorkerShutdownTerminatesAtOnce) {
  ScheduledExecutor executor(factory());
  executor.shutdown();
  EXPECT_TRUE(executor.awaitTermination(0ns));
}

TEST(InterruptibleTest, AParkReturnsAtOnceWhileInterruptedAndLeavesTheInterruptSet) {
  Interruptible state;
  state.interrupt();
  const auto began = std::chrono::steady_clock::now();
  state.parkNanos(std::chrono::nanoseconds(30s).count());
  EXPECT_LT(std::chrono::steady_clock::now() - began, 5s);
  EXPECT_TRUE(state.isInterrupted());
  // Returns whether the interrupt was set and clears it, hence true and then false.
  EXPECT_TRUE(state.clearInterrupt());
  EXPECT_FALSE(state.clearInterrupt());
  // A consumed interrupt ends no later sleep.
  EXPECT_TRUE(state.sleepNanos(1'000'000));
  state.unpark();
  state.parkNanos(std::chrono::nanoseconds(30s).count());  // the permit ends it
}

}  // namespace
}  // namespace vaxo::core::scheduling
