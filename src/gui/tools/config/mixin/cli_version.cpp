/*
 * Wraps the one line that BuildProperties supplies into a list with a single element.
 */
#include "gui/tools/config/mixin/cli_version.hpp"

#include "gui/tools/config/build_properties.hpp"

namespace vaxo::gui::tools::config::mixin {

std::vector<std::string> CliVersion::getVersion() { return {BuildProperties::cliVersionLine()}; }

}  // namespace vaxo::gui::tools::config::mixin
