#include "gui/tools/cli/parser/command_node.hpp"

#include <stdexcept>

namespace vaxo::gui::tools::cli::parser {
namespace {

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

}  // namespace

CommandNode::CommandNode(const CommandInfo& info, std::unique_ptr<Command> command, const CommandNode* parent)
    : name_(info.name),
      description_(splitLines(info.description)),
      hidden_(info.hidden),
      version_(info.version),
      command_(std::move(command)),
      parent_(parent) {
  if (name_.empty() || name_.find_first_of(" \t\n") != std::string::npos || name_[0] == '-') {
    throw std::logic_error("not a command word: '" + name_ + "'");
  }
  if (command_) command_->declareOptions(options_);
}

CommandNode& CommandNode::add(const CommandInfo& info, std::unique_ptr<Command> command) {
  if (!command) throw std::logic_error("a leaf needs its command object: " + std::string(info.name));
  addChild(info, std::move(command));
  return *this;
}

CommandNode& CommandNode::group(const CommandInfo& info) { return addChild(info, nullptr); }

CommandNode& CommandNode::addChild(const CommandInfo& info, std::unique_ptr<Command> command) {
  if (!isGroup()) throw std::logic_error("a leaf has no subcommands: " + name_);
  if (findSubcommand(info.name) != nullptr) {
    throw std::logic_error("subcommand declared twice: '" + std::string(info.name) + "'");
  }
  subcommands_.push_back(std::make_unique<CommandNode>(info, std::move(command), this));
  return *subcommands_.back();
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
