/*
 * Holds what the schedulers have in common: the checked priority, the thread name, the executor
 * and the step from a rate to a period. setFrequency() validates the rate and passes it on to the
 * derived class's cancel() or updatePeriod(), which may lock the monitor again because it is
 * recursive.
 */
#include "core/scheduling/periodic_task.hpp"

#include <fmt/format.h>

#include <cmath>

#include "util/errors.hpp"

namespace vaxo::core::scheduling {
namespace {

std::string threadNameFor(std::string_view schedulerName, std::string_view origin, std::int32_t priority) {
  return fmt::format("{}({}, priority={})", schedulerName, origin, priority);
}

std::int32_t checkedPriority(std::int32_t priority) {
  if (priority < 1) throw util::IllegalArgumentError(fmt::format("Thread priority ({}) must be >= {}", priority, 1));
  if (priority > 10) throw util::IllegalArgumentError(fmt::format("Thread priority ({}) must be <= {}", priority, 10));
  return priority;
}

}  // namespace

AbstractPeriodicTask::AbstractPeriodicTask(Task task, std::int32_t priority, std::string_view schedulerName,
                                           std::string_view origin)
    : task_(std::move(task)),
      priority_(priority),
      threadName_(threadNameFor(schedulerName, origin, priority)),
      executor_((static_cast<void>(checkedPriority(priority)),
                 std::make_unique<ScheduledExecutor>(ScheduledExecutor::ThreadFactory{threadName_, priority}))) {}

// A derived class must have stopped its loop by now, since cancel() can no longer reach it from
// here.
AbstractPeriodicTask::~AbstractPeriodicTask() {
  // The worker may still run the task; it ends before the task goes away.
  executor_.reset();
}

// 3 Hz gives 333333 us; 20000 Hz gives 50, raised to 100. The upper bound is tested before the
// cast because converting a double outside the range of int64 is undefined.
std::int64_t AbstractPeriodicTask::periodMicrosFor(double hertz) {
  const double quotient = 1'000'000.0 / hertz;
  std::int64_t period;
  if (std::isnan(quotient)) {
    period = 0;
  } else if (quotient >= 9.223372036854775807e18) {
    period = INT64_MAX;
  } else {
    period = static_cast<std::int64_t>(quotient);
  }
  return period < kMinimumPeriodMicros ? kMinimumPeriodMicros : period;
}

void AbstractPeriodicTask::setFrequency(double hertz) {
  std::lock_guard<std::recursive_mutex> lock(monitor_);
  if (std::isnan(hertz) || hertz < 0) throw util::IllegalArgumentError("Frequency must not be negative");
  if (hertz == 0) {
    cancel();
    return;
  }
  updatePeriod(periodMicrosFor(hertz));
}

void AbstractPeriodicTask::dispose() {
  std::lock_guard<std::recursive_mutex> lock(monitor_);
  // Cancelling comes first, so that the endless loop returns and the executor can finish within
  // the second. The monitor stays held meanwhile, so other control calls wait.
  cancel();
  executor_->shutdown();
  (void)executor_->awaitTermination(std::chrono::seconds(1));
}

}  // namespace vaxo::core::scheduling
