/*
 * Replays a group log into a CSV file through a handler that formats the members of each group as
 * lines and writes them to a channel. The concrete converters differ only in the line writer they
 * create; the shared convert() fixes the order of steps: refuse an output equal to the input, open
 * the input, write, close, commit. An exception at an earlier step skips the commit, so a
 * half-written file does not take the output's name.
 */
#include "core/io/csv/log_to_csv_converter.hpp"

#include <cstddef>
#include <cstdint>
#include <utility>

#include "core/io/binary/raw/buffered_output_channel.hpp"
#include "core/ipc/group/group_log_reader.hpp"
#include "util/errors.hpp"
#include "util/replacing_file.hpp"
#include "util/shown.hpp"

namespace vaxo::core::io::csv {

namespace {

using ipc::group::GroupLogReader;

// One line per member of every group, in group order.
class GroupCsvRows final : public GroupLogReader::GroupFeedbackHandler {
 public:
  // Writes the header line during construction, so it precedes whatever the replay delivers and is
  // there even for a log without groups. The channel is held by reference and must outlive this
  // object.
  GroupCsvRows(FeedbackCsvWriter csv, binary::raw::BufferedOutputChannel& channel)
      : csv_(std::move(csv)), channel_(channel) {
    csv_.addField("sequence").addField("id");
    csv_.addFeedbackHeader().finishLine().writeAscii(channel_);
  }

  // Copying the parts no column reads (debug texts, I/O banks, ...) was half
  // the work of a conversion.
  messages::simple::SimpleFeedback::Parts partsRead() const override { return csv_.partsRead(); }

  void onGroupFeedback(const GroupLogReader::GroupFeedbackEvent& group, const ipc::events::LocalStateEvent& /*state*/,
                       std::int64_t sequence, bool /*endOfBatch*/) override {
    const auto& feedbacks = group.getFeedbacks();
    // The id is the member's position in the group: three members under sequence 7 give three
    // lines with sequence 7, ids 0, 1 and 2 and the same sync time.
    for (std::size_t member = 0; member < feedbacks.size(); ++member) {
      csv_.startLine().addValue(sequence).addValue(member);
      csv_.addFeedback(group.getSyncTime(), feedbacks[member]).finishLine().writeAscii(channel_);
    }
  }

 private:
  FeedbackCsvWriter csv_;
  binary::raw::BufferedOutputChannel& channel_;
};

class SimpleCsvConverter final : public LogToCsvConverter {
 protected:
  FeedbackCsvWriter createCsvWriter() const override { return FeedbackCsvWriter(util::FeedbackView::Simple); }
};

class FullCsvConverter final : public LogToCsvConverter {
 protected:
  FeedbackCsvWriter createCsvWriter() const override { return FeedbackCsvWriter(util::FeedbackView::Full); }
};

}  // namespace

std::unique_ptr<LogToCsvConverter> LogToCsvConverter::createCsvConverter(util::FeedbackView view) {
  switch (view) {
    case util::FeedbackView::Simple: return std::make_unique<SimpleCsvConverter>();
    case util::FeedbackView::Full: return std::make_unique<FullCsvConverter>();
    default:
      throw util::IllegalArgumentError("FeedbackView '" + std::string(util::name(view)) + "' is not supported.");
  }
}

std::filesystem::path LogToCsvConverter::convert(const std::filesystem::path& input, const std::string& outputBase,
                                                 std::optional<util::OutputPlace> located) {
  // The extension is appended, not substituted: the base run.1 gives run.1.csv.
  const std::filesystem::path output(outputBase + ".csv");
  if (util::isSameFile(input, output)) throw util::IllegalArgumentError("Output file is the input file: " + util::shown(output.native()));
  const std::unique_ptr<GroupLogReader> reader = GroupLogReader::newReader(input);
  util::ReplacingFile file(located ? std::move(*located) : util::locateOutput(output), output);
  {
    auto channel = binary::raw::BufferedOutputChannel::adoptFile(file.takeDescriptor(), output.string());
    GroupCsvRows rows(createCsvWriter(), *channel);
    reader->readFully(rows);
    // Unlike a quiet close, a failing flush or force here fails the conversion.
    channel->close();
  }
  // By now the inner block has destroyed the channel that took over the descriptor.
  file.commit();
  return output;
}

}  // namespace vaxo::core::io::csv
