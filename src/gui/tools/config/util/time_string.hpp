#pragma once
// The short text of a duration in microseconds that the "Uptime" columns
// show: whole days_, hours_ and minutes_ when at least 1, always the seconds_,
// e.g. "1d 2h 3m 4s" or "1m 0s"; sub-second parts are dropped. Zero and
// negative durations, and -1 for a missing one, give the empty text.
// A value object, split once when made; one thread at a time (getString
// reuses a buffer).

#include <cstdint>
#include <string>

namespace vaxo::gui::tools::config::util {

class TimeString {
 public:
  explicit TimeString(std::int64_t micros);

  std::string getString();

 private:
  std::string text_;            // reused by getString
  std::int64_t totalMicros_;    // as given
  std::int64_t days_;           // -1 for a missing duration, like the rest
  std::int64_t hours_;          // 0 to 23
  std::int64_t minutes_;        // 0 to 59
  std::int64_t seconds_;        // 0 to 59
};

}  // namespace vaxo::gui::tools::config::util
