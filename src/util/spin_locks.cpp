#include "util/spin_locks.hpp"

#include <sched.h>

#include <thread>

#include "util/configuration.hpp"
#include "util/errors.hpp"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace vaxo::util {
namespace {

inline void spinWaitHint() {
#if defined(__x86_64__) || defined(__i386__)
  _mm_pause();
#elif defined(__aarch64__)
  asm volatile("yield" ::: "memory");
#endif
}

}  // namespace

void SpinLocks::aquireYielding(std::atomic<bool>& lock) {
  for (unsigned attempt = 0;; ++attempt) {
    if (!lock.load(std::memory_order_acquire)) {
      bool expected = false;
      if (lock.compare_exchange_strong(expected, true, std::memory_order_acquire)) return;
    }
    if (attempt < 8) {
      for (unsigned i = 0; i < (1u << attempt); ++i) spinWaitHint();
    } else if (attempt < 16) {
      sched_yield();
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(0));
    }
  }
}

void SpinLocks::release(std::atomic<bool>& lock) {
  if (!Configuration::debug()) {
    lock.store(false, std::memory_order_release);
    return;
  }
  bool expected = true;
  if (!lock.compare_exchange_strong(expected, false, std::memory_order_release)) {
    throw IllegalStateError("Lock release failed. Was it acquired first?");
  }
}

}  // namespace vaxo::util
