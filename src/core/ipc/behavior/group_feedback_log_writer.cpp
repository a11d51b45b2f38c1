/*
 * Turns group feedback into CSV rows through one reused line builder and one owned output channel.
 * The factories create the file, write the header with the builder and then move both into the
 * writer, so header and rows share the same view. Each group passes the open flag once and then
 * yields a row per member; closing clears that flag before the channel is closed.
 */
#include "core/ipc/behavior/group_feedback_log_writer.hpp"

#include <system_error>
#include <utility>

#include "util/errors.hpp"

namespace vaxo::core::ipc::behavior {

std::unique_ptr<GroupFeedbackLogWriter> GroupFeedbackLogWriter::toSimpleCsv(const std::filesystem::path& path) {
  return toCsv(path, util::FeedbackView::Simple);
}

std::unique_ptr<GroupFeedbackLogWriter> GroupFeedbackLogWriter::toFullCsv(const std::filesystem::path& path) {
  return toCsv(path, util::FeedbackView::Full);
}

std::unique_ptr<GroupFeedbackLogWriter> GroupFeedbackLogWriter::toCsv(const std::filesystem::path& path,
                                                                      util::FeedbackView view) {
  // Replaced whole at close(), as createFile writes it: never deleted first.
  auto channel = io::binary::raw::BufferedOutputChannel::createFile(path);
  io::csv::FeedbackCsvWriter csv(view);
  // These two columns must stay in step with the two values that start each row in
  // onGroupFeedback.
  csv.addField("sequence").addField("id");
  csv.addFeedbackHeader().finishLine().writeAscii(*channel);
  return std::make_unique<GroupFeedbackLogWriter>(std::move(csv), std::move(channel));
}

GroupFeedbackLogWriter::GroupFeedbackLogWriter(io::csv::FeedbackCsvWriter csv,
                                               std::unique_ptr<io::binary::raw::BufferedOutputChannel> channel)
    : csv_(std::move(csv)), channel_(std::move(channel)) {
  // Tests the member, since the parameter has already been moved from.
  if (!channel_) throw util::NullArgumentError("channel");
}

void GroupFeedbackLogWriter::onGroupFeedback(const group::GroupLogReader::GroupFeedbackEvent& group,
                                             const events::LocalStateEvent& /*localState*/, std::int64_t sequence,
                                             bool /*endOfBatch*/) {
  if (!open_.load(std::memory_order_acquire)) return;
  const auto& feedbacks = group.getFeedbacks();
  for (std::size_t member = 0; member < feedbacks.size(); ++member) {
    csv_.startLine().addValue(sequence).addValue(member);
    // Every member gets the group's sync time, so the rows of one group share it.
    csv_.addFeedback(group.getSyncTime(), feedbacks[member]).finishLine().writeAscii(*channel_);
  }
}

void GroupFeedbackLogWriter::close() {
  // Cleared first, so later groups are ignored even when closing the channel throws.
  open_.store(false, std::memory_order_release);
  channel_->close();
}

}  // namespace vaxo::core::ipc::behavior
