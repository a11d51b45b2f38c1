#include "core/ipc/network/transport/cli_comms.hpp"

#include <poll.h>
#include <sys/socket.h>

#include <fmt/format.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>

#include "core/ipc/network/transport/udp_socket.hpp"
#include "core/ipc/timestamp.hpp"
#include "protocol/frame_format.hpp"
#include "protocol/proto_decoder.hpp"
#include "protocol/proto_encoder.hpp"
#include "protocol/sub_header.hpp"
#include "util/errors.hpp"
#include "util/report.hpp"

namespace vaxo::core::ipc::network {
namespace {

using Clock = std::chrono::steady_clock;

std::int32_t headerSize(std::int32_t subAddress) {
  if (subAddress == 0) return 0;
  return subAddress < 128 ? 2 : 3;
}

[[noreturn]] void throwIo(std::string_view what, int error) {
  throw util::IoError(fmt::format("{}: {}", what, std::strerror(error)));
}

}  // namespace

std::vector<std::byte> CliComms::encodeDelimitedMessage(const RootMessage& message, std::int32_t subAddress) {
  protocol::SubHeaderUtil::checkedSubAddress(subAddress);
  // The frame's limit and its count are the payload's, L: header plus
  // message, without the length bytes, as the frame writer counts them.
  const std::int64_t payload = std::int64_t{message.getSerializedSize()} + headerSize(subAddress);
  if (payload > protocol::FrameFormat::kMaxPayload) {
    throw util::IllegalArgumentError(fmt::format("Message too large for a frame: {} bytes", payload));
  }
  const std::int64_t total = protocol::FrameFormat::kLengthSize + payload;
  // A few bytes of slack let the writer take its fast path to the end; the
  // frame is cut to its exact size afterwards.
  constexpr std::size_t kSlack = 8;
  std::vector<std::byte> frame(static_cast<std::size_t>(total) + kSlack);
  protocol::ProtoEncoder encoder;
  const std::int32_t written =
      encoder.writeDelimitedTo(frame, static_cast<std::int32_t>(frame.size()), subAddress, message);
  if (written != total) throw util::IllegalStateError("Size mismatch");
  frame.resize(static_cast<std::size_t>(written));
  return frame;
}

std::unique_ptr<CliComms::RootMessage> CliComms::decodeDelimitedMessage(std::span<const std::byte> bytes,
                                                                        std::int64_t offset, std::int64_t length) {
  auto message = std::make_unique<RootMessage>();
  protocol::ProtoDecoder decoder;
  decoder.mergeDelimitedFrom(bytes, offset, length, *message);
  return message;
}

std::optional<CliComms::Reply> CliComms::sendGuaranteedUdp(const DeviceAddress& address,
                                                           std::span<const std::byte> data, int retryCount,
                                                           int timeoutMillis) {
  if (retryCount < 1) throw util::IllegalArgumentError(fmt::format("Retry count must be positive: {}", retryCount));
  if (timeoutMillis < 1) throw util::IllegalArgumentError(fmt::format("Time-out must be positive: {}", timeoutMillis));
  const util::SocketAddress& target = address.getSocketAddress();
  UdpSocket socket;
  if (const int result = socket.openBound(util::SocketAddress(), 0, 0, false); result != 0) {
    throwIo("Failed to open UDP socket", -result);
  }
  std::vector<std::byte> buffer(kReplyCapacity);
  // Sent once: every later wait is for an answer to this one datagram.
  if (const ssize_t sent = socket.send(data, target); sent < 0) throwIo("Failed to send UDP packet", static_cast<int>(-sent));
  for (int attempt = 1; attempt <= retryCount; ++attempt) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMillis);
    for (;;) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) break;
      pollfd ready{socket.fd(), POLLIN, 0};
      const int polled = ::poll(&ready, 1, static_cast<int>(left));
      if (polled < 0) {
        if (errno == EINTR) continue;
        throwIo("Failed to wait for UDP packet", errno);
      }
      if (polled == 0) break;
      util::SocketAddress sender;
      bool hasSender = false;
      const ssize_t received = socket.receive(buffer, sender, hasSender, MSG_DONTWAIT);
      if (received < 0) {
        const int error = static_cast<int>(-received);
        // An ICMP error of an earlier send, or a wake-up without data.
        if (error == EAGAIN || error == EINTR || error == ECONNREFUSED) continue;
        throwIo("Failed to receive UDP packet", error);
      }
      // Only the module asked may answer, and only with a datagram that fits.
      if (!hasSender || sender != target || static_cast<std::size_t>(received) > buffer.size()) continue;
      buffer.resize(static_cast<std::size_t>(received));
      return Reply{std::move(buffer), sender};
    }
    util::report::err(fmt::format("No ack received. Retry {}\n", attempt));
  }
  return std::nullopt;
}

std::unique_ptr<CliComms::RootMessage> CliComms::sendMessageGuaranteedUdp(const DeviceAddress& address,
                                                                          RootMessage& message, int retryCount,
                                                                          int timeoutMillis) {
  if (!message.hasEcho()) {
    message.getMutableEcho().setTxTime(static_cast<std::uint64_t>(Timestamp::now())).setSequenceNumber(0);
  }
  const std::vector<std::byte> frame = encodeDelimitedMessage(message, address.getSubAddress());
  const std::optional<Reply> reply = sendGuaranteedUdp(address, frame, retryCount, timeoutMillis);
  if (!reply) return nullptr;
  return decodeDelimitedMessage(reply->bytes, 0, static_cast<std::int64_t>(reply->bytes.size()));
}

void CliComms::fillInfoRequest(RootMessage& request) {
  constexpr std::int32_t kEthernetInfo = 1;  // EthernetInfo.RequestType.INFO
  request.setRequestEthernetInfo(kEthernetInfo)
      .setRequestFeedback(true)
      .setRequestCommand(true)
      .setRequestSettings(true)
      .setRequestModuleState(true)
      .setRequestMotorDriverSettings(true)
      .setRequestEncoderSettings(true)
      .setRequestFirmwareInfo(true)
      .setRequestHardwareInfo(true);
}

std::unique_ptr<CliComms::RootMessage> CliComms::requestInfoGuaranteed(const DeviceAddress& address, int retryCount,
                                                                       int timeoutMillis) {
  RootMessage request;
  fillInfoRequest(request);
  return sendMessageGuaranteedUdp(address, request, retryCount, timeoutMillis);
}

}  // namespace vaxo::core::ipc::network
