#include "gui/tools/cli/kinml/kinml_from_urdf_cli.hpp"

#include <exception>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/io/xml/kinml/kinml_format.hpp"
#include "core/io/xml/urdf/mesh_path_rewriter.hpp"
#include "core/io/xml/urdf/urdf_format.hpp"
#include "core/io/xml/urdf/urdf_translator.hpp"
#include "core/io/xml/util/xml_document.hpp"
#include "gui/tools/cli/parser/command_line.hpp"
#include "gui/tools/cli/parser/options.hpp"
#include "gui/tools/config/util/command_output.hpp"
#include "util/atomic_file.hpp"
#include "util/console.hpp"
#include "util/output_place.hpp"
#include "util/replacing_file.hpp"
#include "util/run_inputs.hpp"
#include "util/shown.hpp"
#include "util/throwables.hpp"

namespace vaxo::gui::tools::cli::kinml {
namespace {

using core::io::xml::kinml::KinmlFormat;
using core::io::xml::urdf::UrdfFormat;
using core::io::xml::urdf::UrdfTranslator;
using core::io::xml::util::XSchemaBase;

// A failure as one line: the parse errors carry their position on a line of
// their own.
std::string oneLine(std::string text) {
  for (char& c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return text;
}

// The tag of the first rigid body without a mass: only a floating or planar
// joint's stand-in lacks one.
std::optional<std::string> bodyWithoutMass(const KinmlFormat::Robot& robot) {
  // Document order: each list's next element, its outputs' lists first.
  std::vector<std::pair<const KinmlFormat::ElementList*, std::size_t>> lists{{&robot.getElements(), 0}};
  while (!lists.empty()) {
    auto& [list, next] = lists.back();
    if (next == list->size()) {
      lists.pop_back();
      continue;
    }
    const auto* body = dynamic_cast<const KinmlFormat::RigidBodyElement*>((*list)[next++].get());
    if (body == nullptr) continue;
    if (!body->getMass()) return body->getTag().value_or("null");
    const auto& outputs = body->getOutputs();
    for (auto output = outputs.rbegin(); output != outputs.rend(); ++output) lists.emplace_back(&output->getElements(), 0);
  }
  return std::nullopt;
}

}  // namespace

void KinmlFromUrdfCli::declareOptions(parser::Options& options) {
  options.value({"-i", "--input"}, "Path to input file (.urdf)", input_).required();
  options.value({"-o", "--output"}, "Path to output file (.kinml). Defaults to input directory and name.", output_);
  options.value({"-m", "--mesh-match"}, "Regex for mesh paths. Use () for capture groups.", meshMatch_);
  options.value({"-r", "--mesh-replace"}, "Replacement for mesh paths. Use $1 for capture group 1.", meshReplace_);
}

std::string KinmlFromUrdfCli::defaultOutput(const std::string& input) {
  const std::filesystem::path path(input);
  std::string name = path.filename().string();
  const std::size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.erase(dot);
  name += ".kinml";
  if (!path.has_parent_path()) return name;
  return (path.parent_path() / name).string();
}

int KinmlFromUrdfCli::call() {
  // An unset $OUT in a script names no file: nothing of the working folder is replaced.
  if (output_ && output_->empty()) {
    vaxo::util::console::writeErr("Error: -o can't be empty: ''\n");
    return parser::kExitUsage;
  }
  const std::string input = input_.value_or("");
  std::error_code ignored;
  if (!std::filesystem::exists(input, ignored)) {
    vaxo::util::console::writeErr("Error: Input file not found: " + vaxo::util::shown(input) + "\n");
    return 1;
  }
  // /dev/stdin.kinml or a file in /proc is no place for a robot.
  if (!output_ && vaxo::util::needsOutputName(input)) {
    vaxo::util::console::writeErr("Error: give -o for an input that is not a file: " + vaxo::util::shown(input) + "\n");
    return parser::kExitUsage;
  }
  // The output replaces its file whole: over the input it would leave no URDF.
  if (vaxo::util::isSameFile(input, output_.value_or(defaultOutput(input)))) {
    vaxo::util::console::writeErr("Error: Output file is the input file: " +
                                  vaxo::util::shown(output_.value_or(defaultOutput(input))) + "\n");
    return 1;
  }
  vaxo::util::RunInputs inputs;
  inputs.add(input);
  bool readingInput = false;
  try {
    // A folder, a socket or a link that may not be followed at the output
    // is refused before the robot is read; what is found is what gets written.
    if (!output_) output_ = defaultOutput(input);
    const vaxo::util::OutputPlace place = config::util::locateCommandOutput(*output_);
    // The mesh pattern is the command line's, refused in its own words.
    const UrdfTranslator translator = meshMatch_ && meshReplace_ ? UrdfTranslator(meshMatch_, meshReplace_, true)
                                                                 : UrdfTranslator();
    // What the URDF holds is refused with its name: the reader's words name
    // a place in it, not the file.
    readingInput = true;
    UrdfFormat::Robot urdf = XSchemaBase::readXml(UrdfFormat::SCHEMA(), std::filesystem::path(input));
    const KinmlFormat::Robot robot = translator.translateUrdf(urdf);
    // Refused before anything is written: a tree the reader could not take back.
    KinmlFormat::checkNesting(robot);
    std::ostringstream document;
    try {
      XSchemaBase::writeXml(KinmlFormat::SCHEMA(), robot, static_cast<std::ostream&>(document));
    } catch (const core::io::xml::util::XmlStreamError& e) {
      const std::optional<std::string> unsupported = bodyWithoutMass(robot);
      if (!unsupported) throw;
      throw core::io::xml::util::XmlStreamError(std::string(e.what()) + " (rigid body " + vaxo::util::shown(*unsupported) +
                                                " stands for a floating or planar joint, which has no kinml form)");
    }
    readingInput = false;
    // A missing folder of the output is made, as by every writer.
    vaxo::util::writeFileAtomically(place, *output_, document.view(), vaxo::util::OutputFolder::Make);
    vaxo::util::console::writeOut("Successfully converted " + vaxo::util::shown(input) + " to " +
                                  vaxo::util::shown(*output_) + "\n");
    return 0;
  } catch (const std::exception& e) {
    std::string text = vaxo::util::shown(oneLine(vaxo::util::throwables::describe(e)));
    const std::string name = vaxo::util::shown(input);
    // The mesh pattern is the command line's: its refusal names the pattern.
    const bool aboutPattern = dynamic_cast<const core::io::xml::urdf::MeshPatternError*>(&e) != nullptr;
    if (readingInput && !aboutPattern && text.find(name) == std::string::npos) text = name + ": " + text;
    vaxo::util::console::writeErr("Error: " + text + "\n");
    return 1;
  }
}

}  // namespace vaxo::gui::tools::cli::kinml
