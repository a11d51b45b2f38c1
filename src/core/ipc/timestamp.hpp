#pragma once
// The event clock: microseconds since the epoch, anchored once per process
// to the wall clock and advanced from then on by the monotonic clock, so
// times taken on different threads lie on one scale, never jump when the
// wall clock is set, and still read as dates. The anchor is taken at the
// first use of any operation here (once, thread-safe) and never again.
//
//   event.setTimestamp(Timestamp::now());

#include <cstdint>
#include <string>

namespace vaxo::core::ipc {

class Timestamp {
 public:
  Timestamp() = delete;

  // Monotonic microseconds - monotonic anchor + wall anchor. No lock, no
  // allocation: it sits on every datagram's path.
  static std::int64_t now();

  // The wall clock read afresh, in milliseconds times 1000 (saturating).
  static std::int64_t wallClockNow();
  // milliseconds * 1000, saturated to the int64 range.
  static constexpr std::int64_t microsFromMillis(std::int64_t millis) {
    constexpr std::int64_t kMax = INT64_MAX / 1000;
    if (millis > kMax) return INT64_MAX;
    if (millis < -kMax) return INT64_MIN;
    return millis * 1000;
  }

  // "yyyy-MM-dd HH:mm" of micros / 1000 (truncated) taken as epoch
  // milliseconds, in the process's time zone (TZ).
  static std::string formatDate(std::int64_t micros);
};

// Base of every event record: the event time, set by the producer when it
// publishes or hands the record over; 0 in a new record. Never made as such.
class TimestampedEvent {
 public:
  virtual ~TimestampedEvent() = default;

  std::int64_t getTimestamp() const { return timestamp_; }
  void setTimestamp(std::int64_t timestamp) { timestamp_ = timestamp; }

  // "TimestampedEvent(timestamp=<n>)"; derived records embed it after
  // "super=".
  virtual std::string toString() const;

 protected:
  TimestampedEvent() = default;
  TimestampedEvent(const TimestampedEvent&) = default;
  TimestampedEvent& operator=(const TimestampedEvent&) = default;

 private:
  std::int64_t timestamp_ = 0;
};

}  // namespace vaxo::core::ipc
