#pragma once
// The commands of `vaxo log` on vaxolog files, in the order usage help
// lists them: header, convert, reorder, slice.
//
//   log::declareLogCommands(vaxo.group(log::LogTools::kInfo));

#include "gui/tools/cli/parser/command_spec.hpp"

namespace vaxo::gui::tools::cli::log {

void declareLogCommands(parser::CommandSpec& log);

}  // namespace vaxo::gui::tools::cli::log
