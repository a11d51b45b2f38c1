#pragma once
// The publisher of the discovery path: each requestNow turns one prepared
// request root message into one OutputBytesEvent per destination on an
// "output-bytes" channel, where a connection sends each as a datagram.
//
// All frames of one call carry the same echo (txTime = now, sequence number
// = the call's number, counting from 0) and differ only in their
// sub-address header; a run of equal sub-addresses is encoded once and
// copied. A call claims and publishes its slots together, in pieces no
// larger than the ring (a request to more destinations than the ring holds
// is split, never left waiting for a claim the ring cannot grant); within a
// piece the first destination fills the highest slot. Before the channel
// starts nothing frees a slot, so a call that needs more slots than are
// still free then is refused whole instead of waiting for ever. Frames are
// encoded straight into the slots: nothing is allocated per request.
//
// One thread drives a poller at a time (the request, its encoder and the
// counter are unguarded); setAddresses/getAddresses may be called from any
// thread.
//
//   auto poller = FeedbackPoller::newInfoRequest();
//   poller->publishOn(outputBytes);
//   poller->requestNow(addresses);

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "core/ipc/abstract_publisher.hpp"
#include "core/ipc/events/bytes_event.hpp"
#include "core/ipc/network/device_address.hpp"
#include "protocol/proto_encoder.hpp"
#include "protocol/protos/core/root_message.hpp"

namespace vaxo::core::ipc::protobuf {

class FeedbackPoller final : public AbstractPublisher<events::OutputBytesEvent> {
 public:
  using RootMessage = protocol::protos::core::RootMessage;
  using Addresses = std::vector<network::DeviceAddress>;

  // The lookup's info request: Ethernet info (INFO), feedback, command,
  // settings, module state, firmware and hardware info.
  static std::unique_ptr<FeedbackPoller> newInfoRequest();

  FeedbackPoller();

  // The destination list, replaced whole.
  void setAddresses(Addresses addresses);
  std::shared_ptr<const Addresses> getAddresses() const;

  // Publishes one request frame per destination (nothing for an empty
  // list, which uses no sequence number). Before anything is claimed:
  // IllegalArgumentError "Message does not fit into buffer" when a frame of
  // the request would not fit a slot, and IllegalStateError "Channel C has
  // not started and cannot take this request before it does (slots needed:
  // N, free: M)" when it needs more slots than the unstarted channel has free.
  void requestNow(std::span<const network::DeviceAddress> destinations);
  void requestNow() { requestNow(*getAddresses()); }

  RootMessage& getRequest() { return request_; }
  std::int64_t getSequenceCounter() const { return sequenceCounter_; }

 private:
  RootMessage request_;
  protocol::ProtoEncoder encoder_;
  std::int64_t sequenceCounter_ = 0;
  mutable std::mutex addressesLock_;
  std::shared_ptr<const Addresses> addresses_;  // replaced whole, never changed in place
};

}  // namespace vaxo::core::ipc::protobuf
