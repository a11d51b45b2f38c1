#pragma once
// Writes every group feedback read from a log as CSV rows, one per member in
// group order: the group's sequence number, the member's index from 0, then
// the feedback columns of the chosen view (Simple or Full), the first of
// which is the group's sync time. The file's header line has the same
// layout: "sequence", "id", then the view's column names.
//
// The writer owns its CSV line builder and its output channel. Rows reach
// the file when the channel's buffer fills and at close(); nothing is
// flushed per group. After close() further groups are ignored without an
// error. A failure to write (or to close) passes to the caller; a group that
// fails part-way leaves its earlier rows in the buffer. Driven by one thread
// (the conversion's); the open flag is atomic so a close is seen by every
// later call.
//
//   auto writer = GroupFeedbackLogWriter::toFullCsv(path);
//   reader.readFully(*writer);
//   writer->close();

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>

#include "core/io/binary/raw/buffered_output_channel.hpp"
#include "core/io/csv/feedback_csv_writer.hpp"
#include "core/ipc/group/group_log_reader.hpp"

namespace vaxo::core::ipc::behavior {

class GroupFeedbackLogWriter final : public group::GroupLogReader::GroupFeedbackHandler {
 public:
  // A new file at the path (any file there is deleted first) with its header
  // line written. A file that cannot be created fails with the channel's
  // UncheckedIoError.
  static std::unique_ptr<GroupFeedbackLogWriter> toSimpleCsv(const std::filesystem::path& path);
  static std::unique_ptr<GroupFeedbackLogWriter> toFullCsv(const std::filesystem::path& path);

  // Rows go to the channel as they are; whoever writes the header line
  // writes it before the first group. NullArgumentError without a channel.
  GroupFeedbackLogWriter(io::csv::FeedbackCsvWriter csv, std::unique_ptr<io::binary::raw::BufferedOutputChannel> channel);

  void onGroupFeedback(const group::GroupLogReader::GroupFeedbackEvent& group,
                       const events::LocalStateEvent& localState, std::int64_t sequence, bool endOfBatch) override;

  // Stops the writer, then closes the channel: the pending rows are written
  // and forced to storage, and the file is closed even when that fails.
  void close();

 private:
  static std::unique_ptr<GroupFeedbackLogWriter> toCsv(const std::filesystem::path& path, util::FeedbackView view);

  io::csv::FeedbackCsvWriter csv_;
  std::unique_ptr<io::binary::raw::BufferedOutputChannel> channel_;
  // Cleared by close(); rows are written only while set.
  std::atomic<bool> open_{true};
};

}  // namespace vaxo::core::ipc::behavior
