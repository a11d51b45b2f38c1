/*
 * Keeps a command's declared options and parameters and refuses faulty declarations with
 * std::logic_error. Every declaration ends in addOption() or addPositional(), which store a
 * closure that writes to the bound field; the parser later finds the entry and runs the closure
 * through accept(). The setters return their own object so that declarations chain.
 */
#include "gui/tools/cli/parser/options.hpp"

#include <algorithm>
#include <stdexcept>

namespace vaxo::gui::tools::cli::parser {
namespace {

bool isStandardName(std::string_view name) {
  return std::find(std::begin(kHelpNames), std::end(kHelpNames), name) != std::end(kHelpNames) ||
         std::find(std::begin(kVersionNames), std::end(kVersionNames), name) != std::end(kVersionNames);
}

// "--ip-address" -> "ip-address"
std::string defaultLabel(const std::string& name) { return name.substr(name.find_first_not_of('-')); }

}  // namespace

// The label is taken from names_, not from the moved-out parameter, so names_ must stay declared
// before label_.
Option::Option(std::vector<std::string> names, std::string description, Kind kind,
               std::function<void(std::string_view)> accept)
    : names_(std::move(names)),
      description_(std::move(description)),
      kind_(kind),
      accept_(std::move(accept)),
      label_(defaultLabel(names_.back())) {}

Option& Option::required(bool required) {
  required_ = required;
  return *this;
}

Option& Option::label(std::string label) {
  label_ = std::move(label);
  return *this;
}

// A value option assigns its field on every accept(), so with several pieces only the last would
// remain; a list appends each one.
Option& Option::split(std::string separator) {
  if (kind_ != Kind::List) throw std::logic_error("only a list option splits its values: " + displayName());
  separator_ = std::move(separator);
  return *this;
}

Positional::Positional(std::string label, std::string description, bool variadic,
                       std::function<void(std::string_view)> accept)
    : label_(std::move(label)), description_(std::move(description)), variadic_(variadic), accept_(std::move(accept)) {}

Positional& Positional::optional() {
  required_ = false;
  return *this;
}

// The closure ignores its text and only ever sets true, so a repeated flag changes nothing more.
Option& Options::flag(Names names, std::string_view description, bool& field) {
  return addOption(names, description, Option::Kind::Flag, [&field](std::string_view) { field = true; });
}

// The group declares into this same object, so a name it shares with the command is caught as a
// duplicate. Its fields are captured by reference and must live as long as these options.
Options& Options::add(OptionGroup& group) {
  group.declareOptions(*this);
  return *this;
}

// All names of an option lead to the same pointer, which the parser compares to see whether the
// option was already given.
const Option* Options::find(std::string_view name) const {
  for (const auto& option : options_) {
    const auto& names = option->names();
    if (std::find(names.begin(), names.end(), name) != names.end()) return option.get();
  }
  return nullptr;
}

Option& Options::addOption(Names names, std::string_view description, Option::Kind kind,
                           std::function<void(std::string_view)> accept) {
  if (names.size() == 0) throw std::logic_error("an option needs at least one name");
  std::vector<std::string> owned;
  for (const std::string_view name : names) {
    // "-" alone and "--" are arguments, not names; "=" would never match.
    if (name.size() < 2 || name[0] != '-' || name == "--" || name.find('=') != std::string_view::npos) {
      throw std::logic_error("not an option name: '" + std::string(name) + "'");
    }
    // find() sees only options already stored, so owned is searched too: it catches a name
    // repeated within one declaration, such as {"-a", "-a"}.
    if (isStandardName(name) || find(name) != nullptr || std::find(owned.begin(), owned.end(), name) != owned.end()) {
      throw std::logic_error("option declared twice: '" + std::string(name) + "'");
    }
    owned.emplace_back(name);
  }
  // Stored only after all names passed, so a refused declaration adds nothing. The entry is held
  // by pointer, and the returned reference survives later additions.
  options_.push_back(
      std::unique_ptr<Option>(new Option(std::move(owned), std::string(description), kind, std::move(accept))));
  return *options_.back();
}

// The order of calls is the order in which arguments fill the parameters; labels serve only for
// messages and help and are not checked for duplicates.
Positional& Options::addPositional(std::string_view label, std::string_view description, bool variadic,
                                   std::function<void(std::string_view)> accept) {
  // Nothing could reach a parameter after one that takes the rest.
  if (!positionals_.empty() && positionals_.back()->isVariadic()) {
    throw std::logic_error("no parameter may follow one that takes all remaining: " + std::string(label));
  }
  positionals_.push_back(std::unique_ptr<Positional>(
      new Positional(std::string(label), std::string(description), variadic, std::move(accept))));
  return *positionals_.back();
}

}  // namespace vaxo::gui::tools::cli::parser
