/*
 * Lets other threads cut a thread's waits short. An interrupt is a stop request on source_; park
 * and sleep pass a token of that source to parkCondition_, so request_stop() wakes them without a
 * notify. mutex_ guards the source, and parkMutex_ guards the permit.
 */
#include "core/scheduling/interruptible.hpp"

namespace vaxo::core::scheduling {
namespace {

thread_local Interruptible* installed = nullptr;

}  // namespace

Interruptible& Interruptible::current() {
  if (installed != nullptr) return *installed;
  thread_local Interruptible own;
  return own;
}

void Interruptible::install(Interruptible* state) { installed = state; }

void Interruptible::interrupt() {
  std::lock_guard<std::mutex> lock(mutex_);
  source_.request_stop();
}

bool Interruptible::isInterrupted() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return source_.stop_requested();
}

bool Interruptible::clearInterrupt() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!source_.stop_requested()) return false;
  source_ = std::stop_source();
  return true;
}

std::stop_token Interruptible::token() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return source_.get_token();
}

void Interruptible::parkNanos(std::int64_t nanos) {
  if (nanos < 1) return;
  std::unique_lock<std::mutex> lock(parkMutex_);
  parkCondition_.wait_for(lock, token(), clampWait(std::chrono::nanoseconds(nanos)), [this] { return permit_; });
  // The permit is used up however the wait ended. Two unparks before one park count as one.
  permit_ = false;
}

void Interruptible::unpark() {
  {
    std::lock_guard<std::mutex> lock(parkMutex_);
    permit_ = true;
  }
  parkCondition_.notify_all();
}

bool Interruptible::sleepNanos(std::int64_t nanos) {
  if (nanos < 1) return true;
  {
    std::unique_lock<std::mutex> lock(parkMutex_);
    // The predicate stays false, so an unpark() does not end a sleep early.
    parkCondition_.wait_for(lock, token(), clampWait(std::chrono::nanoseconds(nanos)), [] { return false; });
  }
  return !clearInterrupt();
}

}  // namespace vaxo::core::scheduling
