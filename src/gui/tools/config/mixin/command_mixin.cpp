/*
 * Builds each outgoing message in the one member message_, then prints it as JSON or puts it on
 * the network. The copying send wraps its message in a filler and passes it to the other send,
 * which runs the exchange and judges the reply. sendReset encodes its own frames and doesn't take
 * that path. Both ways fetch the output levels through logger(), so setLogger has to come first.
 */
#include "gui/tools/config/mixin/command_mixin.hpp"

#include <cstring>
#include <string>

#include "core/ipc/network/transport/cli_comms.hpp"
#include "core/ipc/network/transport/udp_socket.hpp"
#include "core/messages/nano/nano_motor_driver.hpp"
#include "gui/tools/cli/parser/options.hpp"
#include "util/errors.hpp"
#include "util/shown.hpp"

namespace vaxo::gui::tools::config::mixin {
namespace {

using core::ipc::network::CliComms;

// A message's pretty JSON text, on standard output.
void printJson(const LoggerMixin& out, const CommandMixin::RootMessage& message) { out.printInfo(DataText{message.toString()}); }

}  // namespace

void CommandMixin::declareOptions(cli::parser::Options& o) {
  o.flag({"--dry-run"}, "Prints the outgoing message without sending it.", dryRun_);
}

bool CommandMixin::send(const DeviceAddress& address, const RootMessage& message) {
  return send(address, [&message](RootMessage& target) { target.copyFrom(message); });
}

bool CommandMixin::send(const DeviceAddress& address, const util::Filler& filler) {
  // Cleared before anything can return or throw, so that an empty message, a dry run or a missing
  // reply never shows the verdict of an earlier send.
  lastAnswerHadErrors_ = false;
  message_.clear();
  filler(message_);
  const LoggerMixin& out = logger();
  // No presence bit means that the filler set no field; not even the "Sending message" line is
  // printed then.
  if (message_.getPresenceBits() == 0) return true;
  const std::string target = address.toString();
  out.printInfo("Sending message to %s", target);
  if (dryRun_) {
    printJson(out, message_);
    return true;
  }
  const auto reply = CliComms::sendMessageGuaranteedUdp(address, message_, CliComms::kRetryCount,
                                                        CliComms::kTimeoutMillis);
  if (!reply) {
    out.printError("Failed tor receive response from %s.", target);
    return false;
  }
  out.printVerbose("Received response from %s.", target);
  const auto& errors = reply->getSettings().getMotorDriver().getConfigErrors();
  // A module may refuse without saying why: config_success present and
  // false is a refusal of its own, reasons or none.
  const bool refused = core::messages::nano::NanoMotorDriver::refusesConfiguration(reply.get());
  if (errors.length() == 0 && !refused) return true;
  std::string text = "Received errors from " + target + ":";
  if (refused) text += " Failed to set the desired configuration";
  // The module's texts: shown, so that none acts on the terminal or
  // passes for a line of the command's own.
  for (std::int32_t i = 0; i < errors.length(); ++i) vaxo::util::appendShown(text.append("\n    "), errors.get(i));
  // Handed over as a finished text without values, so a percent sign in the module's words isn't
  // read as a format.
  out.printError(std::string_view(text));
  lastAnswerHadErrors_ = true;
  // True although errors were printed: the result tells only that an answer came, and callers that
  // care about its content ask lastAnswerHadErrors().
  return true;
}

// Leaves lastAnswerHadErrors_ as the last send set it, since no answer is read here.
void CommandMixin::sendReset(std::span<const DeviceAddress> addresses) {
  const LoggerMixin& out = logger();
  for (const DeviceAddress& address : addresses) {
    out.printInfo("Sending reset command to %s. Not waiting for ack.", address.toString());
    message_.clear();
    message_.setReset(true);
    if (dryRun_) {
      printJson(out, message_);
      continue;
    }
    const std::vector<std::byte> frame = CliComms::encodeDelimitedMessage(message_, address.getSubAddress());
    core::ipc::network::UdpSocket socket;
    int result = socket.open();
    if (result == 0) result = static_cast<int>(socket.send(frame, address.getSocketAddress()));
    // Either step may have left a negative errno value here; strerror needs it positive, hence the
    // sign change.
    if (result < 0) {
      throw vaxo::util::IoError("Failed to send reset to " + address.toString() + ": " + std::strerror(-result));
    }
  }
}

}  // namespace vaxo::gui::tools::config::mixin
