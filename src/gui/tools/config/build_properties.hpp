#pragma once
// The build data compiled into the library from lumetra.properties: the
// application version and display name. Read once, at first use.

#include <string>
#include <string_view>

namespace vaxo::gui::tools::config {

// The resource's bytes, as generated at build time.
std::string_view lumetraPropertiesResource();

class BuildProperties {
 public:
  static const BuildProperties& instance();

  // app.version followed by the installation's revision suffix.
  std::string versionText() const;
  const std::string& version() const { return version_; }
  const std::string& displayName() const { return displayName_; }

  // "VAXO CLI v" + versionText(): the line every command prints for --version.
  static std::string cliVersionLine();

 private:
  explicit BuildProperties(std::string_view resource);
  std::string version_;      // app.version
  std::string displayName_;  // app.display-name
};

}  // namespace vaxo::gui::tools::config
