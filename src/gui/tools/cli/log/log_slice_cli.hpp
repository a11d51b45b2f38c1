#pragma once
// `vaxo log slice`: copies a log's header and those entries that lie inside
// a byte window of the file (fractions of its size) and inside a time
// window (seconds after the header's start time, else after the first
// entry's time). Reading starts with a seek to the window and the reader's
// search for the next entry; a progress bar shows how much of the byte
// window has been read.
//
// The windows are computed without overflow: times in microseconds and
// their sums saturate (a --max-time beyond the clock's range means no
// limit), a window of zero bytes counts as read in full, and every
// conversion of a double to an integer is range-checked. The input and its
// header are read before the output is touched, an output that is the
// input is refused, and the new log appears under its name only when
// complete: a failure keeps an earlier output as it was.

#include <filesystem>
#include <limits>
#include <optional>

#include "gui/tools/config/mixin/base_cli.hpp"
#include "util/output_place.hpp"

namespace vaxo::gui::tools::cli::log {

class LogSliceCli final : public config::mixin::BaseCli {
 public:
  static constexpr parser::CommandInfo kInfo{"slice", "creates a new log file that is a subset of the original log."};

 protected:
  void declareCommandOptions(parser::Options& options) override;
  void run() override;

 private:
  // Copies the window of the log at input (absolute) into the output found at place.
  void copy(const std::filesystem::path& input, const vaxo::util::OutputPlace& place);

  std::optional<std::filesystem::path> input_;
  std::optional<std::filesystem::path> output_;
  double minFraction_ = 0.0;
  double maxFraction_ = 1.0;
  double minTime_ = 0.0;
  double maxTime_ = std::numeric_limits<double>::infinity();
};

}  // namespace vaxo::gui::tools::cli::log
