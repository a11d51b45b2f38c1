/*
 * Fills the command group it is handed with its subcommands, in a fixed order, and gives the
 * completion generator the top of the whole command tree.
 */
#include "gui/tools/cli/internal/internal_commands.hpp"

#include "gui/tools/cli/internal/calibrate_cli.hpp"
#include "gui/tools/cli/internal/generate_completion.hpp"
#include "gui/tools/cli/internal/internal_send_cli.hpp"
#include "gui/tools/cli/internal/poller_cli.hpp"
#include "gui/tools/cli/internal/program_cli.hpp"
#include "gui/tools/cli/internal/read_log_cli.hpp"

namespace vaxo::gui::tools::cli::internal {

void declareInternalCommands(parser::CommandNode& internal) {
  // The walk ends at the node without a parent, which is internal itself when it stands alone.
  const parser::CommandNode* root = &internal;
  while (root->parent() != nullptr) root = root->parent();
  internal.add<InternalSendCli>();
  internal.add<PollerCli>();
  internal.add<CalibrateCli>();
  internal.add<ProgramCli>();
  internal.add<ReadLogCli>();
  GenerateCompletion::addTo(internal, *root);
}

}  // namespace vaxo::gui::tools::cli::internal
