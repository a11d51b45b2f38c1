#pragma once
// The UDP side of a simulator: one socket bound to an address and port,
// each datagram decoded as one frame (length, sub-address header, root
// message) and handed to the endpoint with a message source that answers
// back to the sender. Replies carry the answering module's sub-address as
// source and the requester's own sub-address as destination.
//
// Every per-datagram failure (a malformed or truncated frame, a sub-address
// above 16383, a request a module cannot apply, a reply that cannot be
// sent) is caught here: it is reported as one line on standard error the
// first time that text occurs (bounded) and serving goes on, with nothing
// of the failed request left behind. Requests, replies, headers, the
// message source and both buffers are made once and reused: nothing is
// allocated per datagram.
//
// run() serves on the calling thread until close(), which may come from any
// thread (an exit hook) and wakes the blocked receive. The handler is
// borrowed and used only on the serving thread.
//
//   UdpDeviceServer server(std::nullopt, 16665, endpoint);
//   server.run();  // until server.close()

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "core/device/handlers/message_handler.hpp"
#include "core/device/handlers/message_source.hpp"
#include "core/ipc/network/udp_socket.hpp"
#include "core/util/ip_address.hpp"
#include "core/util/repeat_error_tracker.hpp"
#include "protocol/sub_header.hpp"
#include "wirelet/proto_sink.hpp"
#include "wirelet/proto_source.hpp"

namespace vaxo::core::device::network {

class UdpDeviceServer final : public handlers::MessageSource::ResponseMethod {
 public:
  using RootMessage = protocol::protos::core::RootMessage;

  // Socket receive and send buffers.
  static constexpr int kSocketBufferSize = 2 * 1024 * 1024;

  // bindAddress absent: the wildcard address. Port 0 binds an ephemeral port.
  UdpDeviceServer(std::optional<util::IpAddress> bindAddress, std::uint16_t port, handlers::MessageHandler& handler);
  ~UdpDeviceServer() override;
  UdpDeviceServer(const UdpDeviceServer&) = delete;
  UdpDeviceServer& operator=(const UdpDeviceServer&) = delete;

  // Prints "Starting UDP server on port: " and the port, raises the thread
  // to the highest priority, binds, serves until close(), then prints
  // "Shutting down UDP server.". IoError "UDP port <port> is not
  // available (<reason>)" when the socket cannot be bound.
  void run();
  // Ends run(), also before it started; any thread, idempotent.
  void close();
  // The bound port while serving, else 0.
  std::uint16_t getLocalPort() const { return localPort_.load(std::memory_order_acquire); }

  // One datagram: decode, hand to the endpoint, clean up. Never throws for
  // what the datagram holds; the failure is reported instead.
  void onRequest(std::int64_t rxTime, const util::SocketAddress& sender, wirelet::ProtoSource& reader,
                 wirelet::ProtoSink& writer);

  // The response method of the current request: sends message as the
  // reply of the module at subAddress. IllegalArgumentError "SubAddress out
  // of range: N" outside 0..16383; IoError when the datagram is not sent.
  void sendResponse(std::int32_t subAddress, const RootMessage& message) override;
  std::string toString() const override { return "UdpDeviceServer"; }

 private:
  void cleanUp();

  const util::SocketAddress bindAddress_;
  handlers::MessageHandler& handler_;

  std::mutex socketMutex_;  // opening and closing against close() from another thread
  ipc::network::UdpSocket socket_;
  std::atomic<bool> closed_{false};
  std::atomic<std::uint16_t> localPort_{0};

  // Reused for every datagram; touched by the serving thread only.
  std::vector<std::byte> receiveBuffer_;
  std::vector<std::byte> sendBuffer_;
  wirelet::ProtoSource reader_;
  wirelet::ProtoSink writer_;
  handlers::BasicMessageSource messageSource_;
  protocol::SubHeader requestHeader_;
  protocol::SubHeader replyHeader_;
  std::unique_ptr<RootMessage> request_;
  std::unique_ptr<RootMessage> response_;
  wirelet::ProtoSink* replySink_ = nullptr;  // the writer of the current datagram
  util::RepeatErrorTracker errors_;
};

}  // namespace vaxo::core::device::network
