#pragma once
// How a command talks to one module directly, outside the channels:
// framing one root message into a fresh array, unframing one frame into a
// fresh root message, and the acknowledged exchange that sends a frame from
// a throw-away socket and waits for the module's answer.
//
// The exchange binds the wildcard address on a new ephemeral port, sends the
// frame to the module once and waits up to the time-out for a datagram from
// that module's own address and port; datagrams from anyone else, and ones
// longer than 1500 bytes, are ignored and do not shorten the wait. After
// every wait that ends without an answer it prints "No ack received. Retry
// <k>" on standard error and waits again, without sending again, up to the
// retry count; after the last one it gives up. Nothing is shared between calls, so
// calls may run on several threads at once; not a fast path (each call
// allocates its socket, frame, buffer and reply).
//
//   RootMessage request; request.setRequestSettings(true);
//   auto reply = CliComms::sendMessageGuaranteedUdp(address, request);

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "core/ipc/network/device_address.hpp"
#include "protocol/protos/core/root_message.hpp"

namespace vaxo::core::ipc::network {

class CliComms {
 public:
  using RootMessage = protocol::protos::core::RootMessage;

  static constexpr int kRetryCount = 10;
  static constexpr int kTimeoutMillis = 1000;
  static constexpr std::size_t kReplyCapacity = 1500;

  struct Reply {
    std::vector<std::byte> bytes;
    util::SocketAddress sender;
  };

  // One frame of the message for the destination sub-address, filling the
  // array exactly. IllegalArgumentError "SubAddress out of range: <n>"
  // outside 0..16383, "Message too large for a frame: <L> bytes" when header
  // plus message exceed 65535 bytes (the writer's limit and count), "Message
  // does not fit into buffer" when the message
  // changed while it was written; IllegalStateError "Size mismatch".
  static std::vector<std::byte> encodeDelimitedMessage(const RootMessage& message, std::int32_t subAddress);

  // A new root message from the frame at bytes[offset], reading at most
  // length bytes. IndexOutOfBoundsError for a range outside bytes; the
  // reader's parse error for a malformed or truncated frame.
  static std::unique_ptr<RootMessage> decodeDelimitedMessage(std::span<const std::byte> bytes, std::int64_t offset,
                                                             std::int64_t length);

  // Sends data to the module and returns its first answer, or nothing after
  // retryCount waits of timeoutMillis. IllegalArgumentError for a retry
  // count below 1 or a time-out below 1 ms; util::IoError for a socket that
  // cannot be opened or used (the socket is closed on every path).
  static std::optional<Reply> sendGuaranteedUdp(const DeviceAddress& address, std::span<const std::byte> data,
                                                int retryCount = kRetryCount, int timeoutMillis = kTimeoutMillis);

  // Gives a message without echo one (txTime now, sequence number 0; it stays
  // in the caller's message), frames it for the address's sub-address,
  // exchanges it and decodes the answer: null when none came; the parse
  // error when the answer is no frame.
  static std::unique_ptr<RootMessage> sendMessageGuaranteedUdp(const DeviceAddress& address, RootMessage& message,
                                                               int retryCount = kRetryCount,
                                                               int timeoutMillis = kTimeoutMillis);

  // Sets the request fields of the acknowledged info request: Ethernet info
  // (INFO), feedback, command, settings, module state, motor-driver and
  // encoder settings, firmware and hardware info.
  static void fillInfoRequest(RootMessage& request);

  // Exchanges the info request; the reply, for an info view that wraps it,
  // or null when the module did not answer.
  static std::unique_ptr<RootMessage> requestInfoGuaranteed(const DeviceAddress& address,
                                                            int retryCount = kRetryCount,
                                                            int timeoutMillis = kTimeoutMillis);

  CliComms() = delete;
};

}  // namespace vaxo::core::ipc::network
