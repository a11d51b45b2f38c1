#include "gui/tools/cli/vaxo_config_cli.hpp"

#include <cstdlib>
#include <exception>
#include <memory>
#include <string_view>

#include "gui/tools/cli/parser/command_line.hpp"
#include "gui/tools/cli/vaxo_cli.hpp"
#include "util/console.hpp"
#include "util/shown.hpp"
#include "util/throwables.hpp"

namespace vaxo::gui::tools::cli {
namespace {

using Texts = std::vector<std::string>;

Texts from(const Texts& arguments, std::size_t first) {
  return first >= arguments.size() ? Texts() : Texts(arguments.begin() + static_cast<std::ptrdiff_t>(first),
                                                     arguments.end());
}

VaxoConfigCLI::Translation internalCommand(const Texts& arguments) {
  const std::string_view second = arguments.size() > 1 ? std::string_view(arguments[1]) : std::string_view();
  if (second == "calibration") return {{"internal", "calibrate"}, from(arguments, 2)};
  if (second == "errorlog" || second == "getinfo" || second == "getfbk") {
    Texts rest = from(arguments, 1);
    if (rest.front().starts_with("get")) rest.front().erase(0, 3);
    return {{"internal", "poll"}, rest};
  }
  if (second == "readlog") return {{"internal", "readlog"}, from(arguments, 2)};
  if (second == "program") return {{"internal", "program"}, from(arguments, 2)};
  return {{"internal", "send"}, from(arguments, 1)};
}

const parser::CommandNode* find(const parser::CommandNode& root, const Texts& path) {
  const parser::CommandNode* node = &root;
  for (const std::string& word : path) {
    if (node == nullptr) break;
    node = node->findSubcommand(word);
  }
  return node;
}

}  // namespace

VaxoConfigCLI::Translation VaxoConfigCLI::translate(const Texts& arguments) {
  if (arguments.empty()) return {{"device", "send"}, {}};
  const std::string& first = arguments.front();
  if (first == "internal") return internalCommand(arguments);
  if (first == "convertlog") return {{"log", "convert"}, from(arguments, 1)};
  if (first == "preloadobj") return {{"kinml", "compile-mesh"}, from(arguments, 1)};
  if (first == "urdf2kinml") return {{"kinml", "from-urdf"}, from(arguments, 1)};
  if (first == "filterlog") return {{"log", "reorder"}, from(arguments, 1)};
  return {{"device", "send"}, arguments};
}

int VaxoConfigCLI::execute(const Texts& arguments) {
  const Translation translation = translate(arguments);
  try {
    parser::CommandLine tree(VaxoCLI::kInfo);
    VaxoCLI::declare(tree.root());
    const parser::CommandNode* node = find(tree.root(), translation.command);
    if (node == nullptr || node->isGroup() || !node->origin()) {
      std::string path;
      for (const std::string& word : translation.command) path += (path.empty() ? "" : " ") + word;
      vaxo::util::console::writeErr("The command '" + vaxo::util::shown(path) + "' is not available in this build.\n");
      return parser::kExitFailure;
    }
    // A new object of the command's class, its own root: its usage help and
    // errors name only its own word. Its version lines stay the tool's.
    parser::CommandInfo info = *node->origin()->info;
    if (info.version == nullptr) info.version = VaxoCLI::kInfo.version;
    parser::CommandLine line(info, node->origin()->make());
    return line.execute(translation.arguments);
  } catch (const std::exception& e) {
    // Only a faulty tree gets here: the parser reports everything else.
    vaxo::util::console::writeErr(vaxo::util::throwables::getStackTrace(e));
    return parser::kExitFailure;
  }
}

void VaxoConfigCLI::main(const Texts& arguments) {
  std::exit(vaxo::util::console::finishStandardOutput(execute(arguments)));
}

}  // namespace vaxo::gui::tools::cli
