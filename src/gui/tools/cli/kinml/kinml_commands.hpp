#pragma once
// The leaves of the `vaxo kinml` group, in the order usage help lists them.

#include "gui/tools/cli/parser/command_node.hpp"

namespace vaxo::gui::tools::cli::kinml {

void declareKinmlCommands(parser::CommandNode& kinml);

}  // namespace vaxo::gui::tools::cli::kinml
