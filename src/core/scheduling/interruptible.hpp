#pragma once
// A thread's interrupt state and the waits that it ends: the way a
// scheduler stops a worker that is parked, sleeping or waiting on a
// condition, without killing anything. An interrupt is a request that stays
// set until the thread consumes it; a park returns at once while it is set,
// and the waits that report it (sleep, condition waits) consume it.
//
// Each executor worker owns one and installs it as the current one of its
// thread; every other thread gets a private one on first use. interrupt()
// may be called from any thread, the waits only on the owning thread.
//
//   Interruptible::current().sleepNanos(1'500'000);  // false when interrupted

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <stop_token>

namespace vaxo::core::scheduling {

class Interruptible {
 public:
  // No single wait lasts longer than this; callers that wait longer loop.
  static constexpr std::chrono::hours kLongestWait{24};

  // The calling thread's interrupt state.
  static Interruptible& current();
  // Makes `state` the calling thread's interrupt state (null: its own).
  static void install(Interruptible* state);

  void interrupt();
  bool isInterrupted() const;
  // Returns whether an interrupt was pending, and clears it.
  bool clearInterrupt();

  // Returns after nanos, at unpark(), at an interrupt (which stays set), at
  // once when one is pending, or spuriously.
  void parkNanos(std::int64_t nanos);
  void unpark();

  // Sleeps nanos; false (and the interrupt consumed) when interrupted.
  bool sleepNanos(std::int64_t nanos);

  // Waits on `condition` (lock held by the caller) for at most `timeout`,
  // until `ready` holds or the thread is interrupted. Returns false when
  // interrupted (the interrupt stays set: the caller decides).
  template <typename Ready>
  bool waitFor(std::condition_variable_any& condition, std::unique_lock<std::mutex>& lock,
               std::chrono::nanoseconds timeout, Ready ready) {
    const std::stop_token token = this->token();
    condition.wait_for(lock, token, clampWait(timeout), ready);
    return !token.stop_requested();
  }

  static std::chrono::nanoseconds clampWait(std::chrono::nanoseconds wait) {
    return wait > kLongestWait ? std::chrono::nanoseconds(kLongestWait) : wait;
  }

 private:
  std::stop_token token() const;

  // The interrupt is a stop request on the current source; clearing it
  // replaces the source, so a consumed interrupt wakes no later wait.
  mutable std::mutex mutex_;
  std::stop_source source_;
  // For park and sleep.
  std::mutex parkMutex_;
  std::condition_variable_any parkCondition_;
  bool permit_ = false;
};

}  // namespace vaxo::core::scheduling
