#pragma once
// The calibrations' acknowledged exchanges: a message sent from a throw-away
// socket and repeated until the module answers, as the raw polling
// connection's sendGuaranteed does, with the attempts as a parameter so that
// tests need not wait ten seconds for a silent module.
//
// Unlike sendGuaranteed, an exchange that no attempt answered fails: every
// caller changes a module's configuration or currents, and a change that the
// module never confirmed must not pass for one that it made.
//   - no reply: vaxo::util::IoError "No acknowledgement from <address> for <what>";
//   - a reply reporting a failed configuration: IllegalStateError "Failed to
//     set the desired configuration" with its reasons, each shown
//     (vaxo::util::shown) on a line "* <reason>" of its own;
//   - a socket failure: std::runtime_error with the IoError nested.

#include <memory>
#include <string_view>

#include "core/ipc/network/device_address.hpp"
#include "core/messages/nano/nano_info.hpp"
#include "protocol/protos/core/root_message.hpp"

namespace vaxo::gui::services::motordriver {

struct ExchangeOptions {
  int retryCount = 10;
  int timeoutMillis = 1000;
};

std::unique_ptr<protocol::protos::core::RootMessage> sendAcknowledged(const core::ipc::network::DeviceAddress& address,
                                                                      protocol::protos::core::RootMessage& message,
                                                                      std::string_view what,
                                                                      const ExchangeOptions& options = {});

// The acknowledged info request as a view of its own; fails as above.
std::unique_ptr<core::messages::nano::NanoInfo> requestInfo(const core::ipc::network::DeviceAddress& address,
                                                            const ExchangeOptions& options = {});

}  // namespace vaxo::gui::services::motordriver
