#include "core/scheduling/scheduled_executor.hpp"

#include <set>
#include <thread>

#include "core/ipc/current_thread.hpp"
#include "core/scheduling/interruptible.hpp"
#include "core/scheduling/scheduling_errors.hpp"

namespace vaxo::core::scheduling {
namespace {

using Clock = ScheduledExecutor::Clock;

Clock::time_point dueAfter(std::chrono::nanoseconds delay) {
  // A delay beyond any real wait is due in a century, which no clock
  // arithmetic overflows.
  constexpr std::chrono::nanoseconds kNever = std::chrono::hours(24 * 365 * 100);
  return Clock::now() + (delay > kNever ? kNever : delay);
}

}  // namespace

// Everything the worker and the job handles share; handles keep it alive,
// so a handle may outlive its executor.
struct ScheduledExecutor::Job::State {
  struct Earlier {
    bool operator()(const std::shared_ptr<Job>& a, const std::shared_ptr<Job>& b) const {
      return a->due_ != b->due_ ? a->due_ < b->due_ : a->order_ < b->order_;
    }
  };

  std::mutex mutex;
  std::condition_variable changed;
  std::multiset<std::shared_ptr<Job>, Earlier> queue;
  std::shared_ptr<Job> running;
  std::uint64_t submitted = 0;
  bool shutdown = false;
  bool terminated = false;
  // The worker's interrupt state, reached by cancel(true).
  Interruptible workerInterrupt;
  std::jthread worker;
};

ScheduledExecutor::Job::Job(std::shared_ptr<State> executor, std::function<void()> task,
                            std::chrono::nanoseconds delay, bool repeats, std::uint64_t order)
    : executor_(std::move(executor)), task_(std::move(task)), delay_(delay), repeats_(repeats), order_(order) {}

bool ScheduledExecutor::Job::cancel(bool mayInterruptIfRunning) {
  std::lock_guard<std::mutex> lock(executor_->mutex);
  if (done_ || cancelled_) return false;
  cancelled_ = true;
  if (executor_->running.get() == this) {
    if (mayInterruptIfRunning) executor_->workerInterrupt.interrupt();
  } else {
    done_ = true;
  }
  executor_->changed.notify_all();
  return true;
}

bool ScheduledExecutor::Job::isCancelled() const {
  std::lock_guard<std::mutex> lock(executor_->mutex);
  return cancelled_;
}

bool ScheduledExecutor::Job::isDone() const {
  std::lock_guard<std::mutex> lock(executor_->mutex);
  return done_;
}

std::exception_ptr ScheduledExecutor::Job::failure() const {
  std::lock_guard<std::mutex> lock(executor_->mutex);
  return failure_;
}

ScheduledExecutor::ScheduledExecutor(ThreadFactory factory)
    : factory_(std::move(factory)), state_(std::make_shared<Job::State>()) {}

ScheduledExecutor::~ScheduledExecutor() {
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->shutdown = true;
    for (const auto& job : state_->queue) job->done_ = true;
    state_->queue.clear();
    if (state_->running) state_->workerInterrupt.interrupt();
    if (!state_->worker.joinable()) state_->terminated = true;
  }
  state_->changed.notify_all();
  if (state_->worker.joinable()) state_->worker.join();
}

std::shared_ptr<ScheduledExecutor::Job> ScheduledExecutor::submit(std::function<void()> task) {
  return enqueue(std::move(task), std::chrono::nanoseconds(0), std::chrono::nanoseconds(0), false);
}

std::shared_ptr<ScheduledExecutor::Job> ScheduledExecutor::schedule(std::function<void()> task,
                                                                   std::chrono::nanoseconds delay) {
  return enqueue(std::move(task), delay, std::chrono::nanoseconds(0), false);
}

std::shared_ptr<ScheduledExecutor::Job> ScheduledExecutor::scheduleWithFixedDelay(std::function<void()> task,
                                                                                 std::chrono::nanoseconds initialDelay,
                                                                                 std::chrono::nanoseconds delay) {
  return enqueue(std::move(task), initialDelay, delay, true);
}

std::shared_ptr<ScheduledExecutor::Job> ScheduledExecutor::enqueue(std::function<void()> task,
                                                                  std::chrono::nanoseconds initialDelay,
                                                                  std::chrono::nanoseconds delay, bool repeats) {
  Job::State& state = *state_;
  std::lock_guard<std::mutex> lock(state.mutex);
  if (state.shutdown) throw RejectedExecutionError("Job rejected: the executor has been shut down");
  auto job = std::shared_ptr<Job>(new Job(state_, std::move(task), delay, repeats, state.submitted++));
  job->due_ = dueAfter(initialDelay);
  state.queue.insert(job);
  if (!state.worker.joinable()) {
    // The worker waits for this lock before it looks at the queue.
    state.worker = std::jthread([&state, factory = factory_] {
      ipc::CurrentThread::setName(factory.name);
      ipc::CurrentThread::setPriority(factory.priority);
      Interruptible::install(&state.workerInterrupt);
      std::unique_lock<std::mutex> guard(state.mutex);
      for (;;) {
        if (state.queue.empty()) {
          if (state.shutdown) break;
          state.changed.wait(guard);
          continue;
        }
        std::shared_ptr<Job> next = *state.queue.begin();
        if (next->cancelled_) {
          state.queue.erase(state.queue.begin());
          next->done_ = true;
          continue;
        }
        if (next->due_ > Clock::now()) {
          state.changed.wait_until(guard, next->due_);
          continue;
        }
        state.queue.erase(state.queue.begin());
        state.running = next;
        guard.unlock();
        state.workerInterrupt.clearInterrupt();
        std::exception_ptr failure;
        try {
          next->task_();
        } catch (...) {
          failure = std::current_exception();
        }
        guard.lock();
        state.running.reset();
        next->failure_ = failure;
        if (next->repeats_ && !next->cancelled_ && !state.shutdown) {
          next->due_ = dueAfter(next->delay_);
          state.queue.insert(next);
        } else {
          next->done_ = true;
        }
        state.changed.notify_all();
      }
      state.terminated = true;
      Interruptible::install(nullptr);
      state.changed.notify_all();
    });
  }
  state.changed.notify_all();
  return job;
}

void ScheduledExecutor::shutdown() {
  std::lock_guard<std::mutex> lock(state_->mutex);
  if (state_->shutdown) return;
  state_->shutdown = true;
  for (auto it = state_->queue.begin(); it != state_->queue.end();) {
    if ((*it)->repeats_ || (*it)->cancelled_) {
      (*it)->done_ = true;
      it = state_->queue.erase(it);
    } else {
      ++it;
    }
  }
  if (!state_->worker.joinable()) state_->terminated = true;
  state_->changed.notify_all();
}

bool ScheduledExecutor::awaitTermination(std::chrono::nanoseconds timeout) {
  std::unique_lock<std::mutex> lock(state_->mutex);
  return state_->changed.wait_for(lock, Interruptible::clampWait(timeout), [&] { return state_->terminated; });
}

bool ScheduledExecutor::isShutdown() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->shutdown;
}

bool ScheduledExecutor::isTerminated() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->terminated;
}

bool ScheduledExecutor::hasWorker() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->worker.joinable();
}

}  // namespace vaxo::core::scheduling
