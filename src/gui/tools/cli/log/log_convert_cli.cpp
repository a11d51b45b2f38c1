/*
 * Turns each input log into one CSV or MAT file, in two passes over the inputs. The first settles
 * every output before any log is converted: names are derived, checked against each other and
 * against the inputs, and the places found are kept by input index. The second checks one input at
 * a time and hands its place to a single converter shared by the whole run. A throw in the second
 * pass ends the run, so later inputs stay unconverted.
 */
#include "gui/tools/cli/log/log_convert_cli.hpp"

#include <memory>
#include <string>
#include <utility>

#include "core/io/csv/log_to_csv_converter.hpp"
#include "core/io/mat/log_to_mat_converter.hpp"
#include "gui/tools/cli/log/log_paths.hpp"
#include "gui/tools/cli/parser/options.hpp"
#include "gui/tools/cli/parser/value_converters.hpp"
#include "gui/tools/config/util/command_output.hpp"
#include "gui/tools/config/util/return_code_error.hpp"
#include "util/output_place.hpp"
#include "util/run_inputs.hpp"
#include "util/shown.hpp"

namespace vaxo::gui::tools::cli::log {

namespace {

using config::util::ReturnCodeError;
using vaxo::util::FeedbackView;

struct ViewName {
  LogConvertCli::View view;
  const char* name;
  FeedbackView feedbackView;
};

// An enumerator added to View needs a row here: --view offers just these names, and entryOf
// answers with the first row for a view it does not find.
constexpr ViewName kViews[] = {
    {LogConvertCli::View::simple, "simple", FeedbackView::Simple},
    {LogConvertCli::View::full, "full", FeedbackView::Full},
    {LogConvertCli::View::io, "io", FeedbackView::IO},
    {LogConvertCli::View::mobile, "mobile", FeedbackView::Mobile},
    {LogConvertCli::View::debug, "debug", FeedbackView::Debug},
};

// The reference points into the constant table, so it stays valid for the whole run.
const ViewName& entryOf(LogConvertCli::View view) {
  for (const ViewName& entry : kViews) {
    if (entry.view == view) return entry;
  }
  return kViews[0];
}

}  // namespace

void LogConvertCli::declareCommandOptions(parser::Options& o) {
  o.list({"-i", "--input"}, "Path to input .vaxolog file. May occur more than once", inputs_).required();
  o.value({"-o", "--output-dir"}, "Output directory. Defaults to the same as the input file", outputDir_);
  o.value({"--format"}, "Result format, e.g., 'mat' or 'csv'.", format_,
          parser::choices<Format>({{"csv", Format::csv}, {"mat", Format::mat}}));
  // Built from kViews, so the names accepted on the command line and the views handed to the
  // converters come from one table.
  std::vector<std::pair<std::string, View>> views;
  for (const ViewName& entry : kViews) views.emplace_back(entry.name, entry.view);
  o.value({"--view"}, "Feedback view of the result, e.g., 'full'.", view_, parser::choices<View>(std::move(views)));
}

void LogConvertCli::run() {
  if (inputs_.empty()) throw ReturnCodeError::error("no input files selected");
  checkNotEmpty("-o", outputDir_);
  const ViewName& view = entryOf(view_);
  std::unique_ptr<core::io::csv::LogConverter> converter;
  if (format_ == Format::mat) {
    converter = std::make_unique<core::io::mat::LogToMatConverter>(view.feedbackView);
  } else {
    converter = core::io::csv::LogToCsvConverter::createCsvConverter(view.feedbackView);
  }
  const char* extension = format_ == Format::mat ? ".mat" : ".csv";

  // Output path without its extension. For /logs/a.vaxolog this is /logs/a, or out/a when -o is
  // out.
  const auto baseOf = [this](const std::filesystem::path& absolute) {
    const std::filesystem::path folder = outputDir_ ? *outputDir_ : absolute.parent_path();
    return folder / baseNameOf(absolute);
  };
  // Without -o the output's folder comes from the input as well as its name, so the input itself
  // has to name a place.
  if (!outputDir_) {
    for (const std::filesystem::path& input : inputs_) checkNamesAPlace(input);
  }
  // The extension is appended as text: replace_extension would turn a base of run.1 into run.csv,
  // where this gives run.1.csv.
  const auto outputOf = [&](const std::filesystem::path& absolute) {
    return std::filesystem::path(baseOf(absolute).string() + extension);
  };
  // Every input is registered before the check below, so an output is also held against inputs
  // that come later in the list.
  vaxo::util::RunInputs inputs;
  for (const std::filesystem::path& input : inputs_) inputs.add(input);
  // A later conversion must never replace an earlier one's output, nor an input still to be read.
  checkDistinctOutputs(inputs_, outputOf, inputs);
  // A socket or a folder at an output, or a FIFO where a MAT file goes, is
  // refused before the first log is read.
  const vaxo::util::OutputAccess access =
      format_ == Format::mat ? vaxo::util::OutputAccess::Seeking : vaxo::util::OutputAccess::Sequential;
  // What is found at each is what gets written.
  std::vector<vaxo::util::OutputPlace> places;
  // Filled in the order of inputs_, one entry each, because the conversion loop pairs places[i]
  // with inputs_[i].
  for (const std::filesystem::path& input : inputs_) {
    places.push_back(config::util::locateCommandOutput(outputOf(absoluteInput(input)), access));
  }

  logger().printInfo("Converting %d file(s)...", static_cast<std::int64_t>(inputs_.size()));
  for (std::size_t i = 0; i < inputs_.size(); ++i) {
    const std::filesystem::path& input = inputs_[i];
    const std::filesystem::path absolute = absoluteInput(input);
    // Checked right before its own conversion: an unreadable third input is found after the first
    // two outputs were written.
    const vaxo::util::EntryKind kind = checkReadable(absolute);
    // The MAT export reads its log twice: once to count the groups, once to fill them.
    if (format_ == Format::mat && kind == vaxo::util::EntryKind::Stream) {
      throw ReturnCodeError::error("%s is not a regular file; the MAT export reads its input twice: give a regular file",
                                   vaxo::util::shown(absolute.native()));
    }
    const std::filesystem::path base = baseOf(absolute);
    std::filesystem::path written;
    // The base goes in without an extension while places[i] was located with one, so the extension
    // chosen above has to agree with the converter's. The place is moved out and serves this one
    // conversion.
    withFailuresNamed("convert", absolute, [&] { written = converter->convert(absolute, base.string(), std::move(places[i])); });
    logger().printInfo("Converted " + vaxo::util::shown(input.native()) + " to " + vaxo::util::shown(written.native()) + " (" + view.name + ")");
  }
}

}  // namespace vaxo::gui::tools::cli::log
