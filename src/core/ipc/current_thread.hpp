#pragma once
// What the system records about the calling thread: its name and its
// priority on the scale 1 (lowest) to 10 (highest), 5 being normal, and the
// ceiling above which it may not raise itself. Every thread starts unnamed,
// at 5, with ceiling 10; a thread that starts another hands the new one its
// values explicitly (nothing is inherited behind the caller's back).
//
// The recorded values are what the system reads back. Applying them to the
// operating system is best effort: the name is cut to the 15 bytes Linux
// keeps, the priority becomes the thread's nice value (5 - priority), and a
// refusal (no permission to raise it) is ignored.

#include <cstdint>
#include <string>
#include <string_view>

namespace vaxo::core::ipc {

class CurrentThread {
 public:
  static constexpr std::int32_t kMinPriority = 1;
  static constexpr std::int32_t kNormPriority = 5;
  static constexpr std::int32_t kMaxPriority = 10;

  // The full name as set; empty for a thread that was never named.
  static const std::string& name();
  static void setName(std::string_view name);

  static std::int32_t priority();
  // Clamps to kMinPriority and to the ceiling, records, then asks the
  // operating system.
  static void setPriority(std::int32_t priority);

  static std::int32_t priorityCeiling();
  // Clamped to 1..10; lowers the current priority when it is above.
  static void setPriorityCeiling(std::int32_t ceiling);

  // The nice value that stands for a priority.
  static constexpr int niceFor(std::int32_t priority) { return kNormPriority - priority; }
};

}  // namespace vaxo::core::ipc
