#include "core/io/mat/log_to_mat_converter.hpp"

#include <exception>
#include <limits>
#include <new>
#include <utility>

#include "core/io/binary/raw/opened_length.hpp"
#include "core/io/mat/group_feedback_mat_writers.hpp"
#include "core/ipc/group/group_log_reader.hpp"
#include "util/errors.hpp"
#include "util/replacing_file.hpp"
#include "util/shown.hpp"

namespace vaxo::core::io::mat {

using ipc::group::GroupLogReader;

std::int64_t LogToMatConverter::countGroups(GroupLogReader& reader) {
  std::int64_t count = 0;
  try {
    while (reader.hasNext()) ++count;
  } catch (...) {
    reader.stop();
    throw;
  }
  return count;
}

std::unique_ptr<AbstractGroupFeedbackMatWriter> LogToMatConverter::createMatWriter(const std::string& outputBase,
                                                                                  std::int32_t rows,
                                                                                  std::int32_t columns) const {
  switch (view_) {
    case util::FeedbackView::Simple: return std::make_unique<GroupFeedbackMatWriter>(outputBase, rows, columns, false);
    case util::FeedbackView::Full: return std::make_unique<GroupFeedbackMatWriter>(outputBase, rows, columns, true);
    case util::FeedbackView::Debug: return std::make_unique<DebugGroupFeedbackMatWriter>(outputBase, rows, columns);
    case util::FeedbackView::IO: return std::make_unique<IoGroupFeedbackMatWriter>(outputBase, rows, columns);
    case util::FeedbackView::Mobile: return std::make_unique<MobileFeedbackMatWriter>(outputBase, rows, columns);
  }
  throw util::IllegalArgumentError("View not supported: " + std::string(util::name(view_)));
}

namespace {

// Hands the filling pass's groups on to the writer, no more than the
// counting pass found: a log that gives more the second time is not the
// one that was counted, and the matrices have no row for them.
class CountedGroups final : public GroupLogReader::GroupFeedbackHandler {
 public:
  CountedGroups(GroupLogReader::GroupFeedbackHandler& writer, std::int64_t rows, const std::filesystem::path& log)
      : writer_(writer), rows_(rows), log_(log) {}

  void onGroupFeedback(const GroupLogReader::GroupFeedbackEvent& group, const ipc::events::LocalStateEvent& localState,
                       std::int64_t sequence, bool endOfBatch) override {
    if (delivered_ == rows_) binary::raw::failChanged(log_);
    ++delivered_;
    writer_.onGroupFeedback(group, localState, sequence, endOfBatch);
  }
  messages::simple::SimpleFeedback::Parts partsRead() const override { return writer_.partsRead(); }

  std::int64_t delivered() const noexcept { return delivered_; }

 private:
  GroupLogReader::GroupFeedbackHandler& writer_;
  const std::int64_t rows_;
  const std::filesystem::path& log_;
  std::int64_t delivered_ = 0;
};

// Whether the log, read once more over the same open file, gives other
// records than the counting pass digested; a read that fails is other.
bool readsOtherwise(GroupLogReader& reader, std::uint64_t counted) {
  try {
    const std::unique_ptr<GroupLogReader> again = reader.rewound();
    again->keepDigest();
    LogToMatConverter::countGroups(*again);
    return again->digest() != counted;
  } catch (const std::exception&) {
    return true;
  }
}

}  // namespace

std::filesystem::path LogToMatConverter::convert(const std::filesystem::path& input, const std::string& outputBase,
                                                 std::optional<util::OutputPlace> located) {
  const std::filesystem::path output(outputBase + ".mat");
  if (vaxo::util::isSameFile(input, output)) {
    throw util::IllegalArgumentError("Output file is the input file: " + util::shown(output.native()));
  }
  // Both passes read the one open file to the length it had at the open.
  const std::unique_ptr<GroupLogReader> counting = GroupLogReader::newReader(input);
  counting->keepDigest();
  const std::int64_t groups = countGroups(*counting);
  if (groups > std::numeric_limits<std::int32_t>::max()) {
    throw util::IllegalArgumentError("Log holds " + std::to_string(groups) +
                                     " groups, more than a MAT matrix can hold");
  }
  const std::uint64_t counted = counting->digest();
  const std::unique_ptr<GroupLogReader> reader = counting->rewound();
  const auto columns = static_cast<std::int32_t>(reader->getHeader().getAddressMap()->size());
  const std::unique_ptr<AbstractGroupFeedbackMatWriter> writer =
      createMatWriter(outputBase, static_cast<std::int32_t>(groups), columns);
  const std::int64_t startTime = reader->getHeader().getStartTime();
  if (startTime != -1) writer->setStartTime(startTime);
  // A failure while the groups are delivered fails the conversion instead
  // of writing a partial file as if it were complete.
  CountedGroups filling(*writer, groups, input);
  try {
    reader->readFully(filling);
  } catch (const util::IoError&) {
    throw;  // a cut, a failing disk: the same in either pass
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    // Bytes the counting pass read without a fault that fail now are other
    // bytes only if the log reads otherwise than it did: any other failure
    // (the writer's own among them) is told in its own words.
    if (readsOtherwise(*reader, counted)) binary::raw::failChanged(input);
    throw;
  }
  // Same length, other records: the log was cut and written again between
  // the passes, or during one of them.
  if (filling.delivered() != groups || reader->digest() != counted) binary::raw::failChanged(input);
  return writer->finish(std::move(located));
}

}  // namespace vaxo::core::io::mat
