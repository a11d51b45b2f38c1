#pragma once
// The commands of `vaxo log` on vaxolog files, in the order usage help
// lists them: header, convert, reorder, slice.
//
//   log::declareLogCommands(vaxo.group(log::LogTools::kInfo));

#include "gui/tools/cli/parser/command_node.hpp"

namespace vaxo::gui::tools::cli::log {

void declareLogCommands(parser::CommandNode& log);

}  // namespace vaxo::gui::tools::cli::log
