#include "core/io/mat/log_to_mat_converter.hpp"

#include <limits>
#include <utility>

#include "core/io/mat/group_feedback_mat_writers.hpp"
#include "core/ipc/group/group_log_reader.hpp"
#include "core/util/errors.hpp"
#include "core/util/replacing_file.hpp"
#include "core/util/shown.hpp"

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

std::filesystem::path LogToMatConverter::convert(const std::filesystem::path& input, const std::string& outputBase,
                                                 std::optional<util::OutputPlace> located) {
  const std::filesystem::path output(outputBase + ".mat");
  if (core::util::isSameFile(input, output)) {
    throw util::IllegalArgumentError("Output file is the input file: " + util::shown(output.native()));
  }
  const std::unique_ptr<GroupLogReader> counting = GroupLogReader::newReader(input);
  const std::int64_t groups = countGroups(*counting);
  if (groups > std::numeric_limits<std::int32_t>::max()) {
    throw util::IllegalArgumentError("Log holds " + std::to_string(groups) +
                                     " groups, more than a MAT matrix can hold");
  }
  const std::unique_ptr<GroupLogReader> reader = counting->rewound();
  const auto columns = static_cast<std::int32_t>(reader->getHeader().getAddressMap()->size());
  const std::unique_ptr<AbstractGroupFeedbackMatWriter> writer =
      createMatWriter(outputBase, static_cast<std::int32_t>(groups), columns);
  const std::int64_t startTime = reader->getHeader().getStartTime();
  if (startTime != -1) writer->setStartTime(startTime);
  // A failure while the groups are delivered fails the conversion instead
  // of writing a partial file as if it were complete.
  reader->readFully(*writer);
  return writer->finish(std::move(located));
}

}  // namespace vaxo::core::io::mat
