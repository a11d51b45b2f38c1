#include "util/configuration.hpp"

#include "util/ascii.hpp"
#include "util/environment.hpp"
#include "util/process_properties.hpp"
#include "util/report.hpp"

namespace vaxo::util {

bool Configuration::decideDebug(const std::optional<std::string>& property,
                                const std::optional<std::string>& environment,
                                const std::optional<std::string>& launcherProperty) {
  const std::string& candidate = property      ? *property
                                 : environment ? *environment
                                               : launcherProperty.value_or("false");
  return ascii::equalsIgnoreCase(candidate, "true");
}

bool Configuration::debug() {
  // A function-local static is a once-only initialisation: concurrent first
  // users wait for it, later reads take no lock.
  static const bool flag = decideDebug(ProcessProperties::get("vaxo.debug"), environment::get("vaxo.debug"),
                                       ProcessProperties::get("launcher.debug"));
  return flag;
}

void Configuration::printDebug(std::string_view message) {
  if (!debug()) return;
  std::string line;
  line.reserve(message.size() + 9);
  line.append("[debug] ").append(message).push_back('\n');
  report::out(line);
}

}  // namespace vaxo::util
