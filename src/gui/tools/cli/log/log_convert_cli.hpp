#pragma once
// `vaxo log convert`: one output file per input log, in the order given,
// through the converter of the chosen format and view. The output is the
// output folder (--output-dir as typed, else the input's folder) joined
// with the input's name up to its last "." plus the format's extension.
//
// Each input is checked to exist and, with its header, to be readable
// before its output or the output folder is touched; an output that would
// be the input itself is refused. Outputs appear under their final names
// only when complete (see LogToCsvConverter). Files converted before a
// failure stay. The MAT format is not available yet: choosing it (the
// default) fails with one line and exit code 1.

#include <filesystem>
#include <optional>
#include <vector>

#include "gui/tools/config/mixin/base_cli.hpp"
#include "util/os.hpp"

namespace vaxo::gui::tools::cli::log {

class LogConvertCli final : public config::mixin::BaseCli {
 public:
  static constexpr parser::CommandInfo kInfo{"convert", "converts vaxolog files to other file formats."};

  enum class Format { csv, mat };
  enum class View { simple, full, io, mobile, debug };

 protected:
  void declareCommandOptions(parser::Options& options) override;
  void run() override;

 private:
  std::vector<std::filesystem::path> inputs_;
  std::optional<std::filesystem::path> outputDir_;
  Format format_ = Format::mat;
  View view_ = View::simple;
};

}  // namespace vaxo::gui::tools::cli::log
