#pragma once
// The six ways of timing the runs of a periodic task, each creating its
// scheduler:
//
//   EXECUTOR_SERVICE  ExecutorScheduler   the executor repeats a tick
//   SLEEP             SleepScheduler      sleeps the remaining time
//   PARK              ParkScheduler       parks the worker (the default)
//   WAIT              WaitScheduler       timed waits of whole milliseconds
//   NETWORK           NetworkScheduler    20 ms slices woken by UDP 16555
//   YIELD             YieldScheduler      1 ms slices of yielding
//
//   auto task = SchedulingMechanism::PARK.newWithPriority(poll, 10);

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

#include "core/scheduling/periodic_task.hpp"

namespace vaxo::core::scheduling {

class SchedulingMechanism {
 public:
  static const SchedulingMechanism EXECUTOR_SERVICE;
  static const SchedulingMechanism SLEEP;
  static const SchedulingMechanism PARK;
  static const SchedulingMechanism WAIT;
  static const SchedulingMechanism NETWORK;
  static const SchedulingMechanism YIELD;

  constexpr std::int32_t ordinal() const { return ordinal_; }
  constexpr std::string_view name() const { return name_; }

  // A new idle scheduler of this mechanism for the task; its worker thread
  // will carry the priority (1 to 10) and be named after the scheduler, the
  // origin and the priority. NETWORK sets up the process-wide wake-up
  // first. IllegalArgumentError "not implemented" for an unknown mechanism.
  std::unique_ptr<PeriodicTask> newWithPriority(AbstractPeriodicTask::Task task, std::int32_t priority,
                                                std::string_view origin = AbstractPeriodicTask::kDefaultOrigin) const;

  static constexpr std::array<SchedulingMechanism, 6> values();

  constexpr friend bool operator==(const SchedulingMechanism& a, const SchedulingMechanism& b) {
    return a.ordinal_ == b.ordinal_;
  }

 private:
  constexpr SchedulingMechanism(std::int32_t ordinal, std::string_view name) : ordinal_(ordinal), name_(name) {}

  std::int32_t ordinal_;
  std::string_view name_;
};

inline constexpr SchedulingMechanism SchedulingMechanism::EXECUTOR_SERVICE{0, "EXECUTOR_SERVICE"};
inline constexpr SchedulingMechanism SchedulingMechanism::SLEEP{1, "SLEEP"};
inline constexpr SchedulingMechanism SchedulingMechanism::PARK{2, "PARK"};
inline constexpr SchedulingMechanism SchedulingMechanism::WAIT{3, "WAIT"};
inline constexpr SchedulingMechanism SchedulingMechanism::NETWORK{4, "NETWORK"};
inline constexpr SchedulingMechanism SchedulingMechanism::YIELD{5, "YIELD"};

constexpr std::array<SchedulingMechanism, 6> SchedulingMechanism::values() {
  return {EXECUTOR_SERVICE, SLEEP, PARK, WAIT, NETWORK, YIELD};
}

}  // namespace vaxo::core::scheduling
