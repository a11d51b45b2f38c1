#pragma once
// The UDP side of a simulator: a ProtoUdpServer whose every datagram is one
// frame (length, sub-address header, root message), decoded and handed to
// the endpoint with a message source that answers back to the sender.
// Replies carry the answering module's sub-address as source and the
// requester's own sub-address as destination.
//
// What a module sends is never a request, so that no datagram starts an
// exchange that goes on by itself (two simulators answering each other, or
// one told a forged sender, on any ports and addresses): a frame whose root
// message carries sender_id, rx_time, tx_time or num_errors, which modules
// fill in everything they send and requesters never set, is dropped
// unanswered and reported, once per sender (protocol/module_message.hpp).
// Every answer of a simulated module carries all three of the first, so an
// answer is answered by none.
// A datagram from the module port 16665, or from the server's own socket,
// is a module's reply too: it is dropped unanswered and unreported.
// No datagram ends the server: an undecodable frame goes to the server base,
// any other failure of a request (a sub-address above 16383, a request a
// module cannot apply, a reply that cannot be sent) is reported the same
// way here, once per distinct text, and serving goes on with nothing of the
// failed request left behind. Requests, replies, headers and the message
// source are made once and reused: nothing is allocated per datagram.
// A request that repeats one of the same sender while the replies to that
// one are still going out (or before they started) is answered by them and
// dropped: a lookup asks every module again and again, and at thousands of
// modules one answer takes longer than the pause between its requests, so
// serving every request would fall further behind with each one. Requests
// are the same when they ask the same of the same sub-address; their echo
// (a send time and count) may differ, and the replies carry the first
// one's. The kernel's arrival time tells whether a repeat came before the
// replies ended; the last kAnsweredKept requests of at most kMaxKeySize
// bytes are kept for this.
// run() prints "Starting UDP server on port: " with the bound port once it
// is bound, and nothing but the failure when it cannot bind.
// The handler is borrowed and used only on the serving thread; close() may
// come from any thread.
//
//   UdpDeviceServer server(std::nullopt, 16665, endpoint);
//   server.run();  // until server.close()

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/device/handlers/message_handler.hpp"
#include "core/device/handlers/message_source.hpp"
#include "core/ipc/network/transport/udp_server.hpp"
#include "protocol/protos/core/echo.hpp"
#include "protocol/sub_header.hpp"
#include "util/ip_address.hpp"
#include "wirelet/proto_sink.hpp"
#include "wirelet/proto_source.hpp"

namespace vaxo::core::device::network {

class UdpDeviceServer final : public ipc::network::ProtoUdpServer, public handlers::MessageSource::ResponseMethod {
 public:
  using RootMessage = protocol::protos::core::RootMessage;

  // bindAddress absent: the wildcard address. Port 0 binds an ephemeral
  // port; IllegalArgumentError "port out of range:" and the port outside
  // 0..65535. run(), close() and getLocalPort() are the server base's.
  UdpDeviceServer(std::optional<util::IpAddress> bindAddress, std::int32_t port, handlers::MessageHandler& handler);
  ~UdpDeviceServer() override;

  // One datagram: decode, hand to the endpoint, clean up. Rethrows an
  // IoError (undecodable frame) for the server base to report; reports any
  // other failure itself.
  void onRequest(std::int64_t rxTime, const util::SocketAddress& sender, wirelet::ProtoSource& reader,
                 wirelet::ProtoSink& writer) override;

  // The response method of the current request: sends message as the
  // reply of the module at subAddress. IllegalArgumentError "SubAddress out
  // of range: N" outside 0..16383; IllegalStateError outside a request;
  // IoError when the datagram is not written or sent.
  void sendResponse(std::int32_t subAddress, const RootMessage& message) override;
  std::string toString() const override { return "UdpDeviceServer"; }

 protected:
  // A simulator announces the port it is reachable on, and one that cannot
  // bind says only why.
  bool announcesBoundPort() const override { return true; }
  // For the repeats answered by replies already going out.
  bool stampsArrivals() const override { return true; }

 public:
  static constexpr std::size_t kAnsweredKept = 16;
  static constexpr std::size_t kMaxKeySize = 256;

 private:
  void cleanUp();

  // A request answered lately, as its key, and when its last reply was
  // handed to the kernel: a request that arrived later may have been sent
  // after that reply was read, so only earlier ones are its repeats.
  struct Answered {
    util::SocketAddress sender;
    std::int64_t endedAt = -1;  // system clock, nanoseconds; -1: an empty entry
    std::size_t size = 0;
    std::array<std::byte, kMaxKeySize> key{};
  };
  // The decoded request without its echo, encoded into key_; false (and no
  // key) when it does not fit.
  bool makeKey();
  // The entry of this sender with the current key, or nullptr.
  Answered* findAnswered(const util::SocketAddress& sender);

  handlers::MessageHandler& handler_;
  // When the current request's last reply began to go out; -1: none yet.
  std::int64_t lastSendAt_ = -1;
  // Reused for every datagram; touched by the serving thread only.
  handlers::BasicMessageSource messageSource_;
  protocol::SubHeader requestHeader_;
  protocol::SubHeader replyHeader_;
  std::unique_ptr<RootMessage> request_;
  std::unique_ptr<RootMessage> response_;
  wirelet::ProtoSink* replySink_ = nullptr;  // the writer of the current datagram

  std::unique_ptr<protocol::protos::core::Echo> echo_;  // the request's echo while its key is made
  std::array<std::byte, kMaxKeySize> keyBytes_{};
  wirelet::ProtoSink key_;  // over keyBytes_: the current request's key
  std::array<Answered, kAnsweredKept> answered_{};
  std::size_t nextAnswered_ = 0;  // the entry replaced next
};

}  // namespace vaxo::core::device::network
