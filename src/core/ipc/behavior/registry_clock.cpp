/*
 * Implements the registry clock on the steady clock, so changes to the wall time don't stretch or
 * cut a wait.
 */
#include "core/ipc/behavior/registry_clock.hpp"

namespace vaxo::core::ipc::behavior {
namespace {

class SystemClock final : public RegistryClock {
 public:
  std::int64_t nanoTime() override {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  // Spurious wake-ups go back to waiting; the result is dropped, so a caller must check done()
  // itself to recognise a timeout.
  void waitFor(std::condition_variable& monitor, std::unique_lock<std::mutex>& lock, std::chrono::nanoseconds time,
               const std::function<bool()>& done) override {
    (void)monitor.wait_for(lock, time, done);
  }
};

}  // namespace

RegistryClock& RegistryClock::system() {
  // Built once, on the first call, even when threads race here.
  static SystemClock clock;
  return clock;
}

}  // namespace vaxo::core::ipc::behavior
