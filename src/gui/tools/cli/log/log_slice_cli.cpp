#include "gui/tools/cli/log/log_slice_cli.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "clique/components/progress_bar.hpp"
#include "core/io/binary/raw/buffered_input_channel.hpp"
#include "core/io/binary/vaxolog/log_format.hpp"
#include "core/io/binary/vaxolog/vaxo_log_reader.hpp"
#include "core/io/binary/vaxolog/vaxo_log_writer.hpp"
#include "gui/tools/cli/log/log_paths.hpp"
#include "gui/tools/cli/parser/options.hpp"
#include "gui/tools/config/util/command_output.hpp"
#include "gui/tools/config/util/return_code_error.hpp"
#include "util/console.hpp"
#include "util/output_place.hpp"
#include "util/replacing_file.hpp"
#include "util/run_inputs.hpp"
#include "util/shown.hpp"

namespace vaxo::gui::tools::cli::log {

namespace {

namespace vaxolog = core::io::binary::vaxolog;
using config::util::ReturnCodeError;

constexpr std::int64_t kMaxInt64 = std::numeric_limits<std::int64_t>::max();
// 2^63, the first double above every signed 64-bit value.
constexpr double kInt64Limit = 9223372036854775808.0;

// A double that is known to be finite and at least 0, as an integer:
// truncated toward zero, held at the largest value beyond it.
std::int64_t toInt64Saturated(double value) {
  if (!(value < kInt64Limit)) return kMaxInt64;
  return static_cast<std::int64_t>(value);
}

std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) {
  std::int64_t sum = 0;
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  return b > 0 ? kMaxInt64 : std::numeric_limits<std::int64_t>::min();
}

bool isFraction(double value) { return value >= 0.0 && value <= 1.0; }

// Whole percents of the window consumed at pos, 0 to 100; a window of
// nothing is consumed at once.
std::int32_t percentOf(std::int64_t pos, std::int64_t start, std::int64_t end) {
  if (end <= start) return 100;
  const double percent =
      static_cast<double>(pos - start) / static_cast<double>(end - start) * 100.0;
  return static_cast<std::int32_t>(std::clamp(percent, 0.0, 100.0));
}

void complete(std::optional<clique::components::ProgressBar>& bar) {
  if (bar && !bar->isDone()) bar->tick(std::max(1, bar->total() - bar->currentTick()));
}

}  // namespace

void LogSliceCli::declareCommandOptions(parser::Options& o) {
  o.value({"-i", "--input"}, "Path to input .vaxolog file.", input_).required();
  o.value({"-o", "--output"}, "Path to the output .vaxolog file.", output_).required();
  o.value({"--min-fraction"}, "Minimum file fraction [0.0 to 1.0] to start reading.", minFraction_);
  o.value({"--max-fraction"}, "Maximum file fraction [0.0 to 1.0] to stop reading.", maxFraction_);
  o.value({"--min-time"}, "Minimum relative timestamp in seconds to keep.", minTime_);
  o.value({"--max-time"}, "Maximum relative timestamp in seconds to keep. Use 'inf' for end of file.", maxTime_);
}

void LogSliceCli::run() {
  if (!input_ || !output_) throw ReturnCodeError::error("no input files selected");
  if (!(minTime_ >= 0.0)) throw ReturnCodeError::error("min time can't be negative");
  if (!(maxTime_ >= 0.0)) throw ReturnCodeError::error("max time can't be negative");
  if (!isFraction(minFraction_)) throw ReturnCodeError::error("min fraction must be between [0-1]");
  if (!isFraction(maxFraction_)) throw ReturnCodeError::error("max fraction must be between [0-1]");
  if (maxFraction_ < minFraction_) throw ReturnCodeError::error("min fraction can't be larger than max fraction");
  // Such a window selects nothing; it would only replace a good output with an empty log.
  if (maxTime_ < minTime_) throw ReturnCodeError::error("min time can't be larger than max time");

  const std::filesystem::path input = absoluteInput(*input_);
  std::error_code error;
  if (!std::filesystem::is_regular_file(input, error)) throw ReturnCodeError::error("File not found: %s", vaxo::util::shown(input.native()));
  checkNotEmpty("-o", output_);
  // Refused as typed, before anything is read: "part/" names no file, nor
  // does a socket or a folder there take one. What is found is what gets written.
  const vaxo::util::OutputPlace place = config::util::locateCommandOutput(*output_);
  logger().printVerbose("Reading " + vaxo::util::shown(input_->native()) + " ...");
  checkNotInput(input, *output_);
  vaxo::util::RunInputs inputs;
  inputs.add(input);
  withFailuresNamed("slice", input, [&] { copy(input, place); });
}

