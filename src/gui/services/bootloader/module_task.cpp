#include "gui/services/bootloader/module_task.hpp"

#include <fmt/format.h>

#include <atomic>
#include <exception>

#include "core/util/console.hpp"

namespace vaxo::gui::services::bootloader {
namespace {

std::atomic<std::int64_t> nextTaskNumber{0};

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
      echoLine_.assign(echoPrefix_).append(text).push_back('\n');
      core::util::console::writeOut(echoLine_);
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

core::util::IllegalStateError ModuleTask::fail(std::string_view text) {
  updateMessage(text);
  return core::util::IllegalStateError(std::string(text));
}

bool ModuleTask::call() {
  try {
    updateMessage("Opening File");
    std::error_code error;
    if (!imageFile_ || !std::filesystem::is_regular_file(*imageFile_, error)) {
      throw core::util::IllegalArgumentError("Invalid file: " + (imageFile_ ? imageFile_->string() : "null"));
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
  updateMessage(text);
  if (!connection_) throw core::util::IllegalStateError("No connection with device");
  const std::int32_t length =
      encoder_.writeDelimitedTo(frameBuffer_, kFrameCapacity, bootloaderAddress_.getSubAddress(), message);
  std::int32_t replyLength = 0;
  try {
    // One deadline for the whole exchange: a peer that trickles bytes cannot
    // stretch it.
    connection_->setDeadline(Clock::now() + options_.replyTimeout);
    connection_->writeAll(std::span<const std::byte>(frameBuffer_.data(), static_cast<std::size_t>(length)));
    replyLength = protocol::ProtoDecoder::readNextDelimitedIntoBuffer(*connection_, frameBuffer_, kFrameCapacity);
  } catch (const TimeoutError&) {
    throw TimeoutError(fmt::format("No reply within {} ms to \"{}\"", options_.replyTimeout.count(), text));
  }
  message.clearQuick();
  decoder_.mergeDelimitedFrom(frameBuffer_, 0, replyLength, message);
}

}  // namespace vaxo::gui::services::bootloader
