#pragma once
// A busy-waiting lock on an atomic flag owned by the guarded object, for
// critical sections of a few map or list operations shared between a
// consumer thread and the command thread. Not reentrant, not fair, no owner
// recorded. Back-off: 2^n spin hints for n < 8, yields for n < 16, then
// zero-length sleeps, with n counting attempts of one acquisition.

#include <atomic>

namespace vaxo::util {

class SpinLocks {
 public:
  static void aquireYielding(std::atomic<bool>& lock);

  // Frees the lock. While the debug flag is set, releasing a free lock is an
  // IllegalStateError "Lock release failed. Was it acquired first?".
  static void release(std::atomic<bool>& lock);
};

// Holds a spin lock for one scope.
class SpinLockGuard {
 public:
  explicit SpinLockGuard(std::atomic<bool>& lock) : lock_(lock) { SpinLocks::aquireYielding(lock_); }
  ~SpinLockGuard() { SpinLocks::release(lock_); }
  SpinLockGuard(const SpinLockGuard&) = delete;
  SpinLockGuard& operator=(const SpinLockGuard&) = delete;

 private:
  std::atomic<bool>& lock_;
};

}  // namespace vaxo::util
