// Arbitrary bytes as a command line, split into arguments at zero bytes,
// parsed and run over a small tree with every kind of option, parameter,
// group and hidden command. The invariants: no crash and no sanitizer
// report; the exit code is 0, 1 or 2; a usage error (2) prints on standard
// error only, ending in the usage help or in a hint; a hint names only
// declared, visible names, each at most two edits from what was typed; the
// edit distance is symmetric and never above the longer text's length.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "gui/tools/cli/parser/suggestions.hpp"
#include "test_tree.hpp"

namespace {

using namespace vaxo::gui::tools::cli::parser;

void check(bool condition) {
  if (!condition) std::abort();
}

std::vector<std::string> argumentsOf(std::string_view bytes) {
  std::vector<std::string> arguments;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = bytes.find('\0', start);
    arguments.emplace_back(bytes.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return arguments;
}

// Every declared name of the tree's visible commands and their options.
void collectNames(const CommandNode& command, std::vector<std::string>& names) {
  for (const auto& option : command.options().options()) {
    names.insert(names.end(), option->names().begin(), option->names().end());
  }
  for (const auto& sub : command.subcommands()) {
    if (sub->hidden()) continue;
    names.push_back(sub->name());
    collectNames(*sub, names);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> arguments = argumentsOf(bytes);

  testing::TestTree tree;
  testing::RecordingTerminal terminal;
  const int code = tree.line.execute(arguments, terminal);
  check(code == 0 || code == 1 || code == 2);
  if (code == 2) {
    check(terminal.out.empty() && !terminal.err.empty() && terminal.err.back() == '\n');
    // The typed words are part of the message, so only the last hint or
    // usage line is the parser's own.
    const std::size_t hint = terminal.err.rfind("\nDid you mean '");
    const std::size_t usage = terminal.err.rfind("\nUsage: tool");
    check(hint != std::string::npos || usage != std::string::npos);
    if (hint != std::string::npos && (usage == std::string::npos || usage < hint)) {
      std::vector<std::string> names = {"-h", "--help", "-V", "--version"};
      collectNames(tree.line.root(), names);
      // Each quoted name of the hint is a declared one.
      std::size_t at = hint;
      while ((at = terminal.err.find('\'', at + 1)) != std::string::npos) {
        const std::size_t close = terminal.err.find('\'', at + 1);
        check(close != std::string::npos);
        const std::string name = terminal.err.substr(at + 1, close - at - 1);
        check(std::find(names.begin(), names.end(), name) != names.end());
        at = close;
      }
    }
  }

  // The distance between the first two arguments, both ways.
  if (arguments.size() >= 2) {
    const std::size_t forth = editDistance(arguments[0], arguments[1]);
    check(forth == editDistance(arguments[1], arguments[0]));
    check(forth <= std::max(arguments[0].size(), arguments[1].size()));
    check((forth == 0) == (arguments[0] == arguments[1]));
    for (const std::string& name : closestNames(arguments[0], {arguments[1]})) {
      check(editDistance(arguments[0], name) <= kMaxSuggestionDistance);
    }
  }
  return 0;
}
