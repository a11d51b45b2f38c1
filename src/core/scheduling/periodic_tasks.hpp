#pragma once
// The process-wide default way of timing periodic tasks, chosen once at the
// first request: PARK, unless the process runs on Windows without being
// compiled ahead of time (then WAIT, or SLEEP on runtimes before 14). This
// build is always compiled ahead of time, so the default is PARK; on
// Windows the choice also starts the low-priority timer thread that keeps
// the interrupt timer fine. Concurrent first callers wait for the choice.
//
//   auto poll = PeriodicTasks::withHighestPriority([&] { sendPollRequest(); });

#include <cstdint>
#include <memory>
#include <string_view>

#include "core/scheduling/periodic_task.hpp"
#include "core/scheduling/scheduling_mechanism.hpp"

namespace vaxo::core::scheduling {

class PeriodicTasks {
 public:
  static constexpr std::int32_t kHighestPriority = 10;
  static constexpr std::string_view kTimerThreadName = "SleepScheduler (sets windows interrupt timer)";

  // A scheduler of the default mechanism, at priority 10.
  static std::unique_ptr<PeriodicTask> withHighestPriority(AbstractPeriodicTask::Task task);
  static std::unique_ptr<PeriodicTask> withHighestPriority(const SchedulingMechanism& mechanism,
                                                           AbstractPeriodicTask::Task task);

  static const SchedulingMechanism& getDefaultMechanism();

  // The choice itself, for given platform facts.
  static const SchedulingMechanism& chooseDefault(bool windows, bool aheadOfTimeCompiled,
                                                  std::int32_t majorRuntimeVersion);
  // Whether an operating-system name names Windows: "win" anywhere, any case.
  static bool isWindows(std::string_view osName);
};

}  // namespace vaxo::core::scheduling
