/*
 * Supplies both ends of an exchange with a simulated module, so that tests can hand over requests
 * and look at the replies without a network.
 */
#pragma once
// Helpers of the simulated-module tests: a response method that records
// every reply, and a message source aimed at one sub-address.

#include <cstdint>
#include <utility>
#include <vector>

#include "core/device/handlers/message_source.hpp"
#include "core/ipc/timestamp.hpp"
#include "protocol/protos/core/root_message.hpp"

namespace vaxo::core::device::testing {

using protocol::protos::core::RootMessage;

// Keeps a copy of each reply in the order of sending, so the sender may change its message
// afterwards.
class RecordingResponse final : public handlers::MessageSource::ResponseMethod {
 public:
  void sendResponse(std::int32_t subAddress, const RootMessage& message) override {
    replies.emplace_back(subAddress, message);
  }
  std::vector<std::pair<std::int32_t, RootMessage>> replies;
};

// The receive time is read at the call, so two sources made with the same arguments can still
// compare unequal.
inline handlers::BasicMessageSource sourceFor(std::int32_t localSubAddress,
                                              handlers::MessageSource::ResponseMethod* response = nullptr) {
  return handlers::BasicMessageSource(handlers::MessageSource::Protocol::UDP,
                                      util::SocketAddress(util::IpAddress::v4(0x7F000001), 40000), 0, std::nullopt,
                                      localSubAddress, ipc::Timestamp::now(), response);
}

inline const util::SocketAddress kLoopbackModule{util::IpAddress::v4(0x7F000001), 16665};

}  // namespace vaxo::core::device::testing
