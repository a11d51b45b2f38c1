#pragma once
// `vaxo internal generate-completion`: prints one static bash/zsh
// completion script for the whole command tree, followed by one line feed;
// `source <(vaxo internal generate-completion)` enables it in the current
// shell: bash through `complete -F`, zsh through a function of its own that
// runs the same walk and hands file names to zsh's _files, so a folder comes
// with its "/", a name with blanks quoted and "~" expanded in both.
//
// The script is data, not code that builds code: every word of the tree
// stands in it single-quoted, it runs no eval, and the word being completed
// is only ever compared, never expanded, so a file named $(touch x) stays
// a name. After a subcommand word it walks on into that command; after an
// option that takes a value it skips the value. It offers, for the command
// reached, its visible subcommands and options; for an option's value or a
// leaf's parameter, the file names (`compgen -f` in bash). Hidden commands
// are not offered (`vaxo <Tab>` shows no `internal`), but once typed they
// complete like any other.
//
// A parser command, not a BaseCli: no output levels; its version line is
// its own, "generate-completion 4.7.0".

#include <memory>
#include <string>

#include "gui/tools/cli/parser/command.hpp"
#include "gui/tools/cli/parser/command_node.hpp"

namespace vaxo::gui::tools::cli::internal {

// The script for the tree below root, without the final line feed.
std::string completionScript(const parser::CommandNode& root);

class GenerateCompletion final : public parser::Command {
 public:
  static constexpr std::string_view kName = "generate-completion";

  // Adds the command to parent; root is the tree whose script it prints,
  // read when the command runs, so subcommands added later are included.
  static void addTo(parser::CommandNode& parent, const parser::CommandNode& root);

  explicit GenerateCompletion(const parser::CommandNode& root) : root_(root) {}
  int call() override;

 private:
  const parser::CommandNode& root_;
};

}  // namespace vaxo::gui::tools::cli::internal
