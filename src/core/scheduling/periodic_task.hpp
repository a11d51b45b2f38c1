#pragma once
// One task run again and again at a rate in hertz on a worker thread of its
// own. PeriodicTask is what callers hold; AbstractPeriodicTask is the base
// of every scheduler: it builds the worker machinery (a single-thread
// scheduled executor whose one thread is named after the scheduler and
// runs at the requested priority), turns a rate into a period, and stops
// and releases the machinery.
//
// A new scheduler is idle: no worker thread exists before the first
// positive rate. The control operations may be called from any thread and
// are serialised by the scheduler's re-entrant monitor; the worker never
// takes it. The task runs only on the worker and never overlaps itself.
// Destroying a scheduler stops its runs and joins its worker (which waits
// for a run in progress to end).
//
//   auto poll = PeriodicTasks::withHighestPriority([&] { sendPollRequest(); });
//   poll->setFrequency(100);  // runs now, then every 10 ms
//   poll->setFrequency(0);    // stops
//   poll->dispose();

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "core/scheduling/scheduled_executor.hpp"

namespace vaxo::core::scheduling {

class PeriodicTask {
 public:
  virtual ~PeriodicTask() = default;
  // Stops the runs; the scheduler can be started again.
  virtual void cancel() = 0;
  // Stops the runs for good and ends the worker (waits at most about 1 s).
  virtual void dispose() = 0;
  // Starts, re-times or (with 0) stops the runs. IllegalArgumentError
  // "Frequency must not be negative" for a negative or NaN rate.
  virtual void setFrequency(double hertz) = 0;
  // (Re)starts the runs with this period, replacing the current ones.
  virtual void updatePeriod(std::int64_t periodMicros) = 0;
};

class AbstractPeriodicTask : public PeriodicTask {
 public:
  using Task = std::function<void()>;

  // The origin every scheduler of this system carries in its thread name.
  static constexpr std::string_view kDefaultOrigin = "vaxo.core.scheduling.PeriodicTasks";
  static constexpr std::int64_t kMinimumPeriodMicros = 100;

  ~AbstractPeriodicTask() override;

  void setFrequency(double hertz) override;
  void dispose() override;

  // "<Scheduler>(<origin>, priority=<p>)".
  const std::string& getThreadName() const { return threadName_; }
  std::int32_t getPriority() const { return priority_; }
  bool hasWorker() const { return executor_->hasWorker(); }

  // 1e6 / hertz truncated (saturating), at least kMinimumPeriodMicros.
  static std::int64_t periodMicrosFor(double hertz);

 protected:
  // IllegalArgumentError "Thread priority (<p>) must be >= 1" or
  // "... must be <= 10" for a priority outside 1..10.
  AbstractPeriodicTask(Task task, std::int32_t priority, std::string_view schedulerName, std::string_view origin);

  std::recursive_mutex& monitor() const { return monitor_; }
  const Task& task() const { return task_; }
  ScheduledExecutor& executor() { return *executor_; }

 private:
  const Task task_;  // declared before the executor, so it outlives the worker
  const std::int32_t priority_;
  const std::string threadName_;
  mutable std::recursive_mutex monitor_;
  std::unique_ptr<ScheduledExecutor> executor_;
};

}  // namespace vaxo::core::scheduling
