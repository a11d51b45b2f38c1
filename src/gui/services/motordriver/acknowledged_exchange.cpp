/*
 * Turns one request to a module into either its reply or an exception. Both functions run the
 * CliComms call through wrapIoFailure and only then test for a null reply, so a socket failure and
 * a silent module reach the caller as different exception types. The configuration error check
 * belongs to sendAcknowledged alone.
 */
#include "gui/services/motordriver/acknowledged_exchange.hpp"

#include <exception>
#include <stdexcept>
#include <string>

#include "core/ipc/network/transport/cli_comms.hpp"
#include "core/messages/nano/nano_motor_driver.hpp"
#include "util/errors.hpp"

namespace vaxo::gui::services::motordriver {
namespace {

using core::ipc::network::CliComms;
using protocol::protos::core::RootMessage;

template <class Exchange>
std::unique_ptr<RootMessage> wrapIoFailure(Exchange exchange) {
  try {
    return exchange();
  } catch (const vaxo::util::IoError& error) {
    // The outer error repeats the text, and std::rethrow_if_nested still reaches the IoError.
    // Exceptions of other types pass through unwrapped.
    std::throw_with_nested(std::runtime_error(error.what()));
  }
}

}  // namespace

std::unique_ptr<RootMessage> sendAcknowledged(const core::ipc::network::DeviceAddress& address, RootMessage& message,
                                              std::string_view what, const ExchangeOptions& options) {
  std::unique_ptr<RootMessage> reply = wrapIoFailure(
      [&] { return CliComms::sendMessageGuaranteedUdp(address, message, options.retryCount, options.timeoutMillis); });
  // Thrown outside wrapIoFailure, so silence surfaces as a plain IoError and not as a nested one.
  if (!reply) throw vaxo::util::IoError("No acknowledgement from " + address.toString() + " for " + std::string(what));
  // The reasons are the module's texts: shown, so that none forges a line.
  if (const auto error = core::messages::nano::NanoMotorDriver::tryGetShownConfigError(reply.get())) {
    throw vaxo::util::IllegalStateError(*error);
  }
  return reply;
}

std::unique_ptr<core::messages::nano::NanoInfo> requestInfo(const core::ipc::network::DeviceAddress& address,
                                                            const ExchangeOptions& options) {
  std::unique_ptr<RootMessage> reply = wrapIoFailure(
      [&] { return CliComms::requestInfoGuaranteed(address, options.retryCount, options.timeoutMillis); });
  if (!reply) throw vaxo::util::IoError("Failed to get info message from device");
  auto info = std::make_unique<core::messages::nano::NanoInfo>();
  // The reply is released on return, so the view gets its own copy.
  info->getRootMessage().copyFrom(*reply);
  return info;
}

}  // namespace vaxo::gui::services::motordriver
