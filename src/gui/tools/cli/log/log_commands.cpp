/*
 * Registers the commands of the log group on the node it is given; the order of the calls is the
 * order usage help shows.
 */
#include "gui/tools/cli/log/log_commands.hpp"

#include "gui/tools/cli/log/log_convert_cli.hpp"
#include "gui/tools/cli/log/log_header_cli.hpp"
#include "gui/tools/cli/log/log_reorder_cli.hpp"
#include "gui/tools/cli/log/log_slice_cli.hpp"

namespace vaxo::gui::tools::cli::log {

void declareLogCommands(parser::CommandNode& log) {
  log.add<LogHeaderCli>();
  log.add<LogConvertCli>();
  log.add<LogReorderCli>();
  log.add<LogSliceCli>();
}

}  // namespace vaxo::gui::tools::cli::log
