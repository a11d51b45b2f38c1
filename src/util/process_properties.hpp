#pragma once
// The process-wide table of text properties: the platform's os.name,
// os.version and os.arch (from uname), the launcher's "-D" options and the
// installation's app.properties. It is the only mutable global of the
// program. Thread-safe: readers share a lock, writers take it alone; values
// are returned by copy.

#include <optional>
#include <string>
#include <string_view>

namespace vaxo::util {

class ProcessProperties {
 public:
  // The value of key; empty optional when it is not set.
  static std::optional<std::string> get(std::string_view key);
  // The value of key, or fallback when it is not set.
  static std::string get(std::string_view key, std::string_view fallback);
  static bool contains(std::string_view key);
  static void set(std::string_view key, std::string_view value);
  static void remove(std::string_view key);
};

}  // namespace vaxo::util
