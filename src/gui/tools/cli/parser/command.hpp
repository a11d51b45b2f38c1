#pragma once
// What a command of the tree tells the parser about itself: its word, its
// description, whether its parent's usage help lists it, and where its
// version lines come from. Leaves are objects derived from Command whose
// fields the parser fills before it calls them; groups have no object.
//
// A leaf declares itself with a constant and its options:
//
//   class LookupCli : public Command {
//    public:
//     static constexpr CommandInfo kInfo{"lookup", "lists devices currently on the network."};
//     void declareOptions(Options& options) override { options.flag({"--json"}, "Prints output as JSON", json_); }
//     int call() override;
//    private:
//     bool json_ = false;
//   };

#include <string>
#include <string_view>
#include <vector>

namespace vaxo::gui::tools::cli::parser {

class Options;

// The lines printed for -V/--version.
using VersionProvider = std::vector<std::string> (*)();

struct CommandInfo {
  std::string_view name;
  // One or more lines separated by '\n'; the first one is the summary that
  // the parent's usage help shows.
  std::string_view description;
  // Left out of the parent's usage help, parsed and run all the same.
  bool hidden = false;
  // nullptr: the parent's provider.
  VersionProvider version = nullptr;
};

// A reusable set of options (a mixin): a command adds it to its own options
// and the group binds its options to its own fields.
class OptionGroup {
 public:
  virtual ~OptionGroup() = default;
  virtual void declareOptions(Options& options) = 0;
};

// A leaf command. The parser creates the tree's objects once, fills the
// fields of the one chosen, and calls it at most once.
class Command : public OptionGroup {
 public:
  void declareOptions(Options& /*options*/) override {}
  // The body; its result is the exit code. An error that escapes is
  // reported by the parser with its trace, exit code 1.
  virtual int call() = 0;
};

}  // namespace vaxo::gui::tools::cli::parser
