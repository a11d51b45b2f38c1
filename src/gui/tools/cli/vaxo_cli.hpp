#pragma once
// The root command "vaxo": parses the arguments, runs one command and ends
// the process with its exit code.

#include <string>
#include <vector>

namespace vaxo::gui::tools::cli {

class VaxoCLI {
 public:
  // The entry the launcher calls; never returns.
  [[noreturn]] static void main(const std::vector<std::string>& arguments);

  // Runs the command line and returns the exit code.
  static int execute(const std::vector<std::string>& arguments);
};

}  // namespace vaxo::gui::tools::cli
