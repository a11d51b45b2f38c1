#pragma once
// `vaxo kinml from-urdf`: reads one URDF robot model, translates it into a
// kinml robot description and writes that next to the input (the input's
// name with ".kinml" for its last extension) or where --output says. With
// both --mesh-match and --mesh-replace every mesh path is rewritten and each
// rewrite printed as "old => new"; one of them alone changes nothing.
//
// Unlike the commands on BaseCli it has no output levels: it prints with
// plain console writes and returns its exit code itself. Every failure
// (input not found, malformed or hostile XML, a URDF that is no tree, a
// description that cannot be written) is one "Error: " line on standard
// error and exit code 1; the output is written to a temporary file and
// renamed into place, so a failed conversion leaves no file under the
// output path and an earlier file there as it was.

#include <optional>
#include <string>

#include "gui/tools/cli/parser/command.hpp"

namespace vaxo::gui::tools::cli::kinml {

class KinmlFromUrdfCli final : public parser::Command {
 public:
  static constexpr parser::CommandInfo kInfo{"from-urdf", "converts a standard URDF robot model to a VAXO KINML file"};

  void declareOptions(parser::Options& options) override;
  int call() override;

  // The output beside the input: its file name up to the last '.', then ".kinml".
  static std::string defaultOutput(const std::string& input);

 private:
  std::optional<std::string> input_;
  std::optional<std::string> output_;
  std::optional<std::string> meshMatch_;
  std::optional<std::string> meshReplace_;
};

}  // namespace vaxo::gui::tools::cli::kinml
