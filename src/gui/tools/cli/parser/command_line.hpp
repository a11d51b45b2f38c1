#pragma once
// The command-line parser over one declared tree. parse() walks the
// arguments from the root, descending into a subcommand at each command
// word, and writes every option and parameter into the fields of the command
// it follows (an option given before its command's word belongs to the
// command before and is unknown there). Option values are the next argument
// or follow the name after "="; "--" ends the options. execute() then acts
// on the result:
//
//   usage error (unknown option or word, missing or bad value, missing
//   required option or parameter, a group as the last word)
//        -> the message and the usage help of the command concerned on
//           standard error, exit code 2; for an unknown option or command
//           word close to a declared one, "Did you mean '<name>'?" instead
//           of the usage help (suggestions.hpp says how close)
//   -h/--help, -V/--version on any command of the path
//        -> usage help or version lines on standard output, exit code 0
//   otherwise -> the chosen leaf's call(); an error escaping it is printed
//           with its trace on standard error, exit code 1
//
// One command line per process run: parse() fills the tree's objects, so it
// is called once per tree.
//
//   CommandLine line(VaxoCLI::kInfo);
//   line.root().group(LogTools::kInfo).add<LogSliceCli>();
//   return line.execute(arguments);

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gui/tools/cli/parser/command_node.hpp"
#include "gui/tools/cli/parser/terminal.hpp"

namespace vaxo::gui::tools::cli::parser {

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

struct UsageError {
  std::string message;
  const CommandNode* command;  // whose usage help follows the message
  // Declared names close to a mistyped word or option; when there are any,
  // they follow the message instead of the usage help.
  std::vector<std::string> suggestions = {};
};

struct ParseResult {
  enum class Request { None, Help, Version };

  // The commands named, root first; the last one is the chosen command.
  std::vector<const CommandNode*> path;
  // Help or version asked for, by the first command on the path that asked
  // (help before version on the same command).
  Request request = Request::None;
  const CommandNode* requestedBy = nullptr;
  std::optional<UsageError> error;

  const CommandNode& chosen() const { return *path.back(); }
};

class CommandLine {
 public:
  explicit CommandLine(const CommandInfo& root);
  // A command line whose root is one leaf: it runs alone, under its own
  // name, with no group above it.
  CommandLine(const CommandInfo& root, std::unique_ptr<Command> leaf);

  CommandNode& root() { return root_; }
  const CommandNode& root() const { return root_; }

  ParseResult parse(const std::vector<std::string>& arguments);
  int execute(const std::vector<std::string>& arguments, Terminal& terminal = Terminal::system());
  // Whether execute() called a leaf, rather than answering with usage help,
  // version lines or a usage error.
  bool calledCommand() const { return calledCommand_; }

 private:
  CommandNode root_;
  bool calledCommand_ = false;
};

}  // namespace vaxo::gui::tools::cli::parser
