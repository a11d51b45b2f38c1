#include "gui/tools/cli/vaxo_cli.hpp"

#include <algorithm>
#include <cstdlib>
#include <exception>

#include "gui/tools/cli/device/device_send_cli.hpp"
#include "gui/tools/cli/imitation/imitation_cli.hpp"
#include "gui/tools/cli/internal/internal_commands.hpp"
#include "gui/tools/cli/kinml/kinml_commands.hpp"
#include "gui/tools/cli/log/log_commands.hpp"
#include "gui/tools/cli/lookup/lookup_cli.hpp"
#include "gui/tools/cli/parser/command_line.hpp"
#include "gui/tools/config/mixin/cli_version.hpp"
#include "util/console.hpp"
#include "util/throwables.hpp"

namespace vaxo::gui::tools::cli {
namespace {

// A command line of nothing but -V/--version asks the root for its version
// line and can reach no other command, so the tree is not needed to answer
// it. Scripts start the tool this way to learn its version; declaring even
// the tree's names (its leaves are made only when reached) is still a few
// percent of such a start.
bool asksOnlyRootVersion(const std::vector<std::string>& arguments) {
  return !arguments.empty() && std::all_of(arguments.begin(), arguments.end(), [](const std::string& argument) {
    return std::find(std::begin(parser::kVersionNames), std::end(parser::kVersionNames), argument) !=
           std::end(parser::kVersionNames);
  });
}

}  // namespace

const parser::CommandInfo VaxoCLI::kInfo{"vaxo", "VAXO commandline utilities.", false,
                                         &config::mixin::CliVersion::getVersion};

void VaxoCLI::declare(parser::CommandNode& vaxo) {
  vaxo.add<lookup::LookupCli>();
  vaxo.group(device::DeviceTools::kInfo).add<device::DeviceSendCli>();
  vaxo.add<imitation::ImitationCli>();
  log::declareLogCommands(vaxo.group(log::LogTools::kInfo));
  kinml::declareKinmlCommands(vaxo.group(kinml::KinmlTools::kInfo));
  internal::declareInternalCommands(vaxo.group(internal::InternalTools::kInfo));
}

int VaxoCLI::execute(const std::vector<std::string>& arguments, bool* calledCommand) {
  try {
    parser::CommandLine commandLine(kInfo);
    if (!asksOnlyRootVersion(arguments)) declare(commandLine.root());
    const int code = commandLine.execute(arguments);
    if (calledCommand != nullptr) *calledCommand = commandLine.calledCommand();
    return code;
  } catch (const std::exception& e) {
    // Only a faulty tree gets here: the parser reports everything else.
    vaxo::util::console::writeErr(vaxo::util::throwables::getStackTrace(e));
    return parser::kExitFailure;
  }
}

void VaxoCLI::main(const std::vector<std::string>& arguments) {
  // Once for every command: output that never reached its file is a failure
  // even when the command itself succeeded.
  bool calledCommand = true;
  const int code = vaxo::util::console::finishStandardOutput(execute(arguments, &calledCommand));
  // Usage help, version lines and usage errors made nothing that needs
  // tearing down: standard output is finished above, standard error is not
  // buffered, and the destructors of the library's statics would fetch more
  // pages of code than such an answer itself did.
  if (!calledCommand) std::_Exit(code);
  std::exit(code);
}

}  // namespace vaxo::gui::tools::cli
