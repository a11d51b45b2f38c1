/*
 * Wires a request publisher, a connection and a decoder into a chain of three channels, so that
 * one call to requestInfo sets off everything up to the info channel. The base class builds the
 * chain and leaves its last channel without subscribers; the derived class attaches its own there.
 * The channels must halt before those subscribers are destroyed, so the derived destructor does it
 * first.
 */
#include "core/device_lookup.hpp"

#include <vector>

#include "core/ipc/events/standard_channels.hpp"
#include "core/ipc/network/imitation/imitation_connection.hpp"
#include "util/duplicate_filtering_list.hpp"
#include "util/errors.hpp"

namespace vaxo::core {

using ipc::network::ConnectionFactory;
using ipc::network::DeviceAddress;

namespace {

// The connection of a kind: datagrams on the network, or the simulated
// modules answering in-process without any socket.
std::unique_ptr<AbstractDeviceLookup::Connection> newConnection(const ConnectionFactory& kind,
                                                                const AbstractDeviceLookup::Options& options) {
  using ipc::events::InputBytesEvent;
  using ipc::events::OutputBytesEvent;
  if (kind == ConnectionFactory::UDP) {
    return std::make_unique<ipc::network::SocketWrapper<OutputBytesEvent, InputBytesEvent>>(
        std::make_unique<ipc::network::ReconnectingUdpUnboundNio>(options.socket));
  }
  if (kind == ConnectionFactory::Imitation) return std::make_unique<ipc::network::ImitationConnection>();
  throw util::IllegalArgumentError("Unsupported connection factory: " + std::string(kind.name()));
}

}  // namespace

AbstractDeviceLookup::AbstractDeviceLookup(const ConnectionFactory& connectionFactory,
                                           std::unique_ptr<ipc::protobuf::FeedbackPoller> infoRequest,
                                           const Options& options)
    : connectionFactory_(connectionFactory), port_(options.port), infoRequest_(std::move(infoRequest)) {
  // Made first, so an unsupported kind throws before the channel group exists.
  connection_ = newConnection(connectionFactory_, options);
  channels_ = ipc::Channels::newAggregator("lookup");
  outputChannel_ = &ipc::events::StandardChannels::newOutputBytes(*channels_);
  inputChannel_ = &ipc::events::StandardChannels::newInfoInputBytes(*channels_);
  infoChannel_ = &ipc::events::StandardChannels::newInfo<InfoRecord>(*channels_);

  infoRequest_->publishOn(*outputChannel_);
  outputChannel_->addSubscriber(*connection_);
  connection_->publishOn(*inputChannel_);
  inputChannel_->addSubscriber(decoder_);
  decoder_.publishOn(*infoChannel_);
}

AbstractDeviceLookup::~AbstractDeviceLookup() { haltChannels(); }

// Destroys the group, so getChannels must not be used afterwards. A second call finds channels_
// null and does nothing.
void AbstractDeviceLookup::haltChannels() { channels_.reset(); }

void AbstractDeviceLookup::setAddresses(std::span<const util::IpAddress> addresses) {
  // For addresses A, an IPv6 one, B and A again, the list ends as A, B.
  util::DuplicateFilteringArrayList<DeviceAddress> targets;
  for (const util::IpAddress& address : addresses) {
    // The socket is IPv4: anything else could never be sent.
    if (!address.isV4()) continue;
    targets.add(DeviceAddress(util::SocketAddress(address, port_), DeviceAddress::kAllDevices));
  }
  infoRequest_->setAddresses(targets.items());
}

void AbstractDeviceLookup::requestInfo() { infoRequest_->requestNow(); }

DeviceLookup::DeviceLookup(const ConnectionFactory& connectionFactory, const Options& options)
    : AbstractDeviceLookup(connectionFactory, ipc::protobuf::FeedbackPoller::newInfoRequest(), options) {
  // The base constructor could not do this: registry_ and watch_ are constructed only after it
  // returns.
  getInfoChannel().addSubscriber(registry_);
  getInfoChannel().addSubscriber(watch_);
}

// registry_ and watch_ are destroyed before the base destructor runs; halting only there would
// leave running threads delivering to dead objects.
DeviceLookup::~DeviceLookup() { haltChannels(); }

}  // namespace vaxo::core
