#pragma once
// The option group of commands that send a root message to modules: the
// --dry-run switch ("Prints the outgoing message without sending it.") and
// the two ways of sending.
//
//   send        builds the message with a filler (or copies one), prints
//               "Sending message to <address>" and runs the acknowledged
//               exchange (one frame, up to ten 1000 ms waits); no answer
//               prints "Failed tor receive response from <address>." on
//               standard error, an answer prints "Received response from
//               <address>." (verbose) and, for an answer that carries
//               motor-driver configuration errors or whose config_success
//               is present and false, "Received errors from <address>:"
//               (then " Failed to set the desired configuration" for the
//               latter) and each error on a line of its own, indented by
//               four blanks and shown escaped (vaxo::util::shown).
//               An empty message sends nothing.
//   sendReset   one unacknowledged reset datagram per device, from a
//               throw-away socket, nothing awaited.
//
// With --dry-run both print the message's JSON text on standard output
// instead of sending it. Socket errors other than the time-out reach the
// caller (sendReset then skips the remaining devices).
//
// One reusable message, cleared before every use: one thread at a time;
// the output levels come from the command with setLogger first.

#include <span>

#include "core/ipc/network/device_address.hpp"
#include "gui/tools/config/mixin/loggable_mixin.hpp"
#include "gui/tools/config/util/filler.hpp"
#include "protocol/protos/core/root_message.hpp"

namespace vaxo::gui::tools::config::mixin {

class CommandMixin : public LoggableMixin {
 public:
  using DeviceAddress = core::ipc::network::DeviceAddress;
  using RootMessage = protocol::protos::core::RootMessage;

  void declareOptions(cli::parser::Options& options) override;

  // Sends a copy of message; message itself is left unchanged. False only
  // when a message went out and no answer came; a dry run or an empty
  // message counts as done.
  bool send(const DeviceAddress& address, const RootMessage& message);
  bool send(const DeviceAddress& address, const util::Filler& filler);
  void sendReset(std::span<const DeviceAddress> addresses);
  // Whether the answer to the last send carried motor-driver configuration
  // errors or refused the configuration (config_success present and false);
  // false when nothing was sent or no answer came.
  bool lastAnswerHadErrors() const { return lastAnswerHadErrors_; }

  bool isDryRun() const { return dryRun_; }
  void setDryRun(bool dryRun) { dryRun_ = dryRun; }

 private:
  RootMessage message_;  // refilled for every message sent, never handed out
  bool dryRun_ = false;
  bool lastAnswerHadErrors_ = false;  // of the last send's answer
};

}  // namespace vaxo::gui::tools::config::mixin
