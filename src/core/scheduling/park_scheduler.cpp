/*
 * Runs a task on a fixed time grid from one long job on the executor's worker. updatePeriod()
 * stops the current wait task and submits a new one; its run() alternates between waitNanos() and
 * runOnce() until the running flag is cleared. The control methods hold the scheduler's monitor,
 * while the loop shares only the atomic flag with them and keeps its due time and wake margin to
 * itself.
 */
#include "core/scheduling/park_scheduler.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>

#include "core/scheduling/interruptible.hpp"
#include "glue/platform.hpp"
#include "util/configuration.hpp"
#include "util/errors.hpp"
#include "util/report.hpp"
#include "util/throwables.hpp"

namespace vaxo::core::scheduling {
namespace {

bool configuredDebug() { return util::Configuration::debug(); }

}  // namespace

std::int64_t ParkScheduler::nanosFromMicros(std::int64_t micros) {
  return micros > INT64_MAX / 1000 ? INT64_MAX : micros * 1000;
}

std::int64_t ParkScheduler::monotonicNanos() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The first margin is 100 us or a quarter of the period if that is less: 100 us for a 10 ms
// period, 25 us for a 100 us one.
ParkScheduler::WaitTask::WaitTask(const Task& task, std::int64_t periodNanos, DebugFlag debugFlag, Clock clock)
    : task_(task),
      periodNanos_(periodNanos),
      debugFlag_(debugFlag),
      clock_(clock),
      wakeMarginNanos_(std::min(kFirstWakeMarginNanos, std::max<std::int64_t>(periodNanos / 4, 0))) {}

void ParkScheduler::WaitTask::waitNanos(std::int64_t nanos) {
  if (nanos < 1) return;
  Interruptible& self = Interruptible::current();
  if (nanos > wakeMarginNanos_) {
    const std::int64_t sleep = nanos - wakeMarginNanos_;
    const std::int64_t before = clock_();
    self.parkNanos(sleep);
    // The loop comes back for the rest, which is looked for below.
    const std::int64_t late = clock_() - before - sleep;
    // A park that ended early says nothing about wake-up lateness, so the margin stays as it is. A
    // sleep above the 24 hour limit of one wait also ends here, and run() calls again.
    if (late < 0) return;  // unparked or interrupted
    // Covers the latest recent wake-up with some room, and forgets a late
    // one slowly, so one hiccup does not make every start late.
    const std::int64_t longest = std::min(kMaxWakeMarginNanos, std::max<std::int64_t>(periodNanos_ / 4, 0));
    // From a margin of 100 us, a wake-up 200 us late asks for 200 + 50 + 5 = 255 us at once, while
    // one 40 us late asks for only 55 us and the margin falls by a sixteenth, to 93.75 us.
    const std::int64_t wanted = std::max(late + late / 4 + kMinWakeMarginNanos / 2, wakeMarginNanos_ - wakeMarginNanos_ / 16);
    // For periods under 40 us the quarter is below the 10 us minimum; the inner min keeps the
    // lower bound from passing the upper one, which std::clamp requires.
    wakeMarginNanos_ = std::clamp(wanted, std::min(kMinWakeMarginNanos, longest), longest);
    return;
  }
  const std::int64_t until = clock_() + nanos;
  for (unsigned looks = 1; clock_() < until; ++looks) {
    if (!isRunning()) return;
    // The interrupt state takes a lock: looked at now and then.
    if ((looks & 63U) == 0 && self.isInterrupted()) return;
    glue::Thread9::onSpinWait();
  }
}

void ParkScheduler::WaitTask::runOnce() {
  if (!debugFlag_()) {
    failures_.runReporting(task_);
    return;
  }
  try {
    task_();
  } catch (const std::exception& error) {
    util::report::out(fmt::format("[debug] Scheduler encountered error: {}\n", util::throwables::getStackTrace(error)));
  } catch (...) {
    util::report::out("[debug] Scheduler encountered error: unknown error\n");
  }
}

void ParkScheduler::WaitTask::run() {
  std::int64_t due = clock_();
  for (;;) {
    const std::int64_t now = clock_();
    if (now < due) {
      waitNanos(due - now);
      if (!isRunning()) return;
      continue;
    }
    runOnce();
    // A task that overruns every period would otherwise never reach a wait,
    // and a stopped scheduler would go on running it back to back.
    if (!isRunning()) return;
    // Uses the start of the run, not its end. With a 10 ms period and 10 ms due, a run that began
    // at 25 ms moves the due time to 20 and then 30 ms. One that began at 29.96 ms goes on to 40
    // ms, as 30 is only 40 us away.
    do {
      if (due > INT64_MAX - periodNanos_) {
        due = INT64_MAX;
        break;
      }
      due += periodNanos_;
    } while (due - now <= kCatchUpMarginNanos);
  }
}

ParkScheduler::ParkScheduler(Task task, std::int32_t priority, std::string_view origin)
    : ParkScheduler(std::move(task), priority, "ParkScheduler", origin) {}

ParkScheduler::ParkScheduler(Task task, std::int32_t priority, std::string_view schedulerName,
                             std::string_view origin)
    : AbstractPeriodicTask(std::move(task), priority, schedulerName, origin), debugFlag_(&configuredDebug) {}

ParkScheduler::~ParkScheduler() {
  std::lock_guard<std::recursive_mutex> lock(monitor());
  stopCurrent();
}

std::shared_ptr<ParkScheduler::WaitTask> ParkScheduler::newWaitTask(std::int64_t periodNanos) {
  return std::make_shared<WaitTask>(task(), periodNanos, debugFlag_);
}

void ParkScheduler::stopCurrent() {
  if (!waitTask_) return;
  // The flag goes down before the interrupt, so a worker woken by the cancel finds it cleared and
  // leaves its loop instead of waiting again.
  waitTask_->stop();
  job_->cancel(true);
  waitTask_.reset();
  job_.reset();
}

void ParkScheduler::cancel() {
  std::lock_guard<std::recursive_mutex> lock(monitor());
  stopCurrent();
}

void ParkScheduler::updatePeriod(std::int64_t periodMicros) {
  std::lock_guard<std::recursive_mutex> lock(monitor());
  if (periodMicros < 1) throw util::IllegalArgumentError("period must be positive");
  stopCurrent();
  if (!task()) throw util::NullArgumentError("");
  std::shared_ptr<WaitTask> waitTask = newWaitTask(nanosFromMicros(periodMicros));
  // The job shares ownership of the wait task, which therefore lives until its loop returns, even
  // after stopCurrent() has dropped it. waitTask_ is set only once submit() has succeeded, so it
  // is never set without a job_.
  job_ = executor().submit([waitTask] { waitTask->run(); });
  waitTask_ = std::move(waitTask);
}

std::shared_ptr<ParkScheduler::WaitTask> ParkScheduler::currentWaitTask() const {
  std::lock_guard<std::recursive_mutex> lock(monitor());
  return waitTask_;
}

}  // namespace vaxo::core::scheduling
