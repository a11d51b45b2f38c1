#pragma once
// A fixed-size pool of worker threads with one unbounded first-in first-out
// queue and futures for the results. Threads start on demand as tasks
// arrive, up to the size, are named after a pattern ("mat-writer-pool-%d")
// and may run at the lowest scheduling priority. A thread the system
// refuses (no memory for its stack) leaves the tasks to the threads already
// running; submit fails with that refusal only while there is none. The
// destructor finishes the queued tasks and joins every thread; nothing is
// detached.
//
//   TaskPool pool(availableProcessors(), "mat-writer-pool-", true);
//   std::future<int> f = pool.submit([] { return 42; });
//   f.get();  // the value, or the task's own exception

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vaxo::matlab::mat::util {

// The processors this process may run on (sched_getaffinity), at least 1.
std::size_t availableProcessors();

// How many of `wanted` worker threads fit the address-space limit in force
// (RLIMIT_AS, `ulimit -v`): all of them without one, else one for each whole
// GiB of the limit, at least one. Under a limit it also bounds the malloc
// arenas to that many, process-wide, before the workers start: each arena
// a thread takes reserves its own span of address space, so that more
// memory with more processors would fail where less passes.
std::size_t threadsWithinAddressLimit(std::size_t wanted);

class TaskPool {
 public:
  TaskPool(std::size_t threads, std::string namePrefix, bool lowestPriority);
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;
  ~TaskPool();

  std::size_t size() const noexcept { return size_; }

  template <typename F>
  auto submit(F task) -> std::future<decltype(task())> {
    using Result = decltype(task());
    auto packaged = std::make_shared<std::packaged_task<Result()>>(std::move(task));
    std::future<Result> future = packaged->get_future();
    enqueue([packaged] { (*packaged)(); });
    return future;
  }

 private:
  void enqueue(std::function<void()> job);
  void work(std::stop_token stop, std::size_t index);

  const std::size_t size_;
  const std::string namePrefix_;
  const bool lowestPriority_;
  std::mutex mutex_;
  std::condition_variable_any ready_;
  std::deque<std::function<void()>> queue_;  // tasks not yet taken by a worker
  std::size_t idle_ = 0;                     // workers waiting for a task
  std::vector<std::jthread> threads_;
};

}  // namespace vaxo::matlab::mat::util
