#pragma once
// The entry for command lines of the tool's earlier generation, kept for
// scripts that still use them; the shipped launcher calls VaxoCLI instead.
// Their first word (after "internal", their second) chose the action, and
// any other line meant sending a configuration. translate() maps such a line
// to one command of the current tree and its arguments, without looking at
// anything else; execute() runs that command alone, as the root of a
// command line of its own, so its usage help and errors name it by its own
// word. The command is found in the declared tree by its path when the
// line runs.
//
//   translate({"internal", "getfbk", "-ip", "10.0.0.5"})
//       -> {{"internal", "poll"}, {"fbk", "-ip", "10.0.0.5"}}

#include <string>
#include <vector>

namespace vaxo::gui::tools::cli {

class VaxoConfigCLI {
 public:
  struct Translation {
    std::vector<std::string> command;    // words from below the root, e.g. {"log", "reorder"}
    std::vector<std::string> arguments;  // what the command receives

    friend bool operator==(const Translation&, const Translation&) = default;
  };

  // Words compare exactly, letter case included; every line picks a command.
  static Translation translate(const std::vector<std::string>& arguments);

  // Runs the translated command and returns its exit code.
  static int execute(const std::vector<std::string>& arguments);

  // The entry a launcher binds by name; never returns.
  [[noreturn]] static void main(const std::vector<std::string>& arguments);
};

}  // namespace vaxo::gui::tools::cli
