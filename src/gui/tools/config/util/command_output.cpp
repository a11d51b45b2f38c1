#include "gui/tools/config/util/command_output.hpp"

#include "util/console.hpp"

namespace vaxo::gui::tools::config::util {

vaxo::util::OutputPlace locateCommandOutput(const std::filesystem::path& output, vaxo::util::OutputAccess access) {
  vaxo::util::OutputPlace place = vaxo::util::locateOutput(output, access);
  if (vaxo::util::isStandardOutput(place)) vaxo::util::console::reserveStandardOutputForData();
  return place;
}

}  // namespace vaxo::gui::tools::config::util
