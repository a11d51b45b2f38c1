/*
 * Streams a log file to the logger as JSON lines. run() opens the raw reader and hands it a
 * JsonLines handler, which the reader calls back with the header and the entries; the handler
 * decodes and prints each entry before returning, so the log is never collected in memory here.
 * Exceptions from the reader or the handler meet in run(), which closes the reader and rewrites
 * them as one kind of error.
 */
#include "gui/tools/cli/internal/read_log_cli.hpp"

#include <fmt/format.h>

#include <cstdint>
#include <new>
#include <string>

#include "core/io/binary/vaxolog/raw_vaxo_log_files.hpp"
#include "gui/tools/cli/parser/options.hpp"
#include "protocol/proto_decoder.hpp"
#include "protocol/protos/core/root_message.hpp"
#include "util/errors.hpp"
#include "util/shown.hpp"
#include "util/throwables.hpp"
#include "wirelet/json_sink.hpp"

namespace vaxo::gui::tools::cli::internal {
namespace {

using config::util::ReturnCodeError;
using core::io::binary::vaxolog::LogHeader;
using core::io::binary::vaxolog::PayloadType;
using core::io::binary::vaxolog::RawVaxoLogFiles;
using core::io::binary::vaxolog::RawVaxoLogHandler;

// Keeps one message and one JSON sink for all entries, so an entry's content is valid only until
// the next decoded one. It holds the logger by reference, and the logger must outlive it.
class JsonLines final : public RawVaxoLogHandler {
 public:
  explicit JsonLines(const config::mixin::LoggerMixin& out) : out_(out) {}

  void onHeader(const LogHeader::ImmutableLogHeader& header) override {
    out_.printVerbose([&] { return header.toString(); });
  }

  void onEntry(PayloadType type, std::int32_t sourceIndex, std::int64_t timestamp,
               wirelet::ProtoSource& payload) override {
    // Counted before the type is looked at, so user-state entries take a number too.
    ++index_;
    // Taken before decoding, which consumes the payload and would leave a smaller count.
    const std::int64_t size = payload.getBytesUntilLimit();
    out_.printVerbose([&] {
      return fmt::format("{{\"index\":{},\"source\":{},\"type\":\"{}\",timestamp:{},size:{}}}", index_, sourceIndex,
                         core::io::binary::vaxolog::toString(type), timestamp, size);
    });
    if (type == PayloadType::UserState) {
      out_.printInfo("{}");
      return;
    }
    // A full clear: a field of an earlier entry must never show in this one.
    message_.clear();
    protocol::ProtoDecoder::mergeDelimitedFrom(payload, message_);
    json_.clear();
    json_.writeMessageSilent(message_);
    out_.printInfo(config::mixin::DataText{json_.toString()});
  }

 private:
  const config::mixin::LoggerMixin& out_;
  protocol::protos::core::RootMessage message_;
  wirelet::JsonSink json_ = wirelet::JsonSink::newInstance();
  std::int32_t index_ = 0;
};

}  // namespace

void ReadLogCli::declareCommandOptions(parser::Options& options) {
  options.value({"-i", "--vaxolog", "--input"}, "Loads a .vaxolog file and prints the output", input_);
}

void ReadLogCli::run() {
  // Outside the try block, so this message does not get the "Failed to read log file" prefix.
  if (!shouldLoadFile(input_)) throw ReturnCodeError::error("Invalid '--input' file : %s", "null");
  try {
    const auto reader = RawVaxoLogFiles::openFile(*input_);
    JsonLines handler(logger());
    try {
      reader->readFully(handler);
    } catch (...) {
      // The first failure is the one to report; a failing close after it
      // would only hide it.
      try {
        reader->close();
      } catch (const std::exception&) {
      }
      // The inner handler has ended by now, so this rethrows the read failure and not the one from
      // close().
      throw;
    }
    // Still inside the outer try: a close that fails after a full read is reported as a read
    // failure.
    reader->close();
  } catch (const std::bad_alloc&) {
    // bad_alloc derives from std::exception, so its handler has to stand first to be reached.
    throw ReturnCodeError::error("Failed to read log file. Reason: Not enough memory to read %s",
                                 vaxo::util::shown(input_->native()));
  } catch (const std::exception& e) {
    // The reason names the log: the reader's own words where they do, else
    // the log's name before the words of the decoder or the channel.
    const std::string name = vaxo::util::shown(input_->native());
    const std::string described = vaxo::util::throwables::describe(e);
    // For a log shown as "a.vaxolog", the words "bad tag" become "a.vaxolog: bad tag", while
    // "cannot open a.vaxolog" stays as it is and the name is not printed twice.
    const std::string reason = described.find(name) != std::string::npos ? described : name + ": " + described;
    throw ReturnCodeError::error("Failed to read log file. Reason: %s", reason);
  }
}

}  // namespace vaxo::gui::tools::cli::internal
