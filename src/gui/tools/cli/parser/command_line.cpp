/*
 * Turns an argument list into filled command fields and an exit code. Walk reads the arguments
 * once, left to right, against the last command on its path, and writes values into that command's
 * fields as it goes; its result holds the path, any request and the first error.
 * CommandLine::execute() looks at that result in a fixed order: error, help, version, and only
 * then the leaf's call().
 */
#include "gui/tools/cli/parser/command_line.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <exception>
#include <stdexcept>

#include "gui/tools/cli/parser/suggestions.hpp"
#include "gui/tools/cli/parser/usage_help.hpp"
#include "util/throwables.hpp"

namespace vaxo::gui::tools::cli::parser {
namespace {

template <std::size_t N>
bool isOneOf(std::string_view name, const std::string_view (&names)[N]) {
  return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

bool isStandardName(std::string_view name) { return isOneOf(name, kHelpNames) || isOneOf(name, kVersionNames); }

// A name the command knows, alone or with "=value" attached.
bool isKnownOption(const CommandNode& command, std::string_view argument) {
  if (argument.size() < 2 || argument[0] != '-') return false;
  // Declared names hold no "=", so the text before one is the name.
  const std::string_view name = argument.substr(0, argument.find('='));
  return isStandardName(name) || command.options().find(name) != nullptr;
}

bool isNumber(std::string_view text) {
  try {
    toDouble(text);
    return true;
  } catch (const ConversionError&) {
    return false;
  }
}

std::vector<std::string_view> splitAt(std::string_view text, std::string_view separator) {
  std::vector<std::string_view> pieces;
  // An empty separator matches at every position without moving from forward, so the loop below
  // would not end. Options without split() come this way and keep their value whole.
  if (separator.empty()) {
    pieces.push_back(text);
    return pieces;
  }
  std::size_t from = 0;
  for (;;) {
    const std::size_t at = text.find(separator, from);
    if (at == std::string_view::npos) break;
    pieces.push_back(text.substr(from, at - from));
    from = at + separator.size();
  }
  // The rest is kept even when empty: cut at ",", "a,,b" gives "a", "" and "b", and an empty text
  // gives one empty piece.
  pieces.push_back(text.substr(from));
  return pieces;
}

// The walk over one argument list; stops at the first usage error.
class Walk {
 public:
  Walk(const CommandNode& root, const std::vector<std::string>& arguments) : arguments_(arguments) {
    result_.path.push_back(&root);
  }

  ParseResult run() {
    bool optionsEnded = false;
    // An error stops the loop, a help or version request does not: "--help --bogus" ends as a
    // usage error if --bogus is not declared.
    for (index_ = 0; index_ < arguments_.size() && !result_.error; ++index_) {
      const std::string& argument = arguments_[index_];
      // Only the first "--" is dropped. After it a second "--", a dashed word and even a
      // subcommand's word go to positional().
      if (!optionsEnded && argument == "--") {
        optionsEnded = true;
      } else if (!optionsEnded && current().isGroup() && current().findSubcommand(argument) != nullptr) {
        result_.path.push_back(current().findSubcommand(argument));
        positionalIndex_ = 0;
      } else if (!optionsEnded && isOption(argument)) {
        option(argument);
      } else {
        positional(argument);
      }
    }
    // Help must be available without the required options, so completeness is checked only when
    // nothing was requested.
    if (!result_.error && result_.request == ParseResult::Request::None) checkComplete();
    return std::move(result_);
  }

 private:
  const CommandNode& current() const { return *result_.path.back(); }

  void fail(std::string message, std::vector<std::string> suggestions = {}) {
    result_.error = UsageError{std::move(message), &current(), std::move(suggestions)};
  }

  // The names the current command knows, for a hint after a mistyped one.
  std::vector<std::string> optionNames() const {
    std::vector<std::string> names;
    for (const auto& option : current().options().options()) {
      names.insert(names.end(), option->names().begin(), option->names().end());
    }
    for (const std::string_view name : kHelpNames) names.emplace_back(name);
    for (const std::string_view name : kVersionNames) names.emplace_back(name);
    return names;
  }

  // Hidden commands stay hidden: no hint names them.
  std::vector<std::string> subcommandNames() const {
    std::vector<std::string> names;
    for (const auto& sub : current().subcommands()) {
      if (!sub->hidden()) names.push_back(sub->name());
    }
    return names;
  }

  bool hasPositionalRoom() const { return positionalIndex_ < current().options().positionals().size(); }

  // With one number parameter still open and no option named "-5", "-5" is a positional. Once that
  // parameter is filled, "-5" counts as an option and is reported as unknown. A variadic parameter
  // stays open to the end.
  bool isOption(std::string_view argument) const {
    if (argument.size() < 2 || argument[0] != '-') return false;
    // "-1" where a parameter is still open is a negative number, not a name.
    return isKnownOption(current(), argument) || !hasPositionalRoom() || !isNumber(argument);
  }

  // The first command to ask keeps the request: "-V sub -h" prints version lines for the command
  // before sub. On one command, "-V -h" and "-h -V" both end as help.
  void request(ParseResult::Request kind) {
    if (result_.requestedBy == nullptr) {
      result_.request = kind;
      result_.requestedBy = &current();
    } else if (result_.requestedBy == &current() && kind == ParseResult::Request::Help) {
      result_.request = kind;
    }
  }

  void option(std::string_view argument) {
    const std::size_t equals = argument.find('=');
    const std::string_view name = argument.substr(0, equals);
    std::optional<std::string_view> attached;
    if (equals != std::string_view::npos) attached = argument.substr(equals + 1);
    const bool help = isOneOf(name, kHelpNames);
    const bool version = isOneOf(name, kVersionNames);
    const Option* option = current().options().find(name);
    if (!help && !version && option == nullptr) {
      return fail(fmt::format("Unknown option: '{}'", argument), closestNames(name, optionNames()));
    }
    // option is null for the standard names, which addOption() refuses to declare, so help and
    // version must be tested before option->kind() is read.
    if ((help || version || option->kind() == Option::Kind::Flag) && attached) {
      return fail(fmt::format("Option '{}' takes no value", name));
    }
    if (help || version) return request(help ? ParseResult::Request::Help : ParseResult::Request::Version);

    if (option->kind() == Option::Kind::Flag) {
      option->accept("");
      given_.push_back(option);
      return;
    }
    // given_ holds the option, not the name used, so "-p 1 --port 2" fails too when both name one
    // option. Flags and lists may repeat.
    if (option->kind() == Option::Kind::Value && std::find(given_.begin(), given_.end(), option) != given_.end()) {
      return fail(fmt::format("Option '{}' may be given only once", name));
    }
    std::string_view value;
    // The next argument is refused only if this command knows it as an option: "-p -5" yields
    // "-5", while "-p --help" lacks a value. An attached value has no such limit, so "-p=--help"
    // yields "--help".
    if (attached) {
      value = *attached;
    } else if (index_ + 1 < arguments_.size() && !isKnownOption(current(), arguments_[index_ + 1])) {
      value = arguments_[++index_];
    } else {
      return fail(fmt::format("Missing value for option '{}'", name));
    }
    given_.push_back(option);
    // Pieces are stored one by one. For a list of numbers split at ",", "1,x" has already appended
    // 1 when "x" fails; the error then keeps execute() from calling the command.
    for (const std::string_view piece : splitAt(value, option->separator())) {
      try {
        option->accept(piece);
      } catch (const ConversionError& e) {
        return fail(fmt::format("Invalid value for option '{}': {}", name, e.what()));
      }
    }
  }

  void positional(std::string_view argument) {
    if (current().isGroup()) {
      return fail(fmt::format("Unknown subcommand: '{}'", argument), closestNames(argument, subcommandNames()));
    }
    if (!hasPositionalRoom()) return fail(fmt::format("Unexpected argument: '{}'", argument));
    const Positional& parameter = *current().options().positionals()[positionalIndex_];
    try {
      parameter.accept(argument);
    } catch (const ConversionError& e) {
      return fail(fmt::format("Invalid value for parameter '<{}>': {}", parameter.label(), e.what()));
    }
    filled_.push_back(&parameter);
    if (!parameter.isVariadic()) ++positionalIndex_;
  }

  // Goes from the root down and reports the first command that lacks something, options before
  // parameters, naming all that are missing of that kind. Only then is a group at the end of the
  // path reported.
  void checkComplete() {
    for (const CommandNode* command : result_.path) {
      std::vector<std::string> options;
      for (const auto& option : command->options().options()) {
        if (option->isRequired() && std::find(given_.begin(), given_.end(), option.get()) == given_.end()) {
          options.push_back("'" + option->displayName() + "'");
        }
      }
      std::vector<std::string> parameters;
      for (const auto& parameter : command->options().positionals()) {
        if (parameter->isRequired() && std::find(filled_.begin(), filled_.end(), parameter.get()) == filled_.end()) {
          parameters.push_back("'<" + parameter->label() + ">'");
        }
      }
      if (!options.empty()) return missing(*command, "option", options);
      if (!parameters.empty()) return missing(*command, "parameter", parameters);
    }
    if (current().isGroup()) fail("Missing required subcommand");
  }

  // Sets the error directly because fail() would blame the last command on the path, which need
  // not be the one lacking the names. One name gives "Missing required option: '--input'", several
  // give "options" with commas between.
  void missing(const CommandNode& command, std::string_view kind, const std::vector<std::string>& names) {
    result_.error = UsageError{
        fmt::format("Missing required {}{}: {}", kind, names.size() == 1 ? "" : "s", fmt::join(names, ", ")),
        &command};
  }

  const std::vector<std::string>& arguments_;
  ParseResult result_;
  std::size_t index_ = 0;
  std::size_t positionalIndex_ = 0;      // next open parameter of the current command
  std::vector<const Option*> given_;     // options that occurred, along the whole path
  std::vector<const Positional*> filled_;  // parameters that received a value
};

}  // namespace

CommandLine::CommandLine(const CommandInfo& root) : root_(root, nullptr, nullptr) {}

CommandLine::CommandLine(const CommandInfo& root, std::unique_ptr<Command> leaf)
    : root_(root, std::move(leaf), nullptr) {
  if (root_.isGroup()) throw std::logic_error("a leaf command line needs its command object: " + root_.name());
}

// The result points to nodes inside root_, so it must not be used after this CommandLine is gone.
ParseResult CommandLine::parse(const std::vector<std::string>& arguments) { return Walk(root_, arguments).run(); }

int CommandLine::execute(const std::vector<std::string>& arguments, Terminal& terminal) {
  const ParseResult result = parse(arguments);
  if (result.error) {
    const bool colored = terminal.colored(Stream::Err);
    const std::vector<std::string>& suggestions = result.error->suggestions;
    terminal.write(Stream::Err, errorLine(result.error->message, colored) +
                                    (suggestions.empty() ? usageHelp(*result.error->command, colored)
                                                         : hintLine(suggestions) + "\n"));
    return kExitUsage;
  }
  if (result.request == ParseResult::Request::Help) {
    terminal.write(Stream::Out, usageHelp(*result.requestedBy, terminal.colored(Stream::Out)));
    return kExitSuccess;
  }
  if (result.request == ParseResult::Request::Version) {
    std::string text;
    for (const std::string& line : result.requestedBy->versionLines()) text += line + "\n";
    terminal.write(Stream::Out, text);
    return kExitSuccess;
  }
  try {
    // Set before the call, so that it holds even when call() throws.
    calledCommand_ = true;
    // chosen() is a leaf here, since checkComplete() turns a group into an error. command()
    // returns the same object whose fields the walk filled.
    return result.chosen().command()->call();
  } catch (const std::exception& e) {
    terminal.write(Stream::Err, vaxo::util::throwables::getStackTrace(e));
  } catch (...) {
    terminal.write(Stream::Err, "unknown error\n");
  }
  return kExitFailure;
}

}  // namespace vaxo::gui::tools::cli::parser
