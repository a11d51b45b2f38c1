#include "gui/tools/cli/parser/usage_help.hpp"

#include <algorithm>
#include <initializer_list>
#include <vector>

#include "clique/style/style_codes.hpp"
#include "util/shown.hpp"

namespace vaxo::gui::tools::cli::parser {
namespace {

using clique::style::ColorCode;
using clique::style::StyleCode;
namespace style = clique::style;

// A description column further right than this starts on its own line.
constexpr std::size_t kMaxNameColumn = 30;

class Styler {
 public:
  explicit Styler(bool colored) : colored_(colored) {}

  std::string command(std::string_view text) const { return wrap(text, {style::toString(StyleCode::BOLD)}); }
  std::string option(std::string_view text) const { return wrap(text, {style::toString(ColorCode::YELLOW)}); }
  std::string label(std::string_view text) const { return wrap(text, {style::toString(StyleCode::ITALIC)}); }
  std::string error(std::string_view text) const {
    return wrap(text, {style::toString(ColorCode::RED), style::toString(StyleCode::BOLD)});
  }

 private:
  std::string wrap(std::string_view text, std::initializer_list<std::string_view> codes) const {
    if (!colored_) return std::string(text);
    std::string out;
    for (const std::string_view code : codes) out += code;
    out += text;
    out += style::toString(StyleCode::RESET);
    return out;
  }

  bool colored_;
};

// One line of a list: the left column as measured and as printed, then its description.
struct Row {
  std::string plain;
  std::string styled;
  std::string description;
};

Row optionRow(const Styler& s, const std::vector<std::string>& names, const std::string* label,
              std::string description) {
  Row row{"", "", std::move(description)};
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) {
      row.plain += ", ";
      row.styled += ", ";
    }
    row.plain += names[i];
    row.styled += s.option(names[i]);
  }
  if (label != nullptr) {
    const std::string placeholder = "<" + *label + ">";
    row.plain += " " + placeholder;
    row.styled += " " + s.label(placeholder);
  }
  return row;
}

std::vector<std::string> standardNames(const std::string_view (&names)[2]) {
  return {std::string(names[0]), std::string(names[1])};
}

void appendRows(std::string& out, std::string_view heading, const std::vector<Row>& rows, std::size_t width) {
  if (rows.empty()) return;
  out += "\n";
  out += heading;
  out += ":\n";
  for (const Row& row : rows) {
    out += "  " + row.styled;
    if (!row.description.empty()) {
      if (row.plain.size() > width) {
        out += "\n" + std::string(2 + width + 2, ' ');
      } else {
        out += std::string(width - row.plain.size() + 2, ' ');
      }
      out += row.description;
    }
    out += "\n";
  }
}

std::string synopsis(const Styler& s, const CommandNode& command) {
  std::string line = "Usage: " + s.command(command.fullName()) + " [OPTIONS]";
  for (const auto& option : command.options().options()) {
    if (!option->isRequired()) continue;
    line += " " + s.option(option->names().front());
    if (option->takesValue()) line += " " + s.label("<" + option->valueLabel() + ">");
  }
  for (const auto& positional : command.options().positionals()) {
    std::string text = s.label("<" + positional->label() + ">");
    if (positional->isVariadic()) text += "...";
    line += positional->isRequired() ? " " + text : " [" + text + "]";
  }
  if (command.isGroup()) line += " COMMAND";
  return line + "\n";
}

}  // namespace

std::string usageHelp(const CommandNode& command, bool colored) {
  const Styler s(colored);
  std::string out = synopsis(s, command);
  for (const std::string& line : command.description()) out += line + "\n";

  std::vector<Row> options;
  for (const auto& option : command.options().options()) {
    options.push_back(optionRow(s, option->names(), option->takesValue() ? &option->valueLabel() : nullptr,
                                option->description()));
  }
  options.push_back(optionRow(s, standardNames(kHelpNames), nullptr, std::string(kHelpDescription)));
  options.push_back(optionRow(s, standardNames(kVersionNames), nullptr, std::string(kVersionDescription)));

  std::vector<Row> parameters;
  for (const auto& positional : command.options().positionals()) {
    const std::string placeholder = "<" + positional->label() + ">";
    parameters.push_back(Row{placeholder, s.label(placeholder), positional->description()});
  }

  std::vector<Row> commands;
  for (const auto& sub : command.subcommands()) {
    if (sub->hidden()) continue;
    const std::string summary = sub->description().empty() ? std::string() : sub->description().front();
    commands.push_back(Row{sub->name(), s.command(sub->name()), summary});
  }

  std::size_t width = 0;
  for (const auto* rows : {&options, &parameters, &commands}) {
    for (const Row& row : *rows) width = std::max(width, std::min(row.plain.size(), kMaxNameColumn));
  }
  appendRows(out, "Options", options, width);
  appendRows(out, "Parameters", parameters, width);
  appendRows(out, "Commands", commands, width);
  return out;
}

std::string errorLine(std::string_view message, bool colored) {
  // A usage error quotes what was typed: shown before it is styled.
  return Styler(colored).error(vaxo::util::shown(message)) + "\n";
}

}  // namespace vaxo::gui::tools::cli::parser
