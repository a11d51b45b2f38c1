/*
 * Picks the process's default scheduling mechanism and creates top-priority schedulers with it.
 * The first request without an explicit mechanism reads the platform facts, starts the timer
 * thread if they name Windows, and keeps the result in a static reference for later requests.
 * Callers that pass their own mechanism skip this choice, and with it the timer thread.
 */
#include "core/scheduling/periodic_tasks.hpp"

#include <chrono>
#include <stop_token>
#include <string>
#include <thread>

#include "core/ipc/current_thread.hpp"
#include "glue/platform.hpp"
#include "util/os.hpp"

namespace vaxo::core::scheduling {
namespace {

// Sleeps in 1 ms steps for the life of the process; on Windows a thread
// that does so keeps the system's interrupt timer at 1 ms.
class TimerThread {
 public:
  TimerThread()
      : thread_([](std::stop_token stop) {
          ipc::CurrentThread::setName(PeriodicTasks::kTimerThreadName);
          ipc::CurrentThread::setPriority(ipc::CurrentThread::kMinPriority);
          while (!stop.stop_requested()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }) {}

 private:
  // Its destructor requests a stop and joins, which takes about one more sleep step.
  std::jthread thread_;
};

const SchedulingMechanism& settleDefault() {
  const bool windows = PeriodicTasks::isWindows(util::OS::NAME());
  if (windows) {
    // A static inside the branch, so the thread is created only when the branch is taken, and then
    // lives until the process exits.
    static TimerThread timer;
  }
  return PeriodicTasks::chooseDefault(windows, util::OS::IS_COMPILED_IMAGE, glue::PlatformVersion::kMajorVersion);
}

}  // namespace

bool PeriodicTasks::isWindows(std::string_view osName) {
  std::string lower(osName);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower.find("win") != std::string::npos;
}

const SchedulingMechanism& PeriodicTasks::chooseDefault(bool windows, bool aheadOfTimeCompiled,
                                                        std::int32_t majorRuntimeVersion) {
  // On Windows without ahead-of-time compilation, version 17 gives WAIT and version 11 gives
  // SLEEP; elsewhere the version is not looked at.
  if (!windows || aheadOfTimeCompiled) return SchedulingMechanism::PARK;
  return majorRuntimeVersion >= 14 ? SchedulingMechanism::WAIT : SchedulingMechanism::SLEEP;
}

const SchedulingMechanism& PeriodicTasks::getDefaultMechanism() {
  // If the choice throws, for instance because the thread cannot be started, the static stays
  // unset and the next call tries again.
  static const SchedulingMechanism& kDefault = settleDefault();
  return kDefault;
}

std::unique_ptr<PeriodicTask> PeriodicTasks::withHighestPriority(AbstractPeriodicTask::Task task) {
  return withHighestPriority(getDefaultMechanism(), std::move(task));
}

std::unique_ptr<PeriodicTask> PeriodicTasks::withHighestPriority(const SchedulingMechanism& mechanism,
                                                                 AbstractPeriodicTask::Task task) {
  return mechanism.newWithPriority(std::move(task), kHighestPriority, AbstractPeriodicTask::kDefaultOrigin);
}

}  // namespace vaxo::core::scheduling
