#pragma once
// Three variants of the park scheduler that differ only in how the worker
// waits until the next run is due (the loop, cancellation and period rules
// are ParkScheduler's):
//
// - SleepScheduler sleeps exactly the remaining time, at nanosecond
//   resolution; an interrupt ends the sleep and is consumed.
// - WaitScheduler waits on a private condition that nothing signals, in
//   whole milliseconds (the remainder rounded half up, at least 1 ms), so it
//   runs at most about once per millisecond.
// - YieldScheduler keeps the processor: each wait is one 1 ms slice of
//   yielding, whatever was asked, and ignores interrupts inside the slice,
//   so a stop takes effect within 1 ms. It occupies a core while scheduled.

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "core/scheduling/park_scheduler.hpp"

namespace vaxo::core::scheduling {

class SleepScheduler final : public ParkScheduler {
 public:
  class SleepingPeriodicExecutor final : public WaitTask {
   public:
    using WaitTask::WaitTask;
    void waitNanos(std::int64_t nanos) override;
  };

  SleepScheduler(Task task, std::int32_t priority, std::string_view origin = kDefaultOrigin);

 protected:
  std::shared_ptr<WaitTask> newWaitTask(std::int64_t periodNanos) override;
};

class WaitScheduler final : public ParkScheduler {
 public:
  class ConditionalWaitPeriodicExecutor final : public WaitTask {
   public:
    using WaitTask::WaitTask;
    void waitNanos(std::int64_t nanos) override;
    // The timeout a wait of nanos takes: rounded half up, at least 1.
    static std::int64_t timeoutMillis(std::int64_t nanos);

   private:
    // Owned by this wait task alone and never signalled.
    std::mutex lock_;
    std::condition_variable_any condition_;
  };

  WaitScheduler(Task task, std::int32_t priority, std::string_view origin = kDefaultOrigin);

 protected:
  std::shared_ptr<WaitTask> newWaitTask(std::int64_t periodNanos) override;
};

class YieldScheduler final : public ParkScheduler {
 public:
  class YieldTask final : public WaitTask {
   public:
    static constexpr std::int64_t kSliceNanos = 1'000'000;
    using WaitTask::WaitTask;
    void waitNanos(std::int64_t nanos) override;
  };

  YieldScheduler(Task task, std::int32_t priority, std::string_view origin = kDefaultOrigin);

 protected:
  std::shared_ptr<WaitTask> newWaitTask(std::int64_t periodNanos) override;
};

}  // namespace vaxo::core::scheduling
