#pragma once
// Waits for a condition that another thread or process makes true.

#include <chrono>
#include <thread>

namespace vaxo::testing {

// True once condition() holds; false when it still fails after limit.
template <class Condition>
bool eventually(Condition condition, std::chrono::milliseconds limit = std::chrono::milliseconds(3000)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace vaxo::testing
