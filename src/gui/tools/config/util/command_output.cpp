#include "gui/tools/config/util/command_output.hpp"

#include "core/util/console.hpp"

namespace vaxo::gui::tools::config::util {

core::util::OutputPlace locateCommandOutput(const std::filesystem::path& output, core::util::OutputAccess access) {
  core::util::OutputPlace place = core::util::locateOutput(output, access);
  if (core::util::isStandardOutput(place)) core::util::console::reserveStandardOutputForData();
  return place;
}

}  // namespace vaxo::gui::tools::config::util
