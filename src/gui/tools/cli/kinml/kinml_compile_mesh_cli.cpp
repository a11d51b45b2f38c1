#include "gui/tools/cli/kinml/kinml_compile_mesh_cli.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "gui/scene3d/fx_model_writer.hpp"
#include "gui/scene3d/fx_protos.hpp"
#include "gui/tools/config/util/command_output.hpp"
#include "importers/obj_importer.hpp"
#include "util/atomic_file.hpp"
#include "util/output_place.hpp"
#include "util/replacing_file.hpp"
#include "util/run_inputs.hpp"
#include "util/shown.hpp"

namespace vaxo::gui::tools::cli::kinml {

namespace {

using config::util::ReturnCodeError;

bool endsWithObj(const std::filesystem::path& path) {
  const std::string text = path.string();
  return text.size() >= 4 && text.compare(text.size() - 4, 4, ".obj") == 0;
}

}  // namespace

void KinmlCompileMeshCli::declareCommandOptions(parser::Options& o) { o.positional("baseDir", "", baseDir_); }

void KinmlCompileMeshCli::run() {
  std::error_code error;
  if (!std::filesystem::is_directory(baseDir_, error)) {
    throw ReturnCodeError::error("Not a folder: %s", vaxo::util::shown(baseDir_.native()));
  }
  std::vector<std::filesystem::path> sources;
  std::vector<std::filesystem::path> dangling;  // links named as models that lead to no file yet
  std::filesystem::directory_iterator entries(baseDir_, error);
  if (error) throw ReturnCodeError::error("Cannot list %s: %s", vaxo::util::shown(baseDir_.native()), error.message());
  for (const auto& entry : entries) {
    if (!endsWithObj(entry.path())) continue;
    std::error_code statError;
    // is_regular_file follows symbolic links; a dangling one is no model of
    // this run, but the file it leads to would be one of the next.
    if (entry.is_regular_file(statError)) {
      sources.push_back(entry.path());
    } else if (entry.is_symlink(statError) &&
               std::filesystem::status(entry.path(), statError).type() == std::filesystem::file_type::not_found) {
      dangling.push_back(entry.path());
    }
  }
  std::sort(sources.begin(), sources.end());

  // Where each output leads, links followed, made or not: two links to one
  // file not yet made are one output, and an input by its path is one.
  std::vector<std::filesystem::path> targets;
  targets.reserve(sources.size());
  for (const std::filesystem::path& source : sources) {
    targets.push_back(vaxo::util::outputTarget(scene3d::FxProtos::getCachedObjPath(source)));
  }
  std::vector<bool> refused = refuseSharedOutputs(sources, targets);
  vaxo::util::RunInputs inputs;
  // By where they lead: an output there would be read back as a model by the next run.
  for (const std::filesystem::path& link : dangling) inputs.add(link);
  std::vector<vaxo::util::OutputPlace> places(sources.size());
  refuseOutputsOverInputs(sources, targets, refused, inputs, places);
  auto failed = static_cast<std::size_t>(std::count(refused.begin(), refused.end(), true));
  for (std::size_t i = 0; i < sources.size(); ++i) {
    if (refused[i]) continue;
    const std::filesystem::path& source = sources[i];
    try {
      convertObjToProto(source, std::move(places[i]));
    } catch (const std::exception& e) {
      ++failed;
      const char* reason = e.what();
      logger().printError(fmt::format("failed to convert {}: {}", vaxo::util::shown(source.native()),
                                      reason != nullptr && *reason != '\0' ? reason : "null"));
    }
  }
  if (failed > 0) {
    throw ReturnCodeError::error("%s of %s files failed to convert", std::to_string(failed),
                                 std::to_string(sources.size()));
  }
}

std::vector<bool> KinmlCompileMeshCli::refuseSharedOutputs(const std::vector<std::filesystem::path>& sources,
                                                           const std::vector<std::filesystem::path>& targets) {
  // The output name replaces every ".obj" of the file name, so names that
  // differ in ".obj" against ".fxobj" meet in one output, where the later
  // model would silently replace the earlier one.
  std::vector<bool> refused(sources.size(), false);
  std::map<std::filesystem::path, std::size_t> firstOf;  // normalised output -> its first source
  for (std::size_t i = 0; i < sources.size(); ++i) {
    const auto [first, added] = firstOf.try_emplace(targets[i], i);
    if (added) continue;
    const std::filesystem::path& earlier = sources[first->second];
    logger().printError(fmt::format("Inputs {} and {} give the same output {}", vaxo::util::shown(earlier.native()),
                                    vaxo::util::shown(sources[i].native()),
                                    vaxo::util::shown(scene3d::FxProtos::getCachedObjPath(earlier).native())));
    refused[first->second] = true;
    refused[i] = true;
  }
  return refused;
}

void KinmlCompileMeshCli::refuseOutputsOverInputs(const std::vector<std::filesystem::path>& sources,
                                                  const std::vector<std::filesystem::path>& targets,
                                                  std::vector<bool>& refused, vaxo::util::RunInputs& inputs,
                                                  std::vector<vaxo::util::OutputPlace>& places) {
  // Every output is located before any model is read; what stands there is
  // what gets written.
  for (std::size_t i = 0; i < sources.size(); ++i) {
    if (refused[i]) continue;
    try {
      places[i] = config::util::locateCommandOutput(scene3d::FxProtos::getCachedObjPath(sources[i]));
    } catch (const std::exception& e) {
      refused[i] = true;
      logger().printError(fmt::format("failed to convert {}: {}", vaxo::util::shown(sources[i].native()), e.what()));
    }
  }
  // Every file any model reads, by inode and by the one spelling of its
  // path, looked up in a set, so that a run of many models costs no more per
  // model. A library or image named but not made yet is one by where its
  // name leads, through its links, a dangling one too: a model's output
  // there would be read back by a later model as its texture in this run,
  // and refused as its input in the next.
  for (const std::filesystem::path& source : sources) {
    std::vector<std::filesystem::path> files;
    try {
      files = importers::ObjImporter::listFiles(source);
    } catch (const std::exception&) {
      continue;  // an OBJ file that can't be read fails when it is converted
    }
    for (const std::filesystem::path& file : files) inputs.add(file);
  }
  for (std::size_t i = 0; i < sources.size(); ++i) {
    if (refused[i]) continue;
    if (inputs.contains(targets[i])) {
      refused[i] = true;
      logger().printError(fmt::format(
          "failed to convert {}: Output file is the input file: {}", vaxo::util::shown(sources[i].native()),
          vaxo::util::shown(scene3d::FxProtos::getCachedObjPath(sources[i]).native())));
    }
  }
}

void KinmlCompileMeshCli::convertObjToProto(const std::filesystem::path& path, vaxo::util::OutputPlace place) {
  const auto start = std::chrono::steady_clock::now();
  const std::filesystem::path output = scene3d::FxProtos::getCachedObjPath(path);
  std::vector<std::filesystem::path> filesRead;
  const importers::Model3D model = importers::ObjImporter::load(path, filesRead);
  // The output was compared with every file the run reads (run()); nor may
  // a clean-up of leftovers beside the output take one of them for a killed
  // run's partial file, whatever its name (run() adds the run's).
  vaxo::util::RunInputs inputs;
  for (const std::filesystem::path& file : filesRead) inputs.add(file);
  // The compiled model is written as it is made, its textures' pixels
  // straight from the model, so that they are held once.
  vaxo::util::writeFileAtomically(std::move(place), output,
                                  [&model](const std::function<void(std::string_view)>& write) {
                                    scene3d::FxModelWriter::write(model, write);
                                  });
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  logger().printInfo(fmt::format("finished {} in {}ms", vaxo::util::shown(output.native()), elapsed.count()));
}

}  // namespace vaxo::gui::tools::cli::kinml
