#include "gui/tools/cli/internal/internal_commands.hpp"

namespace vaxo::gui::tools::cli::internal {

void declareInternalCommands(parser::CommandSpec& /*internal*/) {}

}  // namespace vaxo::gui::tools::cli::internal
