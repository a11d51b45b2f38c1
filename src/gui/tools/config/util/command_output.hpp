#pragma once
// Where a command's output goes, located once before any input is read
// (vaxo::util::locateOutput). Where the output is standard output, standard
// output is kept for the data from then on
// (vaxo::util::console::reserveStandardOutputForData): the command's own
// lines, the library's reports and debug lines go to standard error, and the
// output holds its data alone, as `-o FILE` would have it.

#include <filesystem>

#include "util/output_place.hpp"

namespace vaxo::gui::tools::config::util {

// locateOutput's place, and its errors.
vaxo::util::OutputPlace locateCommandOutput(const std::filesystem::path& output,
                                            vaxo::util::OutputAccess access = vaxo::util::OutputAccess::Sequential);

}  // namespace vaxo::gui::tools::config::util
