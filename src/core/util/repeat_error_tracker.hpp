#pragma once
// Prints an error line on standard error only the first time that exact line
// occurs, so a flood of malformed datagrams gives one line per distinct
// cause. The line is the message, " (", the detail, ")", where the detail is
// the message of the error's direct cause, else the error's own message.
// Bounded: after kMaxDistinctLines distinct lines, new ones are dropped, so a
// hostile sender cannot grow it without limit. One owning thread.

#include <cstddef>
#include <exception>
#include <string>
#include <string_view>
#include <unordered_set>

namespace vaxo::core::util {

class RepeatErrorTracker {
 public:
  static constexpr std::size_t kMaxDistinctLines = 1024;

  // Returns whether the line was printed.
  bool println(std::string_view message, const std::exception& error);
  // The line println would print, without its line end.
  static std::string formatLine(std::string_view message, const std::exception& error);

 private:
  std::string buffer_;                      // the line being assembled, reused
  std::unordered_set<std::string> printed_;  // every line printed so far
};

}  // namespace vaxo::core::util
