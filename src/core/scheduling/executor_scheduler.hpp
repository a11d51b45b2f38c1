#pragma once
// The scheduler that lets the executor repeat: a tick job repeats with a
// fixed delay (the period, from the end of one tick to the start of the
// next) and each tick hands the task to the same executor as a one-shot
// job. A failing run ends only its own job; the repetition goes on, and the
// error is printed on standard error once until a different one occurs. Stopping cancels the repetition without interrupting:
// a run in progress, and a task job handed over just before, still finish.

#include <cstdint>
#include <memory>

#include "core/scheduling/periodic_task.hpp"
#include "core/scheduling/scheduled_executor.hpp"
#include "core/scheduling/task_failure_reporter.hpp"

namespace vaxo::core::scheduling {

class ExecutorScheduler final : public AbstractPeriodicTask {
 public:
  ExecutorScheduler(Task task, std::int32_t priority, std::string_view origin = kDefaultOrigin);
  ~ExecutorScheduler() override;

  void cancel() override;
  // Stops the current repetition first; then IllegalArgumentError "amount
  // must be greater than 0" below 1 us, RejectedExecutionError after dispose.
  void updatePeriod(std::int64_t periodMicros) override;

  bool isRepeating() const;

 private:
  void tick();

  std::shared_ptr<ScheduledExecutor::Job> job_;  // the current repetition
  TaskFailureReporter failures_;                 // errors of the runs
};

}  // namespace vaxo::core::scheduling
