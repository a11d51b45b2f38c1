#pragma once
// One firmware-programming job against a module's bootloader: a task that
// owns one connection to the bootloader, publishes status texts while it
// works, exchanges one request frame for one reply frame at a time, and
// closes its connection whether it succeeds or fails.
//
// call() runs the job on the calling thread:
//
//   "Opening File"                           the input must be a regular file
//   openInput()                              the job checks and opens its input
//   "Establishing connection with device"    one connection for the whole run
//   "Preparing task"
//   execute()                                the job, with the connection open
//   "Closing connection with device"         always
//   "Successfully finished task"             after success only
//
// On a failure its text is the last status before "Closing connection with
// device" and the same exception leaves call(). Nothing waits without a
// bound: the connect has Options::connectTimeout, each whole exchange (the
// request written and the reply frame read) the reply time the job gives it
// (Options::replyTimeout unless it names another), and an exchange that
// runs out fails with a TimeoutError naming its status text, e.g.
// No reply within 30000 ms to "Writing block 3/7". While a reply is awaited,
// every further Options::waitNotice says so in one line on standard error,
// through the library's reports:
// No reply yet to "Writing block 3/7" after 5000 ms; waiting up to 30000 ms
//
// A text equal to the last one published is not published again. With the
// echo on, each published text is one line on standard output:
// "<type> <task number> message: <text>", the task number taken from a
// process-wide counter from 0, the text's control characters shown escaped
// (vaxo::util::shown), so that no text can end its line or act on the
// terminal.
//
// One 1500-byte buffer, one encoder and one decoder serve every exchange;
// an exchange allocates nothing. The task runs on one thread; the last
// message may be read from any.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/ipc/network/device_address.hpp"
#include "gui/services/bootloader/bootloader_connection.hpp"
#include "gui/services/bootloader/fx_base_task.hpp"
#include "protocol/proto_decoder.hpp"
#include "protocol/proto_encoder.hpp"
#include "protocol/protos/core/root_message.hpp"
#include "util/errors.hpp"

namespace vaxo::gui::services::bootloader {

class ModuleTask : public FxBaseTask {
 public:
  using DeviceAddress = core::ipc::network::DeviceAddress;
  using RootMessage = protocol::protos::core::RootMessage;

  static constexpr std::int32_t kFrameCapacity = 1500;

  struct Options {
    // Where connections come from; null: TCP. Borrowed, outlives the task.
    BootloaderConnector* connector = nullptr;
    std::chrono::milliseconds connectTimeout{5000};
    // A bootloader answers a block once it is in flash.
    std::chrono::milliseconds replyTimeout{30000};
    // Erasing a whole partition on real flash takes tens of seconds; the
    // job's format exchange waits this long.
    std::chrono::milliseconds formatReplyTimeout{120000};
    // How often a wait for a reply is announced; zero: never.
    std::chrono::milliseconds waitNotice{5000};
    // The console line per published text.
    bool echo = true;
  };

  ~ModuleTask() override;

  // The run sequence above; true on success, else the job's exception.
  bool call();

  const DeviceAddress& getBootloaderAddress() const { return bootloaderAddress_; }
  std::int64_t getTaskNumber() const { return taskNumber_; }
  // The last published text; empty before the first.
  std::string getLastMessage() const;

 protected:
  ModuleTask(std::string_view typeName, const DeviceAddress& bootloaderAddress,
             std::optional<std::filesystem::path> imageFile, const Options& options);

  // Called after the file check and before the connection is made: a job
  // refuses unusable input here, so that a bad input never reaches a module.
  virtual void openInput() {}
  // The job itself.
  virtual void execute() = 0;

  void updateMessage(std::string_view text) override;
  // Publishes text and returns the failure carrying it, for the caller to throw.
  vaxo::util::IllegalStateError fail(std::string_view text);
  // Publishes text, sends message as one frame, waits for one reply frame
  // and leaves the reply in message (quick-cleared, then merged). The
  // exchange may take replyTimeout, Options::replyTimeout by default.
  void sendAndWaitForAck(std::string_view text, RootMessage& message);
  void sendAndWaitForAck(std::string_view text, RootMessage& message, std::chrono::milliseconds replyTimeout);
  // The last reply frame as it came, length prefix included; valid until the
  // next exchange. A job reads here what the message cannot hold (an enum
  // number without a constant).
  std::span<const std::byte> lastReplyFrame() const {
    return std::span<const std::byte>(frameBuffer_.data(), static_cast<std::size_t>(replyLength_));
  }

  const Options& options() const { return options_; }

  const std::optional<std::filesystem::path>& imageFile() const { return imageFile_; }

 private:
  void establishConnection();
  void closeConnection() noexcept;

  const DeviceAddress bootloaderAddress_;
  const std::optional<std::filesystem::path> imageFile_;
  const Options options_;
  const std::int64_t taskNumber_;
  TcpConnector tcp_;                                // the connector when the options name none
  std::unique_ptr<BootloaderConnection> connection_;  // open between establish and close
  std::array<std::byte, kFrameCapacity> frameBuffer_{};
  std::int32_t replyLength_ = 0;  // of the frame in frameBuffer_ after an exchange
  protocol::ProtoEncoder encoder_;
  protocol::ProtoDecoder decoder_;
  std::string echoPrefix_;  // "<type> <number> message: "
  std::string echoLine_;    // reused for every console line
  mutable std::mutex lastMessageMutex_;
  std::string lastMessage_;  // guarded by lastMessageMutex_
  bool published_ = false;   // guarded by lastMessageMutex_
};

}  // namespace vaxo::gui::services::bootloader
