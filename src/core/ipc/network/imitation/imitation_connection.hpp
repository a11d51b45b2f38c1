#pragma once
// The connection of kind ConnectionFactory::Imitation: instead of sending an
// outgoing frame it hands the request to an in-process simulated module,
// one per destination IP address (port and sub-address play no part), and
// publishes the module's answer into the output channel as if it had come
// from that destination socket address. A device lookup over it sees the
// same input events as with real modules, with no socket, thread or timer.
//
// Sub-addresses: the reply's source is the request's destination (16383,
// all devices behind one endpoint, answers as 0, which is not written) and
// its destination is the request's source, so a request from 3 to 7 is
// answered from 7 to 3 and a request without header gets none back.
//
// What a module sends is never a request (protocol/module_message.hpp): a
// frame whose root message carries sender_id, rx_time, tx_time or
// num_errors reaches no module, publishes nothing and is reported as the
// UDP simulator reports it, once per address, the address being the one the
// module would have taken for its requester (the destination).
//
// Modules are made on the first request to their IP address and dropped by
// onShutdown; a later request meets a fresh module. Every failure of one
// event (no destination, a malformed frame, a sub-address above 16383, a
// module that fails, a reply larger than an input slot) is reported once per
// distinct text on standard error and nothing is published for it: the
// consumer thread goes on serving the next event.
//
// Thread rule: onStart, onEvent and onShutdown run on the one consumer
// thread of the "output-bytes" channel, which is also this connection's only
// producer into its output channel. Per request nothing is allocated but a
// new module; messages, headers, the message source and the reply buffer
// are reused.
//
//   ImitationConnection connection;
//   connection.publishOn(inputBytes);
//   outputBytes.addSubscriber(connection);

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>

#include "core/device/handlers/message_source.hpp"
#include "core/device/imitation_device.hpp"
#include "core/ipc/abstract_publisher.hpp"
#include "core/ipc/events/bytes_event.hpp"
#include "core/ipc/network/connection.hpp"
#include "protocol/proto_decoder.hpp"
#include "protocol/protos/core/root_message.hpp"
#include "protocol/sub_header.hpp"
#include "util/ip_address.hpp"
#include "util/repeat_error_tracker.hpp"
#include "wirelet/proto_sink.hpp"

namespace vaxo::core::ipc::network {

class ImitationConnection final : public AbstractPublisher<events::InputBytesEvent>,
                                  public Connection<events::OutputBytesEvent, events::InputBytesEvent> {
 public:
  using RootMessage = protocol::protos::core::RootMessage;

  // A reply must fit the array of an input slot.
  static constexpr std::size_t kResponseCapacity = events::BytesEvent::kDatagramCapacity;

  ImitationConnection();
  ~ImitationConnection() override;
  ImitationConnection(const ImitationConnection&) = delete;
  ImitationConnection& operator=(const ImitationConnection&) = delete;

  void onStart() override {}
  void onEvent(events::OutputBytesEvent& event, std::int64_t sequence, bool endOfBatch) override;
  // Drops every module.
  void onShutdown() override;

  // Finds or makes the module of the source's remote IP address and lets it
  // answer; true when response holds an answer to send. A module's message
  // is answered by none: it is reported and false returned. Module failures
  // pass out unchanged.
  bool onRequest(const device::handlers::BasicMessageSource& source, const RootMessage& request,
                 RootMessage& response);

  // The module serving an IP address, nullptr before its first request;
  // consumer thread only (or while the channels are stopped).
  device::ImitationDevice* getDevice(const util::IpAddress& address) const;
  std::size_t getDeviceCount() const { return devices_.size(); }

 private:
  struct IpAddressHash {
    std::size_t operator()(const util::IpAddress& address) const noexcept;
  };

  // One event; throws what made it fail, after which nothing is published.
  void serve(const events::OutputBytesEvent& event);
  // Leaves messages, headers and the source as before any request.
  void cleanUp();

  device::handlers::BasicMessageSource source_;  // the request being served
  std::unordered_map<util::IpAddress, std::unique_ptr<device::ImitationDevice>, IpAddressHash> devices_;
  protocol::ProtoDecoder decoder_;
  wirelet::ProtoSink sink_;  // points at responseBytes_ only while a reply is written
  const std::unique_ptr<RootMessage> request_;
  const std::unique_ptr<RootMessage> response_;
  const std::unique_ptr<std::byte[]> responseBytes_;  // kResponseCapacity bytes, the reply frame
  protocol::SubHeader requestHeader_;
  protocol::SubHeader responseHeader_;
  util::RepeatErrorTracker errors_;  // one line per distinct failure
  util::FailureKinds dropped_;       // the module's messages reported, one line per address
};

}  // namespace vaxo::core::ipc::network
