#include "core/scheduling/task_failure_reporter.hpp"

#include "util/report.hpp"
#include "util/throwables.hpp"

namespace vaxo::core::scheduling {

std::string TaskFailureReporter::describe(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& error) {
    return util::throwables::getStackTrace(error);
  } catch (...) {
    return "unknown error";
  }
}

bool TaskFailureReporter::report(const std::exception_ptr& failure) {
  std::string line = "Scheduler encountered error: " + describe(failure) + "\n";
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (line == last_) return false;
    last_ = line;
  }
  util::report::err(line);
  return true;
}

}  // namespace vaxo::core::scheduling
