#include "gui/tools/config/build_properties.hpp"

#include "util/conveyor.hpp"
#include "util/errors.hpp"
#include "util/properties_text.hpp"

namespace vaxo::gui::tools::config {

BuildProperties::BuildProperties(std::string_view resource) {
  bool hasVersion = false;
  bool hasName = false;
  for (const auto& [key, value] : vaxo::util::parseProperties(resource)) {
    if (key == "app.version") version_ = value, hasVersion = true;
    if (key == "app.display-name") displayName_ = value, hasName = true;
  }
  if (!hasVersion || !hasName) {
    throw vaxo::util::IllegalStateError("lumetra.properties lacks app.version or app.display-name");
  }
}

const BuildProperties& BuildProperties::instance() {
  static const BuildProperties properties(lumetraPropertiesResource());
  return properties;
}

std::string BuildProperties::versionText() const { return version_ + vaxo::util::Conveyor::getRevisionSuffix(); }

std::string BuildProperties::cliVersionLine() { return "VAXO CLI v" + instance().versionText(); }

}  // namespace vaxo::gui::tools::config
