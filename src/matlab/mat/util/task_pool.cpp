#include "matlab/mat/util/task_pool.hpp"

#include <malloc.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace vaxo::matlab::mat::util {

std::size_t availableProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<std::size_t>(count);
  }
  const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<std::size_t>(online) : 1;
}

std::size_t threadsWithinAddressLimit(std::size_t wanted) {
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return wanted;
  constexpr rlim_t kPerThread = rlim_t{1} << 30;
  const auto fitting = static_cast<std::size_t>(std::max<rlim_t>(limit.rlim_cur / kPerThread, 1));
  const std::size_t threads = std::max<std::size_t>(std::min(wanted, fitting), 1);
  ::mallopt(M_ARENA_MAX, static_cast<int>(std::min<std::size_t>(threads, 1024)));
  return threads;
}

TaskPool::TaskPool(std::size_t threads, std::string namePrefix, bool lowestPriority)
    : size_(std::max<std::size_t>(threads, 1)), namePrefix_(std::move(namePrefix)), lowestPriority_(lowestPriority) {
  threads_.reserve(size_);
}

TaskPool::~TaskPool() {
  {
    std::lock_guard lock(mutex_);
    for (std::jthread& thread : threads_) thread.request_stop();
  }
  ready_.notify_all();
  threads_.clear();  // joins; queued tasks were finished first
}

void TaskPool::enqueue(std::function<void()> job) {
  std::lock_guard lock(mutex_);
  queue_.push_back(std::move(job));
  if (idle_ < queue_.size() && threads_.size() < size_) {
    const std::size_t index = threads_.size();
    try {
      threads_.emplace_back([this, index](std::stop_token stop) { work(stop, index); });
    } catch (...) {
      // Without a worker the task would wait for ever.
      if (threads_.empty()) {
        queue_.pop_back();
        throw;
      }
    }
  }
  ready_.notify_one();
}

void TaskPool::work(std::stop_token stop, std::size_t index) {
  // Made without allocating: a thread that starts with memory gone must
  // not end the process over its name.
  char name[16];
  std::snprintf(name, sizeof name, "%s%zu", namePrefix_.c_str(), index);
  ::pthread_setname_np(::pthread_self(), name);
  if (lowestPriority_) {
    // Linux schedules threads one by one, so the nice value is the thread's.
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), 19);
  }
  std::unique_lock lock(mutex_);
  for (;;) {
    ++idle_;
    ready_.wait(lock, stop, [this] { return !queue_.empty(); });
    --idle_;
    if (queue_.empty()) return;  // stopping with nothing left to do
    std::function<void()> job = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    job();
    lock.lock();
  }
}

}  // namespace vaxo::matlab::mat::util
