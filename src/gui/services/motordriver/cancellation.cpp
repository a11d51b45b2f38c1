/*
 * Waits against one fixed steady-clock deadline, so oversleeping a slice does not add up, and
 * tests the stop first, so even a zero duration throws once stopped.
 */
#include "gui/services/motordriver/cancellation.hpp"

#include <thread>

namespace vaxo::gui::services::motordriver {

void pause(const std::stop_token& stop, std::chrono::nanoseconds duration) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point end = Clock::now() + duration;
  for (;;) {
    if (stop.stop_requested()) throw InterruptedError();
    const Clock::time_point now = Clock::now();
    if (now >= end) return;
    std::this_thread::sleep_for(std::min<Clock::duration>(end - now, std::chrono::milliseconds(1)));
  }
}

}  // namespace vaxo::gui::services::motordriver
