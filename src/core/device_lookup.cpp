#include "core/device_lookup.hpp"

#include <vector>

#include "core/ipc/standard_channels.hpp"
#include "core/util/duplicate_filtering_list.hpp"
#include "core/util/errors.hpp"

namespace vaxo::core {

using ipc::network::ConnectionFactory;
using ipc::network::DeviceAddress;

AbstractDeviceLookup::AbstractDeviceLookup(const ConnectionFactory& connectionFactory,
                                           std::unique_ptr<ipc::protobuf::FeedbackPoller> infoRequest,
                                           const Options& options)
    : connectionFactory_(connectionFactory), port_(options.port), infoRequest_(std::move(infoRequest)) {
  if (connectionFactory_ != ConnectionFactory::UDP) {
    throw util::IllegalArgumentError("Unsupported connection factory: " + std::string(connectionFactory_.name()));
  }
  channels_ = ipc::Channels::newAggregator("lookup");
  outputChannel_ = &ipc::StandardChannels::newOutputBytes(*channels_);
  inputChannel_ = &ipc::StandardChannels::newInfoInputBytes(*channels_);
  infoChannel_ = &ipc::StandardChannels::newInfo<InfoRecord>(*channels_);
  connection_ = std::make_unique<Connection>(std::make_unique<ipc::network::ReconnectingUdpUnboundNio>(options.socket));

  infoRequest_->publishOn(*outputChannel_);
  outputChannel_->addSubscriber(*connection_);
  connection_->publishOn(*inputChannel_);
  inputChannel_->addSubscriber(decoder_);
  decoder_.publishOn(*infoChannel_);
}

AbstractDeviceLookup::~AbstractDeviceLookup() { haltChannels(); }

void AbstractDeviceLookup::haltChannels() { channels_.reset(); }

void AbstractDeviceLookup::setAddresses(std::span<const util::IpAddress> addresses) {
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
  getInfoChannel().addSubscriber(registry_);
}

DeviceLookup::~DeviceLookup() { haltChannels(); }

}  // namespace vaxo::core
