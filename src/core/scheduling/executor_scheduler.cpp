/*
 * Runs a task periodically by letting the executor repeat a small tick job that submits the real
 * run. The monitor guards the job handle, which is null whenever no repetition is active.
 */
#include "core/scheduling/executor_scheduler.hpp"

#include <chrono>

#include "core/scheduling/park_scheduler.hpp"
#include "util/errors.hpp"

namespace vaxo::core::scheduling {

ExecutorScheduler::ExecutorScheduler(Task task, std::int32_t priority, std::string_view origin)
    : AbstractPeriodicTask(std::move(task), priority, "ExecutorScheduler", origin) {}

ExecutorScheduler::~ExecutorScheduler() { cancel(); }

// May be called repeatedly: without a job it returns at once.
void ExecutorScheduler::cancel() {
  std::lock_guard<std::recursive_mutex> lock(monitor());
  if (!job_) return;
  job_->cancel(false);
  job_.reset();
}

void ExecutorScheduler::updatePeriod(std::int64_t periodMicros) {
  cancel();
  if (periodMicros < 1) throw util::IllegalArgumentError("amount must be greater than 0");
  const auto period = std::chrono::nanoseconds(ParkScheduler::nanosFromMicros(periodMicros));
  // With no initial delay, the first tick is due immediately.
  auto repetition = executor().scheduleWithFixedDelay([this] { tick(); }, std::chrono::nanoseconds(0), period);
  std::lock_guard<std::recursive_mutex> lock(monitor());
  job_ = std::move(repetition);
}

// Only submits, so the fixed delay counts from the hand-over, not from the end of the run.
void ExecutorScheduler::tick() {
  // The run is a job of its own; its failure is reported, not kept.
  (void)executor().submit([this] { failures_.runReporting(task()); });
}

bool ExecutorScheduler::isRepeating() const {
  std::lock_guard<std::recursive_mutex> lock(monitor());
  return job_ != nullptr;
}

}  // namespace vaxo::core::scheduling
