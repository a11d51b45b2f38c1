#pragma once
// `vaxo log header`: prints a log's header as a table of fields (wall-clock
// start, time offset, local start time) and a table of its devices, one row
// per address-map index. With any of --info, --statistics, --network and
// --firmware the log is read on until every device has logged an info
// reply, and the chosen columns come from those replies; a log in which
// some device never did gets "Log does not contain info messages: <log>"
// on standard error and the index column alone.
//
// Texts from the log are data: every device-table cell is escaped. The
// wall-clock start is the start time plus the offset, saturated instead of
// overflowing, in the host's time zone.

#include <filesystem>
#include <optional>

#include "gui/tools/config/mixin/base_cli.hpp"

namespace vaxo::gui::tools::cli::log {

class LogHeaderCli final : public config::mixin::BaseCli {
 public:
  static constexpr parser::CommandInfo kInfo{"header", "displays information about the log file and header contents."};

  bool needsInfo() const { return info_ || firmware_ || network_ || statistics_; }

 protected:
  void declareCommandOptions(parser::Options& options) override;
  void run() override;

 private:
  // Reads the log at input (absolute) and prints its table.
  void print(const std::filesystem::path& input);

  std::optional<std::filesystem::path> input_;
  bool info_ = false;
  bool firmware_ = false;
  bool network_ = false;
  bool statistics_ = false;
};

}  // namespace vaxo::gui::tools::cli::log
