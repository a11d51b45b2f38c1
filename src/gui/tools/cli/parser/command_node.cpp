/*
 * Builds the command tree and answers lookups in it. Each node owns its children and points back
 * to its parent, which fullName() and versionLines() follow upwards. A leaf gets its object either
 * at construction or from its origin on the first call of command() or options(), both of which go
 * through make().
 */
#include "gui/tools/cli/parser/command_node.hpp"

#include <stdexcept>

namespace vaxo::gui::tools::cli::parser {
namespace {

// Empty text gives no lines, while a trailing '\n' gives an empty last line: "a\n" becomes "a" and
// "".
std::vector<std::string> splitLines(std::string_view text) {
  std::vector<std::string> lines;
  if (text.empty()) return lines;
  std::size_t from = 0;
  for (;;) {
    const std::size_t end = text.find('\n', from);
    lines.emplace_back(text.substr(from, end == std::string_view::npos ? std::string_view::npos : end - from));
    if (end == std::string_view::npos) break;
    from = end + 1;
  }
  return lines;
}

void checkWord(const std::string& name) {
  if (name.empty() || name.find_first_of(" \t\n") != std::string::npos || name[0] == '-') {
    throw std::logic_error("not a command word: '" + name + "'");
  }
}

}  // namespace

// A null command makes a group. leaf_ must stay declared before command_, because members are
// initialized in that order and the pointer is moved from afterwards.
CommandNode::CommandNode(const CommandInfo& info, std::unique_ptr<Command> command, const CommandNode* parent)
    : name_(info.name),
      description_(splitLines(info.description)),
      hidden_(info.hidden),
      version_(info.version),
      leaf_(command != nullptr),
      command_(std::move(command)),
      parent_(parent) {
  checkWord(name_);
  if (command_) command_->declareOptions(options_);
}

CommandNode::CommandNode(const Origin& origin, const CommandNode* parent)
    : name_(origin.info->name),
      description_(splitLines(origin.info->description)),
      hidden_(origin.info->hidden),
      version_(origin.info->version),
      leaf_(true),
      parent_(parent),
      origin_(origin) {
  checkWord(name_);
}

CommandNode& CommandNode::add(const CommandInfo& info, std::unique_ptr<Command> command) {
  if (!command) throw std::logic_error("a leaf needs its command object: " + std::string(info.name));
  addChild(std::make_unique<CommandNode>(info, std::move(command), this));
  return *this;
}

// make_unique cannot reach the private constructor, hence the plain new.
void CommandNode::addLeaf(const Origin& origin) {
  addChild(std::unique_ptr<CommandNode>(new CommandNode(origin, this)));
}

CommandNode& CommandNode::group(const CommandInfo& info) {
  return addChild(std::make_unique<CommandNode>(info, nullptr, this));
}

// Both checks come before the insertion, so a refused child leaves the tree unchanged. Nodes are
// held by pointer, so returned references and parent_ stay valid while subcommands_ grows.
CommandNode& CommandNode::addChild(std::unique_ptr<CommandNode> child) {
  if (!isGroup()) throw std::logic_error("a leaf has no subcommands: " + name_);
  if (findSubcommand(child->name()) != nullptr) {
    throw std::logic_error("subcommand declared twice: '" + child->name() + "'");
  }
  subcommands_.push_back(std::move(child));
  return *subcommands_.back();
}

Command* CommandNode::command() const {
  make();
  return command_.get();
}

const Options& CommandNode::options() const {
  make();
  return options_;
}

// Does nothing for a group or a leaf that has its object. Moving the pointer into command_ leaves
// the object where it is, so the field references bound by declareOptions() stay good.
void CommandNode::make() const {
  if (command_ || !leaf_) return;
  std::unique_ptr<Command> made = origin_->make();
  made->declareOptions(options_);
  command_ = std::move(made);
}

std::string CommandNode::fullName() const {
  return parent_ == nullptr ? name_ : parent_->fullName() + " " + name_;
}

const CommandNode* CommandNode::findSubcommand(std::string_view name) const {
  for (const auto& sub : subcommands_) {
    if (sub->name() == name) return sub.get();
  }
  return nullptr;
}

std::vector<std::string> CommandNode::versionLines() const {
  for (const CommandNode* node = this; node != nullptr; node = node->parent_) {
    if (node->version_ != nullptr) return node->version_();
  }
  return {};
}

}  // namespace vaxo::gui::tools::cli::parser
