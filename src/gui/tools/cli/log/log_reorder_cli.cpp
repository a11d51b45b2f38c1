/*
 * Rewrites each input log with a reduced or reordered address map and only the entries of the
 * devices kept. run() checks all inputs and locates all outputs first, then hands the logs one at
 * a time to reorder(), so a bad argument is found before any log is rewritten. Both steps take the
 * output's name from outputOf(), which keeps the checked path and the written path the same.
 */
#include "gui/tools/cli/log/log_reorder_cli.hpp"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "core/io/binary/vaxolog/log_format.hpp"
#include "core/io/binary/vaxolog/vaxo_log_reader.hpp"
#include "core/io/binary/vaxolog/vaxo_log_writer.hpp"
#include "gui/tools/cli/log/log_paths.hpp"
#include "gui/tools/cli/parser/options.hpp"
#include "gui/tools/config/util/command_output.hpp"
#include "gui/tools/config/util/return_code_error.hpp"
#include "util/output_place.hpp"
#include "util/replacing_file.hpp"
#include "util/run_inputs.hpp"

namespace vaxo::gui::tools::cli::log {

namespace vaxolog = core::io::binary::vaxolog;
using config::util::ReturnCodeError;

void LogReorderCli::declareCommandOptions(parser::Options& o) {
  o.list({"-i", "--input"}, "Path to input .vaxolog file. May occur more than once", inputs_);
  o.value({"-o", "--output-dir"}, "Output directory. Defaults to the same as the input file", outputDir_);
  // The order matters, as it becomes the order of the new address map.
  o.list({"--index"}, "Zero based indices of the input log separated by ','", indexes_).split(",").required();
  o.value({"--suffix"}, "Suffix for the resulting output file", suffix_);
}

void LogReorderCli::run() {
  if (inputs_.empty()) throw ReturnCodeError::error("no input files selected");
  checkNotEmpty("-o", outputDir_);
  checkFileNamePart("--suffix", suffix_);
  if (!outputDir_) {
    for (const std::filesystem::path& input : inputs_) checkNamesAPlace(input);
  }
  vaxo::util::RunInputs inputs;
  // All inputs are added before the check below, so an output that would land on a later input is
  // found too.
  for (const std::filesystem::path& input : inputs_) inputs.add(input);
  checkDistinctOutputs(inputs_, [this](const std::filesystem::path& absolute) { return outputOf(absolute); }, inputs);
  // A socket or a folder at an output is refused before the first log is
  // read; what is found at each is what gets written.
  std::vector<vaxo::util::OutputPlace> places;
  for (const std::filesystem::path& input : inputs_) {
    // places[i] belongs to inputs_[i]; the loop below relies on the equal order.
    places.push_back(config::util::locateCommandOutput(outputOf(absoluteInput(input))));
  }
  logger().printInfo("Reordering %d file(s)...", static_cast<std::int64_t>(inputs_.size()));
  for (std::size_t i = 0; i < inputs_.size(); ++i) {
    // Each place is moved out and used once. A failure ends the loop: outputs already committed
    // stay, and later logs aren't started.
    withFailuresNamed("reorder", absoluteInput(inputs_[i]), [&] { reorder(inputs_[i], std::move(places[i])); });
  }
}

std::filesystem::path LogReorderCli::outputOf(const std::filesystem::path& absolute) const {
  // The path must be absolute here, since a bare "a.vaxolog" has an empty parent path.
  const std::filesystem::path folder = outputDir_ ? *outputDir_ : absolute.parent_path();
  return folder / (baseNameOf(absolute) + suffix_ + ".vaxolog");
}

void LogReorderCli::reorder(const std::filesystem::path& input, vaxo::util::OutputPlace place) const {
  const std::filesystem::path absolute = absoluteInput(input);
  checkReadable(absolute);
  const std::filesystem::path output = outputOf(absolute);

  const std::unique_ptr<vaxolog::VaxoLogReader> reader = vaxolog::VaxoLogReader::openFile(absolute);
  const vaxolog::LogHeader::ImmutableLogHeader header = reader->readHeader();
  const core::ipc::network::AddressMap& old = *header.getAddressMap();
  auto kept = std::make_shared<core::ipc::network::AddressMap>();
  for (const std::int32_t index : indexes_) {
    // An index without an address gives null and is skipped: from A, B, C the indexes 2,0,7 keep
    // C, A.
    if (const core::ipc::network::DeviceAddress* address = old.getAddressByIndex(index)) kept->addAddress(*address);
  }
  vaxolog::LogHeader::Builder builder = header.toBuilder();
  builder.setAddressMap(kept);
  std::vector<std::uint64_t> keys;
  for (const core::ipc::network::DeviceAddress& address : kept->getAddresses()) keys.push_back(address.toLong());
  // Sorted for the binary search below. The keys are a separate list because kept must hold the
  // order the user asked for.
  std::sort(keys.begin(), keys.end());

  vaxo::util::ReplacingFile file(std::move(place), output);
  const std::unique_ptr<vaxolog::VaxoLogWriter> writer =
      vaxolog::VaxoLogWriter::adoptFile(file.takeDescriptor(), output.string());
  writer->writeHeader(builder.build());
  vaxolog::LogEntry entry;
  while (reader->hasNextEntry()) {
    reader->readNextEntry(entry);
    // Entries stay in the order of the input log, whatever the order of the indexes. With no
    // device kept, the keys are empty and the new log holds just a header.
    if (std::binary_search(keys.begin(), keys.end(), static_cast<std::uint64_t>(entry.source))) writer->writeEntry(entry);
  }
  // Throws before the commit if the input changed while it was read, so a mixed copy never
  // replaces an earlier output.
  reader->requireUnchanged();
  // Closed before the commit, so that an error in finishing the file still prevents the
  // replacement.
  writer->close();
  reader->close();
  file.commit();
}

}  // namespace vaxo::gui::tools::cli::log
