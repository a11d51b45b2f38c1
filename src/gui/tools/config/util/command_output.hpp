#pragma once
// Where a command's output goes, located once before any input is read
// (core::util::locateOutput). Where the output is standard output, standard
// output is kept for the data from then on
// (core::util::console::reserveStandardOutputForData): the command's own
// lines, the library's reports and debug lines go to standard error, and the
// output holds its data alone, as `-o FILE` would have it.

#include <filesystem>

#include "core/util/output_place.hpp"

namespace vaxo::gui::tools::config::util {

// locateOutput's place, and its errors.
core::util::OutputPlace locateCommandOutput(const std::filesystem::path& output,
                                            core::util::OutputAccess access = core::util::OutputAccess::Sequential);

}  // namespace vaxo::gui::tools::config::util