void LogSliceCli::copy(const std::filesystem::path& input, const vaxo::util::OutputPlace& place) {
  // Standard output as the output holds the log alone: no bar drawn there.
  const bool onStandardOutput = vaxo::util::isStandardOutput(place);
  // Named as given in every line.
  const std::filesystem::path& output = *output_;
  std::unique_ptr<core::io::binary::raw::BufferedFileInputChannel> channel =
      core::io::binary::raw::BufferedInputChannel::openFile(input);
  core::io::binary::raw::BufferedFileInputChannel& file = *channel;
  const std::unique_ptr<vaxolog::VaxoLogReader> reader = vaxolog::VaxoLogReader::wrapFile(std::move(channel), input);
  const std::int64_t length = file.length();
  const vaxolog::LogHeader::ImmutableLogHeader header = reader->readHeader();
  // Where the first record after the header begins: the reader has already
  // taken the magic that ended the header.
  const bool magicInHand = reader->getCurrentMagic() != vaxolog::NO_MAGIC;
  const std::int64_t headerEnd = file.getFilePointer() - (magicInHand ? vaxolog::kMagicSize : 0);

  vaxo::util::ReplacingFile target(place, output);
  if (target.madeFolder()) logger().printInfo("Created output directory %s", vaxo::util::shown(output.parent_path().native()));
  const std::unique_ptr<vaxolog::VaxoLogWriter> writer =
      vaxolog::VaxoLogWriter::adoptFile(target.takeDescriptor(), output.string());
  logger().printInfo("Copying header");
  writer->writeHeader(header);

  // Fractions are within [0, 1], so both products lie within [0, length].
  const std::int64_t startByte =
      std::max(headerEnd, toInt64Saturated(std::floor(static_cast<double>(length) * minFraction_)));
  const std::int64_t endByte =
      std::max(startByte, toInt64Saturated(std::ceil(static_cast<double>(length) * maxFraction_)));
  logger().printVerbose("Limiting to reading bytes from %d to %d", startByte, endByte);

  vaxolog::LogEntry entry;
  bool entryInHand = false;  // the reader has moved past the header's end
  std::int64_t minTimestamp = 0;
  std::int64_t maxTimestamp = kMaxInt64;
  if (minTime_ != 0.0 || std::isfinite(maxTime_)) {
    std::int64_t reference = header.getStartTime();
    if (reference == -1) {
      logger().printInfo("The log header does not contain start time information. Using the timestamp of the first entry.");
      entryInHand = true;
      if (reader->hasNextEntry()) {
        reference = reader->readNextEntry(entry).timestamp;
      } else {
        logger().printError("Could not determine start time. Using zero.");
        reference = 0;
      }
    }
    if (minTime_ > 0.0) {
      minTimestamp = saturatingAdd(reference, toInt64Saturated(minTime_ * 1e6));
      logger().printVerbose("Minimum timestamp: %d", minTimestamp);
    }
    if (std::isfinite(maxTime_)) {
      maxTimestamp = saturatingAdd(reference, toInt64Saturated(maxTime_ * 1e6));
      logger().printVerbose("Maximum timestamp: %d", maxTimestamp);
    }
  }

  logger().printVerbose("Jumping to starting point");
  if (entryInHand || startByte != headerEnd) {
    reader->rewind();
    file.seek(startByte);
  }

  logger().printInfo("Copying entries...");
  // Redrawn in place, the bar is for a terminal only: a file or a pipe would keep every frame.
  std::optional<clique::components::ProgressBar> bar;
  if (vaxo::util::console::outputIsTerminal() && !onStandardOutput) bar.emplace(100);
  std::int32_t lastPercent = -1;
  std::int64_t copied = 0;
  std::int64_t firstTimestamp = -1;
  std::int64_t lastTimestamp = -1;
  while (reader->hasNextEntry()) {
    reader->readNextEntry(entry);
    const std::int64_t pos = file.getFilePointer();
    const std::int32_t percent = percentOf(pos, startByte, endByte);
    if (percent - lastPercent >= 1) {
      if (bar && percent == 0) {
        bar->render();
      } else if (bar) {
        bar->tickAnimated(percent - std::max(lastPercent, 0));
      }
      lastPercent = percent;
    }
    if (pos > endByte) {
      complete(bar);
      logger().printInfo("Stopping due to reaching end of file selection.");
      break;
    }
    if (entry.timestamp > maxTimestamp) {
      complete(bar);
      logger().printInfo("Stopping due to reaching maximum timestamp.");
      break;
    }
    if (entry.timestamp < minTimestamp) continue;
    writer->writeEntry(entry);
    ++copied;
    if (firstTimestamp == -1 && copied == 1) firstTimestamp = entry.timestamp;
    lastTimestamp = entry.timestamp;
  }
  complete(bar);
  const double span = copied == 0 ? 0.0 : static_cast<double>(lastTimestamp - firstTimestamp) * 0.000001;
  logger().printInfo("Finished. Copied a total of %d entries spanning %.3f seconds", copied, span);
  // A slice may stop before the end: a log written again in place
  // meanwhile is not the one whose bytes were copied.
  reader->requireUnchanged();
  writer->close();
  reader->close();
  target.commit();
  if (target.replaces()) logger().printInfo("Replaced existing output file %s", vaxo::util::shown(output.native()));
}

}  // namespace vaxo::gui::tools::cli::log
