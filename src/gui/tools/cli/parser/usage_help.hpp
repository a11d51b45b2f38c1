#pragma once
// The usage help of one command, as -h/--help prints it and as usage errors
// follow it:
//
//   Usage: vaxo log [OPTIONS] COMMAND
//   utilities for working with vaxolog files.
//
//   Options:
//     -h, --help      Show this help message and exit.
//     -V, --version   Print version information and exit.
//
//   Commands:
//     header   displays information about the log file and header contents.
//
// The synopsis names required options and the parameters; options are listed
// in declaration order with the standard ones last; hidden subcommands are
// left out. With colour, command words are bold, option names yellow and
// value placeholders italic; without it the text carries no escape sequence.

#include <string>
#include <string_view>

#include "gui/tools/cli/parser/command_node.hpp"

namespace vaxo::gui::tools::cli::parser {

std::string usageHelp(const CommandNode& command, bool colored);

// One error line as usage errors print it (bold red with colour).
std::string errorLine(std::string_view message, bool colored);

}  // namespace vaxo::gui::tools::cli::parser
