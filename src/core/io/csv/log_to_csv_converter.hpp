#pragma once
// Converts one group log into one CSV file: the log is replayed through a
// group log reader and every complete group becomes one line per member
// (the group's sequence number, the member's index, then the feedback
// columns of the view, Simple or Full). The header line is "sequence",
// "id" and the view's column names.
//
// The input is opened and its header read before anything of the output is
// touched; an output that would be the input itself is refused. The lines go
// to a temporary file beside the output, which is forced to storage and
// renamed over the output only when everything, closing included,
// succeeded: on any failure the temporary file is removed, an earlier file
// of the output's name stays as it was and the failure passes to the caller.
// Converters keep no state between calls; one thread per call.
//
//   auto converter = LogToCsvConverter::createCsvConverter(FeedbackView::Full);
//   converter->convert("run.vaxolog", "out/run");  // out/run.csv

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "core/io/csv/feedback_csv_writer.hpp"
#include "util/os.hpp"
#include "util/output_place.hpp"

namespace vaxo::core::io::csv {

class LogConverter {
 public:
  virtual ~LogConverter() = default;
  // Writes outputBase plus the converter's extension and returns that path.
  std::filesystem::path convert(const std::filesystem::path& input, const std::string& outputBase) {
    return convert(input, outputBase, std::nullopt);
  }
  // The same into an output already located (locateOutput of that path):
  // what was found there is what gets written.
  virtual std::filesystem::path convert(const std::filesystem::path& input, const std::string& outputBase,
                                        std::optional<util::OutputPlace> located) = 0;
};

class LogToCsvConverter : public LogConverter {
 public:
  // The converter of the Simple or the Full view; IllegalArgumentError
  // "FeedbackView '<name>' is not supported." for any other.
  static std::unique_ptr<LogToCsvConverter> createCsvConverter(util::FeedbackView view);

  // outputBase + ".csv". IllegalArgumentError "Output file is the input
  // file: <path>" when the two are one file; the reader's errors for an
  // unusable input; IoError for an output that cannot be written.
  using LogConverter::convert;
  std::filesystem::path convert(const std::filesystem::path& input, const std::string& outputBase,
                                std::optional<util::OutputPlace> located) final;

 protected:
  // A new line writer of the variant's columns.
  virtual FeedbackCsvWriter createCsvWriter() const = 0;
};

}  // namespace vaxo::core::io::csv
