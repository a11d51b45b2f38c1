#pragma once
// Reports the failures of a periodic task without ending its runs: the line
// "Scheduler encountered error: <trace>" goes to standard error when it
// differs from the last one printed, so a task that fails on every run
// prints once until its error changes. Any thread.

#include <exception>
#include <mutex>
#include <string>

namespace vaxo::core::scheduling {

class TaskFailureReporter {
 public:
  // Returns whether a line was printed.
  bool report(const std::exception_ptr& failure);
  // Runs the task, reporting what it throws.
  template <typename Task>
  void runReporting(const Task& task) {
    try {
      task();
    } catch (...) {
      report(std::current_exception());
    }
  }

  static std::string describe(const std::exception_ptr& failure);

 private:
  std::mutex lock_;
  std::string last_;  // the line printed last
};

}  // namespace vaxo::core::scheduling
