#pragma once
// `vaxo kinml compile-mesh <baseDir>`: compiles each OBJ file of a folder,
// with its MTL materials and textures, into a ".fxobj" file beside it
// (doc/fxobj_format.md). Regular files (symbolic links followed) whose path
// ends in ".obj" are compiled in name order; sub-folders are not entered.
// Each file prints "finished <output> in <n>ms", or "failed to convert
// <path>: <reason>" and the next file follows. Outputs are replaced whole
// (temporary file, sync, rename), so a failure keeps an earlier output.
//
// No output goes over a file that any model of the run is made from: before
// the first is written, an output that is one of the OBJ files, or one of the
// libraries and images any of them names, by path or by inode and whether or
// not that file exists yet, fails its file ("Output file is the input file:
// <output>"), and so does an output name where a socket or folder
// stands; those inputs are the run's (RunInputs) for the whole run, and
// none stays open once it is read. Two files whose outputs lead to one file
// ("a.obj.obj" and "a.fxobj.obj", or two links to one file made or not yet
// made) are both refused before any is converted ("Inputs <a> and <b> give
// the same output <output>") and count as failed. The exit code is 1 when
// any file failed or the folder cannot be
// listed.

#include <filesystem>
#include <optional>
#include <vector>

#include "gui/tools/config/mixin/base_cli.hpp"
#include "util/output_place.hpp"
#include "util/run_inputs.hpp"

namespace vaxo::gui::tools::cli::kinml {

class KinmlCompileMeshCli final : public config::mixin::BaseCli {
 public:
  static constexpr parser::CommandInfo kInfo{
      "compile-mesh", "converts 3D mesh files (.obj) to a binary format that can be loaded into Lumetra more efficiently."};

  // Compiles one OBJ file into its output, already located there; throws
  // on any failure, printing nothing then.
  void convertObjToProto(const std::filesystem::path& path, vaxo::util::OutputPlace place);

 protected:
  void declareCommandOptions(parser::Options& options) override;
  void run() override;

 private:
  // Prints the refusal of every two sources whose outputs lead to one
  // target (targets[i]: where source i's output leads, outputTarget), and
  // returns which sources were refused.
  std::vector<bool> refuseSharedOutputs(const std::vector<std::filesystem::path>& sources,
                                        const std::vector<std::filesystem::path>& targets);
  // Locates every output, keeping in places what was found at each, then
  // marks in `refused` and prints each source whose output is a place no
  // output may go or a file some source reads (by path or inode, made or
  // not); adds every file read to inputs.
  void refuseOutputsOverInputs(const std::vector<std::filesystem::path>& sources,
                               const std::vector<std::filesystem::path>& targets, std::vector<bool>& refused,
                               vaxo::util::RunInputs& inputs, std::vector<vaxo::util::OutputPlace>& places);

  std::filesystem::path baseDir_;
};

}  // namespace vaxo::gui::tools::cli::kinml
