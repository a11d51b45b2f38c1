#pragma once
// The version provider of every command of the tree: one line, "VAXO CLI v"
// followed by the built-in application version and the installation's
// revision suffix.

#include <string>
#include <vector>

namespace vaxo::gui::tools::config::mixin {

class CliVersion {
 public:
  // Fails when the built-in build data is incomplete (a faulty build).
  static std::vector<std::string> getVersion();
};

}  // namespace vaxo::gui::tools::config::mixin
