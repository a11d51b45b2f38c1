#include "core/ipc/timestamp.hpp"

#include <fmt/format.h>

#include <chrono>
#include <ctime>

namespace vaxo::core::ipc {
namespace {

std::int64_t monotonicMicros() {
  const auto nanos = std::chrono::steady_clock::now().time_since_epoch();
  return std::chrono::duration_cast<std::chrono::nanoseconds>(nanos).count() / 1000;
}

struct Anchor {
  std::int64_t monotonicBase;
  std::int64_t wallBase;
};

const Anchor& anchor() {
  // The monotonic reading comes first, the wall reading right after it.
  static const Anchor kAnchor = [] {
    const std::int64_t monotonic = monotonicMicros();
    return Anchor{monotonic, Timestamp::wallClockNow()};
  }();
  return kAnchor;
}

// Division rounding toward minus infinity, so times before the epoch fall
// into the minute they belong to.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
  const std::int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

}  // namespace

std::int64_t Timestamp::now() {
  const Anchor& base = anchor();
  return monotonicMicros() - base.monotonicBase + base.wallBase;
}

std::int64_t Timestamp::wallClockNow() {
  const auto millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch());
  return microsFromMillis(millis.count());
}

std::string Timestamp::formatDate(std::int64_t micros) {
  (void)anchor();
  const std::int64_t millis = micros / 1000;
  const auto seconds = static_cast<std::time_t>(floorDiv(millis, 1000));
  std::tm local{};
  if (::localtime_r(&seconds, &local) == nullptr && ::gmtime_r(&seconds, &local) == nullptr) {
    return fmt::format("{}", millis);
  }
  // Years count by era, as calendars print them: year 0 is 1 BC.
  long year = static_cast<long>(local.tm_year) + 1900;
  if (year <= 0) year = 1 - year;
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}", year, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                     local.tm_min);
}

std::string TimestampedEvent::toString() const { return fmt::format("TimestampedEvent(timestamp={})", timestamp_); }

}  // namespace vaxo::core::ipc
