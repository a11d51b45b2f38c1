/*
 * Keeps a name, priority and ceiling for each thread and passes changes on to Linux. Setters write
 * the record first and ignore the system call's result; getters read only the record. A lowered
 * ceiling goes through setPriority, so the nice value follows it.
 */
#include "core/ipc/current_thread.hpp"

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>

namespace vaxo::core::ipc {
namespace {

struct ThreadRecord {
  std::string name;
  std::int32_t priority = CurrentThread::kNormPriority;
  std::int32_t ceiling = CurrentThread::kMaxPriority;
};

// Built on a thread's first call and reached by that thread alone, so it needs no lock.
ThreadRecord& record() {
  thread_local ThreadRecord self;
  return self;
}

void applyNice(std::int32_t priority) {
  // On Linux, PRIO_PROCESS with a thread id changes that one thread, not the whole process.
  const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
  // A refusal (EPERM, EACCES) leaves the thread as it was; the recorded
  // priority still answers.
  (void)::setpriority(PRIO_PROCESS, tid, CurrentThread::niceFor(priority));
}

}  // namespace

const std::string& CurrentThread::name() { return record().name; }

void CurrentThread::setName(std::string_view name) {
  record().name.assign(name);
  // Linux keeps 15 bytes and a terminator.
  char shortName[16] = {};
  name.copy(shortName, std::min<std::size_t>(name.size(), 15));
  (void)::pthread_setname_np(::pthread_self(), shortName);
}

std::int32_t CurrentThread::priority() { return record().priority; }

void CurrentThread::setPriority(std::int32_t priority) {
  ThreadRecord& self = record();
  // With ceiling 7, a request for 9 records 7 (nice -2); a request for 0 records 1 (nice 4).
  const std::int32_t clamped = std::max(kMinPriority, std::min(priority, self.ceiling));
  self.priority = clamped;
  applyNice(clamped);
}

std::int32_t CurrentThread::priorityCeiling() { return record().ceiling; }

void CurrentThread::setPriorityCeiling(std::int32_t ceiling) {
  ThreadRecord& self = record();
  self.ceiling = std::clamp(ceiling, kMinPriority, kMaxPriority);
  if (self.priority > self.ceiling) setPriority(self.ceiling);
}

}  // namespace vaxo::core::ipc
