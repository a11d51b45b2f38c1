#pragma once
// The hidden group `vaxo internal`: the service commands that work on one
// module at a time. The group is usable but the root's usage help does not
// list it; it has no behaviour of its own beyond naming its subcommands, in
// the order usage help lists them: send, poll, calibrate, program, readlog,
// generate-completion.
//
//   internal::declareInternalCommands(vaxo.group(internal::InternalTools::kInfo));

#include "gui/tools/cli/parser/command.hpp"
#include "gui/tools/cli/parser/command_node.hpp"

namespace vaxo::gui::tools::cli::internal {

struct InternalTools {
  static constexpr parser::CommandInfo kInfo{"internal", "internal utilities", true};
};

void declareInternalCommands(parser::CommandNode& internal);

}  // namespace vaxo::gui::tools::cli::internal
