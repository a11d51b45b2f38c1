#include "core/device/network/udp_device_server.hpp"

#include <exception>
#include <new>

#include "core/util/errors.hpp"
#include "protocol/proto_decoder.hpp"
#include "protocol/proto_encoder.hpp"

namespace vaxo::core::device::network {

UdpDeviceServer::UdpDeviceServer(std::optional<util::IpAddress> bindAddress, std::int32_t port,
                                 handlers::MessageHandler& handler)
    : ProtoUdpServer(bindAddress, port),
      handler_(handler),
      request_(std::make_unique<RootMessage>()),
      response_(std::make_unique<RootMessage>()) {
  messageSource_.setProtocol(handlers::MessageSource::Protocol::UDP).setLocalAddress(std::nullopt).setOnResponse(this);
}

UdpDeviceServer::~UdpDeviceServer() = default;

void UdpDeviceServer::onRequest(std::int64_t rxTime, const util::SocketAddress& sender, wirelet::ProtoSource& reader,
                                wirelet::ProtoSink& writer) {
  try {
    protocol::ProtoDecoder::mergeDelimitedFrom(reader, requestHeader_, *request_);
    messageSource_.setRxTimestamp(rxTime)
        .setRemoteSubAddress(requestHeader_.hasSourceSubAddress() ? requestHeader_.getSourceSubAddress() : 0)
        .setLocalSubAddress(requestHeader_.hasDestSubAddress() ? requestHeader_.getDestSubAddress() : 0)
        .setRemoteAddress(sender);
    replySink_ = &writer;
    handler_.handleMessage(messageSource_, *request_, *response_);
  } catch (const util::IoError&) {
    cleanUp();
    throw;
  } catch (const std::bad_alloc&) {
    cleanUp();
    throw;
  } catch (const std::exception& error) {
    // What a hostile datagram can make a module throw must not end the
    // simulator for every other requester.
    cleanUp();
    reportFailure(error);
    return;
  }
  cleanUp();
}

void UdpDeviceServer::cleanUp() {
  messageSource_.setRemoteAddress(std::nullopt).setLocalAddress(std::nullopt);
  requestHeader_.clear();
  request_->clear();
  response_->clearQuick();
  replySink_ = nullptr;
}

void UdpDeviceServer::sendResponse(std::int32_t subAddress, const RootMessage& message) {
  struct Reset {
    UdpDeviceServer& server;
    ~Reset() {
      if (server.replySink_ != nullptr) server.replySink_->reset();
      server.replyHeader_.clear();
    }
  } reset{*this};
  replyHeader_.setSourceSubAddress(protocol::SubHeaderUtil::checkedSubAddress(subAddress));
  replyHeader_.setDestSubAddress(protocol::SubHeaderUtil::checkedSubAddress(messageSource_.remoteSubAddress()));
  if (replySink_ == nullptr || !messageSource_.remoteAddress()) {
    throw util::IllegalStateError("No request to answer");
  }
  protocol::ProtoEncoder::writeDelimitedTo(replyHeader_, message, *replySink_);
  sendSinkContents(*messageSource_.remoteAddress());
}

}  // namespace vaxo::core::device::network
