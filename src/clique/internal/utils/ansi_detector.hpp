#pragma once
// The process-wide colour switch. Whether styled output carries ANSI escape
// sequences is decided once, at the first styled output of the process, from
// the colour-control environment variables (NO_COLOR, CLICOLOR_FORCE,
// FORCE_COLOR, COLORTERM, TERM, WT_SESSION), the process properties
// "clique.color" ("always" / "never") and "os.name", and whether standard
// input and standard output are both terminals. Later changes to any of them
// have no effect. The first evaluation is thread-safe; the flag is then
// read-only.
//
// The decision itself is a pure function over a ColorEnvironment, so that
// every rule can be exercised on a fake environment.

#include <optional>
#include <string>
#include <string_view>

namespace vaxo::clique::internal::utils {

// The inputs of the colour decision.
class ColorEnvironment {
 public:
  virtual ~ColorEnvironment() = default;
  // An environment variable; set to the empty text is a value.
  virtual std::optional<std::string> variable(std::string_view name) const = 0;
  // A process property.
  virtual std::optional<std::string> property(std::string_view key) const = 0;
  // True when the process has an interactive console (stdin and stdout on a terminal).
  virtual bool isInteractiveConsole() const = 0;
};

// The running process's environment, properties and terminal.
const ColorEnvironment& systemColorEnvironment();

class AnsiDetector {
 public:
  // The rules evaluated on the given inputs.
  static bool autoDetect(const ColorEnvironment& environment);
  // The rules evaluated on the running process, now.
  static bool autoDetect();
  // The colour switch: evaluated on first call, then fixed for the process.
  static bool ansiEnabled();
};

}  // namespace vaxo::clique::internal::utils
