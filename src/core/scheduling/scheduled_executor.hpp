#pragma once
// A single-thread scheduled executor: one worker thread, made by the first
// submission and kept until shutdown, runs due jobs one at a time, the
// earliest due first and, among jobs due together, the one submitted first.
// Jobs are one-shot (due at once or after a delay) or repeat with a fixed
// delay from the end of one run to the start of the next.
//
// A job handle cancels with or without interrupting a run in progress (a
// cancelled job that has not started never runs) and keeps what a failed
// run threw. After shutdown every new job is refused with
// RejectedExecutionError, cancelled and repeating jobs are dropped, queued
// one-shot jobs still run, and the worker ends once nothing is left.
// Destroying the executor drops every queued job, interrupts the running one
// and joins the worker. All operations may be called from any thread.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace vaxo::core::scheduling {

class ScheduledExecutor {
 public:
  using Clock = std::chrono::steady_clock;

  // How the worker thread is made: its name and its priority (1 to 10).
  struct ThreadFactory {
    std::string name;
    std::int32_t priority;
  };

  class Job {
   public:
    // False when the job had already completed or been cancelled.
    bool cancel(bool mayInterruptIfRunning);
    bool isCancelled() const;
    bool isDone() const;
    // What the last run threw, if it threw.
    std::exception_ptr failure() const;

   private:
    friend class ScheduledExecutor;
    struct State;
    Job(std::shared_ptr<State> executor, std::function<void()> task, std::chrono::nanoseconds delay, bool repeats,
        std::uint64_t order);

    std::shared_ptr<State> executor_;
    std::function<void()> task_;
    const std::chrono::nanoseconds delay_;  // between runs of a repeating job
    const bool repeats_;
    const std::uint64_t order_;  // submission order, the tie-break among equal due times
    Clock::time_point due_;
    bool cancelled_ = false;
    bool done_ = false;
    std::exception_ptr failure_;
  };

  explicit ScheduledExecutor(ThreadFactory factory);
  ScheduledExecutor(const ScheduledExecutor&) = delete;
  ScheduledExecutor& operator=(const ScheduledExecutor&) = delete;
  ~ScheduledExecutor();

  std::shared_ptr<Job> submit(std::function<void()> task);
  std::shared_ptr<Job> schedule(std::function<void()> task, std::chrono::nanoseconds delay);
  std::shared_ptr<Job> scheduleWithFixedDelay(std::function<void()> task, std::chrono::nanoseconds initialDelay,
                                              std::chrono::nanoseconds delay);

  void shutdown();
  // True once the worker has ended (or never existed) after shutdown.
  bool awaitTermination(std::chrono::nanoseconds timeout);
  bool isShutdown() const;
  bool isTerminated() const;
  // Whether the worker thread has been made.
  bool hasWorker() const;

 private:
  std::shared_ptr<Job> enqueue(std::function<void()> task, std::chrono::nanoseconds initialDelay,
                               std::chrono::nanoseconds delay, bool repeats);

  const ThreadFactory factory_;
  std::shared_ptr<Job::State> state_;
};

}  // namespace vaxo::core::scheduling
