#pragma once
// The clock of the registry's timed look-ups: a monotonic time and a timed
// wait on the registry's monitor. The system clock serves the program;
// tests give a clock of their own that advances time itself, so a look-up's
// two seconds pass without waiting for them.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

namespace vaxo::core::ipc::behavior {

class RegistryClock {
 public:
  virtual ~RegistryClock() = default;

  virtual std::int64_t nanoTime() = 0;
  // Waits on the monitor up to the time, or until woken with done() true;
  // the lock is held on entry and on return.
  virtual void waitFor(std::condition_variable& monitor, std::unique_lock<std::mutex>& lock,
                       std::chrono::nanoseconds time, const std::function<bool()>& done) = 0;

  static RegistryClock& system();
};

}  // namespace vaxo::core::ipc::behavior
