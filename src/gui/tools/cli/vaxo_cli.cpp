#include "gui/tools/cli/vaxo_cli.hpp"

#include <cstdlib>

#include "core/util/console.hpp"
#include "gui/tools/config/build_properties.hpp"

namespace vaxo::gui::tools::cli {

int VaxoCLI::execute(const std::vector<std::string>& arguments) {
  namespace console = core::util::console;
  if (arguments.size() == 1 && (arguments[0] == "-V" || arguments[0] == "--version")) {
    console::writeOut(config::BuildProperties::cliVersionLine() + "\n");
    return 0;
  }
  if (arguments.empty()) {
    console::writeErr("Missing required subcommand\n");
  } else {
    console::writeErr("Unknown option or subcommand: '" + arguments[0] + "'\n");
  }
  return 2;
}

void VaxoCLI::main(const std::vector<std::string>& arguments) { std::exit(execute(arguments)); }

}  // namespace vaxo::gui::tools::cli
