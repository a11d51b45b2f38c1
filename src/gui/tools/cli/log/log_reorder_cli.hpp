#pragma once
// `vaxo log reorder`: rewrites logs with a new address map, the devices
// named by zero-based indexes of the old map in the order given; indexes
// outside the map are skipped. Entries of the kept devices are copied byte
// for byte in their order, all others (and stray bytes) are dropped. The
// output is the output folder (--output-dir, else the input's folder)
// joined with the input's name up to its last ".", the suffix and
// ".vaxolog".
//
// Each input and its header are read before its output is touched, an
// output that would be the input (an empty suffix in the input's folder)
// is refused, as are two inputs that give one output and a suffix with a
// "/" (exit code 2), and the new log is written to a temporary file renamed into
// place only when complete: a failure keeps an earlier output as it was.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "gui/tools/config/mixin/base_cli.hpp"
#include "util/output_place.hpp"

namespace vaxo::gui::tools::cli::log {

class LogReorderCli final : public config::mixin::BaseCli {
 public:
  static constexpr parser::CommandInfo kInfo{"reorder", "re-orders or filters device ids of vaxolog files."};

 protected:
  void declareCommandOptions(parser::Options& options) override;
  void run() override;

 private:
  std::filesystem::path outputOf(const std::filesystem::path& absolute) const;
  void reorder(const std::filesystem::path& input, vaxo::util::OutputPlace place) const;

  std::vector<std::filesystem::path> inputs_;
  std::optional<std::filesystem::path> outputDir_;
  std::vector<std::int32_t> indexes_;
  std::string suffix_ = "-reordered";
};

}  // namespace vaxo::gui::tools::cli::log
