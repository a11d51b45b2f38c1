#pragma once
// The root command "vaxo" and its command tree: parses the arguments, runs
// the one command they name and ends the process with its exit code. The
// groups below only name their subcommands; the tree itself is declared in
// VaxoCLI::declare.

#include <string>
#include <vector>

#include "gui/tools/cli/parser/command.hpp"
#include "gui/tools/cli/parser/command_node.hpp"

namespace vaxo::gui::tools::cli {

namespace device {
struct DeviceTools {
  static constexpr parser::CommandInfo kInfo{"device", "utilities that communicate with physical VAXO devices."};
};
}  // namespace device

namespace log {
struct LogTools {
  static constexpr parser::CommandInfo kInfo{"log", "utilities for working with vaxolog files."};
};
}  // namespace log

namespace kinml {
struct KinmlTools {
  static constexpr parser::CommandInfo kInfo{"kinml", "utilities for working with VAXO KINML files."};
};
}  // namespace kinml

class VaxoCLI {
 public:
  static const parser::CommandInfo kInfo;

  // The entry the launcher calls; never returns.
  [[noreturn]] static void main(const std::vector<std::string>& arguments);

  // Runs the command line and returns the exit code; tells through
  // calledCommand, when given, whether a command's body ran.
  static int execute(const std::vector<std::string>& arguments, bool* calledCommand = nullptr);

  // Adds the subcommands of vaxo to its node, in the order usage help lists them.
  static void declare(parser::CommandNode& vaxo);
};

}  // namespace vaxo::gui::tools::cli
