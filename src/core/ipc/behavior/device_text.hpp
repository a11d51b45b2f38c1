#pragma once
// Text rules of the device registry: the short age of an entry, the order
// of family and name texts by UTF-16 code units (the order the device list
// is printed in), and their comparison ignoring letter case. Texts are
// UTF-8; a byte that is not part of valid UTF-8 counts as one unit of its
// own value. Stateless; any thread.

#include <cstdint>
#include <string>
#include <string_view>

namespace vaxo::core::ipc::behavior {

class DeviceText {
 public:
  // Appends days "d ", hours "h ", minutes "m " (each only when at least 1)
  // and always seconds "s" of a duration in microseconds, truncating toward
  // zero: 0 gives "0s", 3,600,000,000 "1h 0s", -1,500,000 "-1s".
  static void appendStaleTime(std::int64_t micros, std::string& text);

  // Negative, zero or positive: at the first differing UTF-16 unit their
  // difference, else the difference of the unit counts.
  static std::int32_t compareUtf16(std::string_view a, std::string_view b);

  // Same unit count and, unit by unit, identical or equal after simple
  // upper-casing, or after lower-casing the upper-cased units.
  static bool equalsIgnoreCase(std::string_view a, std::string_view b);

  // The text with ASCII letters lower-cased (family patterns match
  // ignoring their case).
  static std::string asciiLower(std::string_view text);

  DeviceText() = delete;
};

}  // namespace vaxo::core::ipc::behavior
