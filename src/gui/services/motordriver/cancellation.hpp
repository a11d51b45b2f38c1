#pragma once
// How a calibration run is stopped: one std::stop_token per run, sticky once
// requested (SIGINT or SIGTERM request it through the command's signal
// thread). Loops test it at their head and end; a pause that it interrupts
// fails with InterruptedError, so an interrupted step never passes for a
// completed one. Thread-safe: the token is the only shared state.

#include <chrono>
#include <stdexcept>
#include <stop_token>

namespace vaxo::gui::services::motordriver {

class InterruptedError : public std::runtime_error {
 public:
  InterruptedError() : std::runtime_error("Interrupted") {}
};

// Sleeps for the duration in slices of at most a millisecond; throws
// InterruptedError when a stop is requested before or during it.
void pause(const std::stop_token& stop, std::chrono::nanoseconds duration);

}  // namespace vaxo::gui::services::motordriver
