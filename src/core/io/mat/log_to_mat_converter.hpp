#pragma once
// Converts one group log into one MAT file with the variables of a view:
// a counting pass sizes the matrices to the log's complete groups (counted
// in 64 bits; more than a MAT matrix holds is refused), a second pass over
// the same open file hands every group to the view's writer, and finish()
// writes the file through a temporary file renamed into place. Both passes
// read the log as it was at its open, to the length it had then: entries
// appended meanwhile (a log still being recorded) are not read. A log that
// was cut meanwhile fails with "<log> became shorter while it was read"
// when a read meets the cut, and one cut and written again, which the
// second pass reads otherwise than the first (another header, another
// entry, another number of groups), with IoError "<log> changed while it
// was read". A failure of either pass, or of the writing, fails the
// conversion: no file under the output's name, an earlier one kept, the
// temporary storage removed.
//
//   LogToMatConverter converter(FeedbackView::Full);
//   converter.convert("run.vaxolog", "out/run");  // out/run.mat

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "core/io/csv/log_to_csv_converter.hpp"
#include "core/io/mat/abstract_group_feedback_mat_writer.hpp"
#include "core/ipc/group/group_log_reader.hpp"
#include "util/os.hpp"

namespace vaxo::core::io::mat {

class LogToMatConverter final : public csv::LogConverter {
 public:
  explicit LogToMatConverter(util::FeedbackView view) : view_(view) {}

  // outputBase + ".mat". IllegalArgumentError "Output file is the input
  // file: <path>"; IoError "<input> changed while it was read"; the
  // reader's errors; the writer's errors.
  using LogConverter::convert;
  std::filesystem::path convert(const std::filesystem::path& input, const std::string& outputBase,
                                std::optional<util::OutputPlace> located) override;

  // The writer of the view. IllegalArgumentError "View not supported: <name>".
  std::unique_ptr<AbstractGroupFeedbackMatWriter> createMatWriter(const std::string& outputBase, std::int32_t rows,
                                                                  std::int32_t columns) const;

  // Complete groups of a log, in 64 bits, read from where the reader
  // stands to the log's end; the reader is stopped when that fails.
  static std::int64_t countGroups(ipc::group::GroupLogReader& reader);

 private:
  util::FeedbackView view_;
};

}  // namespace vaxo::core::io::mat
