#pragma once
// The process-wide debug flag and its "[debug] " lines on standard output.
//
// The flag is settled once, on first use, from the process property
// vaxo.debug, else the environment variable vaxo.debug, else the process
// property launcher.debug; it is true exactly when that text equals "true"
// ignoring ASCII case. Later changes of the sources have no effect.
// While the flag is clear, printDebug formats nothing.
//
//   Configuration::printDebug("Set app.dir to {}", dir);

#include <fmt/format.h>

#include <optional>
#include <string>
#include <string_view>

namespace vaxo::util {

class Configuration {
 public:
  // The debug flag; settles it on first call.
  static bool debug();

  // "[debug] " + message as one line, while the flag is set.
  static void printDebug(std::string_view message);

  template <typename... Args>
  static void printDebug(fmt::format_string<Args...> format, Args&&... args) {
    if (!debug()) return;
    printDebug(std::string_view(fmt::format(format, std::forward<Args>(args)...)));
  }

  // The decision itself: the first source that is set wins.
  static bool decideDebug(const std::optional<std::string>& property,
                          const std::optional<std::string>& environment,
                          const std::optional<std::string>& launcherProperty);
};

}  // namespace vaxo::util
