#include "core/scheduling/waiting_schedulers.hpp"

#include <sched.h>

#include <chrono>

#include "core/scheduling/interruptible.hpp"

namespace vaxo::core::scheduling {

SleepScheduler::SleepScheduler(Task task, std::int32_t priority, std::string_view origin)
    : ParkScheduler(std::move(task), priority, "SleepScheduler", origin) {}

std::shared_ptr<ParkScheduler::WaitTask> SleepScheduler::newWaitTask(std::int64_t periodNanos) {
  return std::make_shared<SleepingPeriodicExecutor>(task(), periodNanos, debugFlag());
}

void SleepScheduler::SleepingPeriodicExecutor::waitNanos(std::int64_t nanos) {
  (void)Interruptible::current().sleepNanos(nanos);
}

WaitScheduler::WaitScheduler(Task task, std::int32_t priority, std::string_view origin)
    : ParkScheduler(std::move(task), priority, "WaitScheduler", origin) {}

std::shared_ptr<ParkScheduler::WaitTask> WaitScheduler::newWaitTask(std::int64_t periodNanos) {
  return std::make_shared<ConditionalWaitPeriodicExecutor>(task(), periodNanos, debugFlag());
}

std::int64_t WaitScheduler::ConditionalWaitPeriodicExecutor::timeoutMillis(std::int64_t nanos) {
  // (nanos + 500'000) / 1'000'000 without overflowing near the top.
  if (nanos < 500'000) return 1;
  const std::int64_t millis = nanos / 1'000'000 + (nanos % 1'000'000 >= 500'000 ? 1 : 0);
  return millis < 1 ? 1 : millis;
}

void WaitScheduler::ConditionalWaitPeriodicExecutor::waitNanos(std::int64_t nanos) {
  Interruptible& self = Interruptible::current();
  std::unique_lock<std::mutex> lock(lock_);
  const auto timeout = std::chrono::milliseconds(timeoutMillis(nanos));
  if (!self.waitFor(condition_, lock, timeout, [] { return false; })) (void)self.clearInterrupt();
}

YieldScheduler::YieldScheduler(Task task, std::int32_t priority, std::string_view origin)
    : ParkScheduler(std::move(task), priority, "YieldScheduler", origin) {}

std::shared_ptr<ParkScheduler::WaitTask> YieldScheduler::newWaitTask(std::int64_t periodNanos) {
  return std::make_shared<YieldTask>(task(), periodNanos, debugFlag());
}

void YieldScheduler::YieldTask::waitNanos(std::int64_t) {
  const std::int64_t end = monotonicNanos() + kSliceNanos;
  while (monotonicNanos() < end) ::sched_yield();
}

}  // namespace vaxo::core::scheduling
