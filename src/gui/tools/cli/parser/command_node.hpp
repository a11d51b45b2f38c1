#pragma once
// One command of the declared tree: a group (no object; it only names its
// subcommands) or a leaf (the Command object the parser fills and calls).
// The tree owns every node and every leaf object. Subcommands are listed in
// usage help in the order they were added, so adding a leaf is one line at
// its place in the tree:
//
//   vaxo.add<LookupCli>();                       // a leaf, from LookupCli::kInfo
//   vaxo.group(LogTools::kInfo)                  // a group, then its leaves
//       .add<LogHeaderCli>()
//       .add<LogConvertCli>();
//
// A leaf added with add<C>() makes its C object, and declares its options,
// the first time either is asked for, so that a command line pays for the
// command it runs and not for the whole tree; a faulty declaration of
// options shows then. Built and used on one thread. A name used twice among
// one group's subcommands is a programming error (std::logic_error).

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gui/tools/cli/parser/command.hpp"
#include "gui/tools/cli/parser/options.hpp"

namespace vaxo::gui::tools::cli::parser {

class CommandNode {
 public:
  CommandNode(const CommandInfo& info, std::unique_ptr<Command> command, const CommandNode* parent);
  // How a leaf added with add<C>() came about: C::kInfo and a maker of new
  // C objects, so that the leaf can also run as a command line of its own.
  struct Origin {
    const CommandInfo* info;
    std::unique_ptr<Command> (*make)();
  };

  CommandNode(const CommandNode&) = delete;
  CommandNode& operator=(const CommandNode&) = delete;

  // Adds a leaf made with C's constructor without arguments, described by
  // C::kInfo; returns this group, so that leaves chain.
  template <class C>
  CommandNode& add() {
    addLeaf(Origin{&C::kInfo, [] { return std::unique_ptr<Command>(std::make_unique<C>()); }});
    return *this;
  }
  CommandNode& add(const CommandInfo& info, std::unique_ptr<Command> command);
  // Adds a group and returns it.
  CommandNode& group(const CommandInfo& info);

  const std::string& name() const { return name_; }
  // The words from the root down to this one, separated by blanks.
  std::string fullName() const;
  const std::vector<std::string>& description() const { return description_; }
  bool hidden() const { return hidden_; }
  bool isGroup() const { return !leaf_; }
  // Null for a group.
  Command* command() const;
  const Options& options() const;
  const std::vector<std::unique_ptr<CommandNode>>& subcommands() const { return subcommands_; }
  const CommandNode* parent() const { return parent_; }
  // Absent for groups and for leaves added as objects.
  const std::optional<Origin>& origin() const { return origin_; }
  // The direct subcommand of this exact name, or nullptr.
  const CommandNode* findSubcommand(std::string_view name) const;
  // The lines for -V/--version: this command's provider, else the nearest
  // ancestor's; none when no one has one.
  std::vector<std::string> versionLines() const;

 private:
  // A leaf whose object origin makes when it is first needed.
  CommandNode(const Origin& origin, const CommandNode* parent);
  void addLeaf(const Origin& origin);
  CommandNode& addChild(std::unique_ptr<CommandNode> child);
  // Makes a leaf's object and its options if it has none yet.
  void make() const;

  std::string name_;
  std::vector<std::string> description_;
  bool hidden_;
  VersionProvider version_;
  bool leaf_;
  mutable std::unique_ptr<Command> command_;  // null for a group and a leaf not yet made
  mutable Options options_;                   // bound to command_'s fields
  std::vector<std::unique_ptr<CommandNode>> subcommands_;
  const CommandNode* parent_;  // null for the root
  std::optional<Origin> origin_;
};

}  // namespace vaxo::gui::tools::cli::parser
