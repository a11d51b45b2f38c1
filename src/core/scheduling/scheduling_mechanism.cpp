#include "core/scheduling/scheduling_mechanism.hpp"

#include "core/scheduling/executor_scheduler.hpp"
#include "core/scheduling/network_scheduler.hpp"
#include "core/scheduling/park_scheduler.hpp"
#include "core/scheduling/waiting_schedulers.hpp"
#include "util/errors.hpp"

namespace vaxo::core::scheduling {

std::unique_ptr<PeriodicTask> SchedulingMechanism::newWithPriority(AbstractPeriodicTask::Task task,
                                                                   std::int32_t priority,
                                                                   std::string_view origin) const {
  switch (ordinal_) {
    case 0:
      return std::make_unique<ExecutorScheduler>(std::move(task), priority, origin);
    case 1:
      return std::make_unique<SleepScheduler>(std::move(task), priority, origin);
    case 2:
      return std::make_unique<ParkScheduler>(std::move(task), priority, origin);
    case 3:
      return std::make_unique<WaitScheduler>(std::move(task), priority, origin);
    case 4:
      return std::make_unique<NetworkScheduler>(std::move(task), priority, origin);
    case 5:
      return std::make_unique<YieldScheduler>(std::move(task), priority, origin);
    default:
      throw util::IllegalArgumentError("not implemented");
  }
}

}  // namespace vaxo::core::scheduling
