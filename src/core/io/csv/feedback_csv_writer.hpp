#pragma once
// The CSV writer with the columns of one module's feedback for the Simple
// view (18 columns) or the Full view (the Simple ones followed by 65 more):
// addFeedbackHeader() adds the column names, addFeedback() the values of
// one plain feedback record after a time, in the same order. Neither ends
// the line. Integer columns are always written; a NaN real leaves its field
// empty, and so do state values that are Unknown and the LED columns while
// the LED carried no colour. Like CsvWriter, one thread at a time.
//
//   FeedbackCsvWriter csv(util::FeedbackView::Full);
//   csv.startLine().addValue(sequence).addValue(member).addFeedback(syncTime, record).finishLine();

#include <array>
#include <cstdint>
#include <string_view>

#include "core/io/csv/csv_writer.hpp"
#include "core/messages/simple/simple_records.hpp"
#include "util/os.hpp"

namespace vaxo::core::io::csv {

class FeedbackCsvWriter : public CsvWriter {
 public:
  static constexpr std::size_t kSimpleColumns = 18;
  static constexpr std::size_t kFullColumns = 83;
  // The Full view's column names; the Simple view's are the first 18.
  static const std::array<std::string_view, kFullColumns> kColumnNames;

  // Simple or Full; IllegalArgumentError for a view this writer has no
  // columns for.
  explicit FeedbackCsvWriter(util::FeedbackView view);

  bool isFull() const noexcept { return full_; }
  // The parts of a record addFeedback() reads in this view.
  messages::simple::SimpleFeedback::Parts partsRead() const noexcept {
    using messages::simple::SimpleFeedback;
    return full_ ? SimpleFeedback::kActuatorPart | SimpleFeedback::kActuatorStatePart | SimpleFeedback::kLedPart |
                       SimpleFeedback::kMotorDriverPart
                 : SimpleFeedback::kActuatorPart;
  }

  FeedbackCsvWriter& startLine() noexcept {
    CsvWriter::startLine();
    return *this;
  }
  FeedbackCsvWriter& addFeedbackHeader();
  FeedbackCsvWriter& addFeedback(std::int64_t time, const messages::simple::SimpleFeedback& feedback);

 private:
  // Full view when set, fixed at construction.
  bool full_;
};

}  // namespace vaxo::core::io::csv
