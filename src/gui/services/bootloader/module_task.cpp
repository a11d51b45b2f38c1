#include "gui/services/bootloader/module_task.hpp"

#include <fmt/format.h>

#include <atomic>
#include <exception>

#include "util/console.hpp"
#include "util/report.hpp"
#include "util/shown.hpp"

namespace vaxo::gui::services::bootloader {
namespace {

std::atomic<std::int64_t> nextTaskNumber{0};

// The reads of one reply in slices of the notice interval: a slice that
// runs out before the exchange's deadline is announced and the read goes
// on, so a frame half read is never lost to an announcement. Only the
// deadlines decide, never a clock, so a scripted connection needs none.
class AnnouncedReads final : public protocol::ByteInputStream {
 public:
  AnnouncedReads(BootloaderConnection& connection, Clock::time_point start, Clock::time_point deadline,
                 std::chrono::milliseconds notice, std::string_view text, std::chrono::milliseconds limit)
      : connection_(connection), start_(start), deadline_(deadline), notice_(notice), text_(text), limit_(limit) {
    sliceEnd_ = next(start_);
    connection_.setDeadline(sliceEnd_);
  }

  std::int64_t read(std::span<std::byte> into) override {
    for (;;) {
      try {
        return connection_.read(into);
      } catch (const TimeoutError&) {
        if (sliceEnd_ >= deadline_) throw;
      }
      const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(sliceEnd_ - start_);
      vaxo::util::report::err(fmt::format("No reply yet to \"{}\" after {} ms; waiting up to {} ms\n", text_,
                                          waited.count(), limit_.count()));
      sliceEnd_ = next(sliceEnd_);
      connection_.setDeadline(sliceEnd_);
    }
  }

 private:
  Clock::time_point next(Clock::time_point from) const {
    if (notice_.count() <= 0 || deadline_ - from <= notice_) return deadline_;
    return from + notice_;
  }

  BootloaderConnection& connection_;
  const Clock::time_point start_;
  const Clock::time_point deadline_;
  const std::chrono::milliseconds notice_;
  const std::string_view text_;
  const std::chrono::milliseconds limit_;
  Clock::time_point sliceEnd_;  // the end of the slice being read in
};

}  // namespace

ModuleTask::ModuleTask(std::string_view typeName, const DeviceAddress& bootloaderAddress,
                       std::optional<std::filesystem::path> imageFile, const Options& options)
    : bootloaderAddress_(bootloaderAddress),
      imageFile_(std::move(imageFile)),
      options_(options),
      taskNumber_(nextTaskNumber.fetch_add(1)) {
  if (options_.echo) {
    echoPrefix_ = fmt::format("{} {} message: ", typeName, taskNumber_);
    addMessageListener([this](std::string_view text) {
      // A text may carry a peer's or a path's bytes: shown, one line each.
      echoLine_.assign(echoPrefix_);
      vaxo::util::appendShown(echoLine_, text);
      echoLine_.push_back('\n');
      vaxo::util::console::writeOut(echoLine_);
    });
  }
}

ModuleTask::~ModuleTask() = default;

std::string ModuleTask::getLastMessage() const {
  const std::lock_guard lock(lastMessageMutex_);
  return lastMessage_;
}

void ModuleTask::updateMessage(std::string_view text) {
  {
    const std::lock_guard lock(lastMessageMutex_);
    if (published_ && lastMessage_ == text) return;
    lastMessage_.assign(text);
    published_ = true;
  }
  FxBaseTask::updateMessage(text);
}

vaxo::util::IllegalStateError ModuleTask::fail(std::string_view text) {
  updateMessage(text);
  return vaxo::util::IllegalStateError(std::string(text));
}

bool ModuleTask::call() {
  try {
    updateMessage("Opening File");
    std::error_code error;
    if (!imageFile_ || !std::filesystem::is_regular_file(*imageFile_, error)) {
      throw vaxo::util::IllegalArgumentError("Invalid file: " + (imageFile_ ? imageFile_->string() : "null"));
    }
    openInput();
    establishConnection();
    updateMessage("Preparing task");
    execute();
  } catch (const std::exception& e) {
    // A failure without a text has nothing to show.
    if (*e.what() != '\0') updateMessage(e.what());
    closeConnection();
    throw;
  }
  closeConnection();
  updateMessage("Successfully finished task");
  return true;
}

void ModuleTask::establishConnection() {
  updateMessage("Establishing connection with device");
  if (connection_) connection_->close();
  connection_.reset();
  BootloaderConnector& connector = options_.connector != nullptr ? *options_.connector : tcp_;
  connection_ = connector.connect(bootloaderAddress_, options_.connectTimeout);
}

void ModuleTask::closeConnection() noexcept {
  try {
    updateMessage("Closing connection with device");
  } catch (...) {
    // An observer that fails must not keep the connection open.
  }
  if (connection_) connection_->close();
  connection_.reset();
}

void ModuleTask::sendAndWaitForAck(std::string_view text, RootMessage& message) {
  sendAndWaitForAck(text, message, options_.replyTimeout);
}

void ModuleTask::sendAndWaitForAck(std::string_view text, RootMessage& message,
                                   std::chrono::milliseconds replyTimeout) {
  updateMessage(text);
  if (!connection_) throw vaxo::util::IllegalStateError("No connection with device");
  const std::int32_t length =
      encoder_.writeDelimitedTo(frameBuffer_, kFrameCapacity, bootloaderAddress_.getSubAddress(), message);
  std::int32_t replyLength = 0;
  replyLength_ = 0;
  try {
    // One deadline for the whole exchange: a peer that trickles bytes cannot
    // stretch it.
    const Clock::time_point start = Clock::now();
    const Clock::time_point deadline = start + replyTimeout;
    connection_->setDeadline(deadline);
    connection_->writeAll(std::span<const std::byte>(frameBuffer_.data(), static_cast<std::size_t>(length)));
    AnnouncedReads reads(*connection_, start, deadline, options_.waitNotice, text, replyTimeout);
    replyLength = protocol::ProtoDecoder::readNextDelimitedIntoBuffer(reads, frameBuffer_, kFrameCapacity);
  } catch (const TimeoutError&) {
    throw TimeoutError(fmt::format("No reply within {} ms to \"{}\"", replyTimeout.count(), text));
  }
  replyLength_ = replyLength;
  message.clearQuick();
  decoder_.mergeDelimitedFrom(frameBuffer_, 0, replyLength, message);
}

}  // namespace vaxo::gui::services::bootloader
