#pragma once
// The default scheduler: one long-running wait task on the executor runs
// the task on a fixed grid of due times (t0 + k * period, t0 the first clock
// reading) and parks the worker in between. Runs never drift with the run
// time or the lateness of a wake-up; after a run that began at s the next
// due time is the first grid point more than 50 us after s, so a late or
// long run skips grid points instead of causing a burst of catch-up runs.
//
// The loop is shared by the sleep, wait, yield and network-woken
// schedulers, whose wait tasks replace only waitNanos. A new period means a
// new wait task; stopping clears the old task's running flag and interrupts
// the worker, so its wait ends at once and its loop returns.
//
// A failing run never ends the runs: with the debug flag on, every error is
// printed as "[debug] Scheduler encountered error: <trace>" on standard
// output; with it off, as "Scheduler encountered error: <trace>" on
// standard error, once until a different error occurs.

#include <atomic>
#include <cstdint>
#include <memory>

#include "core/scheduling/periodic_task.hpp"
#include "core/scheduling/scheduled_executor.hpp"
#include "core/scheduling/task_failure_reporter.hpp"

namespace vaxo::core::scheduling {

class ParkScheduler : public AbstractPeriodicTask {
 public:
  // Where the loop reads the debug flag, once per run.
  using DebugFlag = bool (*)();
  // The monotonic clock in nanoseconds the loop reads.
  using Clock = std::int64_t (*)();

  class WaitTask {
   public:
    static constexpr std::int64_t kCatchUpMarginNanos = 50'000;

    WaitTask(const Task& task, std::int64_t periodNanos, DebugFlag debugFlag, Clock clock = &monotonicNanos);
    virtual ~WaitTask() = default;

    // How early the park's wake-up is set before a due time, at first and
    // at least; at most a quarter of the period, and kMaxWakeMarginNanos.
    static constexpr std::int64_t kFirstWakeMarginNanos = 100'000;
    static constexpr std::int64_t kMinWakeMarginNanos = 10'000;
    static constexpr std::int64_t kMaxWakeMarginNanos = 300'000;

    // Waits up to nanos on the worker; may return early or late, and should
    // return promptly when the worker is interrupted. This one parks until
    // a margin before the end and looks at the clock for the rest: a parked
    // thread wakes tens of microseconds late on a busy machine, even with a
    // timer slack of 1 us, and the margin follows how late its recent
    // wake-ups came.
    virtual void waitNanos(std::int64_t nanos);
    std::int64_t getWakeMarginNanos() const { return wakeMarginNanos_; }
    // The loop; returns once the running flag is seen cleared.
    void run();

    void stop() { running_.store(false, std::memory_order_release); }
    bool isRunning() const { return running_.load(std::memory_order_acquire); }
    std::int64_t getPeriodNanos() const { return periodNanos_; }

   private:
    void runOnce();

    const Task& task_;  // the scheduler's; it outlives every wait task's run
    const std::int64_t periodNanos_;
    const DebugFlag debugFlag_;
    const Clock clock_;
    std::atomic<bool> running_{true};
    TaskFailureReporter failures_;  // errors of runs without the debug flag
    std::int64_t wakeMarginNanos_;  // how early the park ends; the worker's own
  };

  ParkScheduler(Task task, std::int32_t priority, std::string_view origin = kDefaultOrigin);
  ~ParkScheduler() override;

  void cancel() override;
  // IllegalArgumentError "period must be positive" below 1 us (the running
  // wait task is left alone); RejectedExecutionError after dispose.
  void updatePeriod(std::int64_t periodMicros) override;

  // Test seam: where the loops of later wait tasks read the debug flag.
  void setDebugFlag(DebugFlag debugFlag) { debugFlag_ = debugFlag; }

  // The wait task submitted last and not yet cancelled, if any.
  std::shared_ptr<WaitTask> currentWaitTask() const;

  // micros * 1000, saturated.
  static std::int64_t nanosFromMicros(std::int64_t micros);
  static std::int64_t monotonicNanos();

 protected:
  ParkScheduler(Task task, std::int32_t priority, std::string_view schedulerName, std::string_view origin);

  // The kind of wait task this scheduler runs.
  virtual std::shared_ptr<WaitTask> newWaitTask(std::int64_t periodNanos);

  DebugFlag debugFlag() const { return debugFlag_; }

 private:
  void stopCurrent();

  std::shared_ptr<WaitTask> waitTask_;               // submitted last, not yet cancelled
  std::shared_ptr<ScheduledExecutor::Job> job_;      // the job that runs it
  DebugFlag debugFlag_;
};

}  // namespace vaxo::core::scheduling
