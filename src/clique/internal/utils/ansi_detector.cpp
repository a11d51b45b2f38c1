/*
 * Decides whether to write colour by running an ordered chain of rules in which the first one that
 * applies wins. The rules read their inputs through a ColorEnvironment, and the system
 * implementation forwards these reads to the process environment, the process properties and the
 * terminal. The cached switch runs the chain once over that system implementation, while the two
 * autoDetect overloads evaluate it afresh on each call.
 */
#include "clique/internal/utils/ansi_detector.hpp"

#include <unistd.h>

#include <algorithm>

#include "util/environment.hpp"
#include "util/process_properties.hpp"

namespace vaxo::clique::internal::utils {
namespace {

class SystemColorEnvironment final : public ColorEnvironment {
 public:
  std::optional<std::string> variable(std::string_view name) const override {
    return vaxo::util::environment::get(name);
  }
  std::optional<std::string> property(std::string_view key) const override {
    return vaxo::util::ProcessProperties::get(key);
  }
  bool isInteractiveConsole() const override { return isatty(STDIN_FILENO) == 1 && isatty(STDOUT_FILENO) == 1; }
};

// Touches A to Z alone, so the result does not depend on the process locale, and bytes of
// multi-byte characters pass through unchanged.
std::string asciiLower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; });
  return text;
}

bool nonEmpty(const std::optional<std::string>& value) { return value.has_value() && !value->empty(); }

}  // namespace

const ColorEnvironment& systemColorEnvironment() {
  static const SystemColorEnvironment instance;
  return instance;
}

bool AnsiDetector::autoDetect(const ColorEnvironment& env) {
  if (nonEmpty(env.variable("NO_COLOR"))) return false;

  const std::optional<std::string> forced = env.property("clique.color");
  // An absent property compares unequal to both words, so it falls through to the environment
  // rules, as does a value other than these two.
  if (forced == "always") return true;
  if (forced == "never") return false;

  const std::optional<std::string> cliColorForce = env.variable("CLICOLOR_FORCE");
  if (nonEmpty(cliColorForce) && *cliColorForce != "0") return true;
  // Any value forces colour here, "0" included: that is how FORCE_COLOR is read.
  if (nonEmpty(env.variable("FORCE_COLOR"))) return true;
  // Presence is enough here: an empty COLORTERM also turns colour on, even when output is
  // redirected, because the terminal check comes later.
  if (env.variable("COLORTERM").has_value()) return true;

  const std::string systemName = asciiLower(env.property("os.name").value_or(""));
  const bool windows = systemName.find("win") != std::string::npos;
  if (!env.isInteractiveConsole() && !windows) return false;

  // Once TERM is set it settles the answer, and WT_SESSION is not looked at. An empty TERM is
  // neither "dumb" nor "plain", so it gives true.
  if (const std::optional<std::string> term = env.variable("TERM")) {
    const std::string lowered = asciiLower(*term);
    return lowered != "dumb" && lowered != "plain";
  }
  if (env.variable("WT_SESSION").has_value()) return true;
  return windows;
}

bool AnsiDetector::autoDetect() { return autoDetect(systemColorEnvironment()); }

bool AnsiDetector::ansiEnabled() {
  static const bool enabled = autoDetect();
  return enabled;
}

}  // namespace vaxo::clique::internal::utils
