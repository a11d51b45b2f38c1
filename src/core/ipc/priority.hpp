#pragma once
// The two named thread priorities with which the system moves threads off
// normal priority (5): the datagram path runs at FAST_PATH (9), background
// work at BACKGROUND_TASK (2). A thread raises itself; the value is clamped
// to the thread's ceiling (CurrentThread) and then applied best effort.
//
//   Priority::FAST_PATH.setCurrentThreadPriority();

#include <array>
#include <cstdint>
#include <string_view>

namespace vaxo::core::ipc {

class Priority {
 public:
  static const Priority BACKGROUND_TASK;
  static const Priority FAST_PATH;

  constexpr std::int32_t ordinal() const { return ordinal_; }
  constexpr std::int32_t getPriority() const { return priority_; }
  constexpr std::string_view name() const { return name_; }

  // Sets the calling thread to this priority, clamped to its ceiling.
  void setCurrentThreadPriority() const;

  static constexpr std::array<Priority, 2> values();

  constexpr friend bool operator==(const Priority& a, const Priority& b) { return a.ordinal_ == b.ordinal_; }

 private:
  constexpr Priority(std::int32_t ordinal, std::int32_t priority, std::string_view name)
      : ordinal_(ordinal), priority_(priority), name_(name) {}

  std::int32_t ordinal_;
  std::int32_t priority_;
  std::string_view name_;
};

inline constexpr Priority Priority::BACKGROUND_TASK{0, 2, "BACKGROUND_TASK"};
inline constexpr Priority Priority::FAST_PATH{1, 9, "FAST_PATH"};

constexpr std::array<Priority, 2> Priority::values() { return {BACKGROUND_TASK, FAST_PATH}; }

}  // namespace vaxo::core::ipc
