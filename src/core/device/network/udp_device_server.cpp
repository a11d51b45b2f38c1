#include "core/device/network/udp_device_server.hpp"

#include <algorithm>
#include <exception>
#include <new>

#include "core/ipc/network/device_address.hpp"
#include "protocol/module_message.hpp"
#include "protocol/proto_decoder.hpp"
#include "protocol/proto_encoder.hpp"
#include "util/errors.hpp"

namespace vaxo::core::device::network {

UdpDeviceServer::UdpDeviceServer(std::optional<util::IpAddress> bindAddress, std::int32_t port,
                                 handlers::MessageHandler& handler)
    : ProtoUdpServer(bindAddress, port),
      handler_(handler),
      request_(std::make_unique<RootMessage>()),
      response_(std::make_unique<RootMessage>()),
      echo_(std::make_unique<protocol::protos::core::Echo>()),
      key_(std::span<std::byte>(keyBytes_)) {
  messageSource_.setProtocol(handlers::MessageSource::Protocol::UDP).setLocalAddress(std::nullopt).setOnResponse(this);
}

UdpDeviceServer::~UdpDeviceServer() = default;

void UdpDeviceServer::onRequest(std::int64_t rxTime, const util::SocketAddress& sender, wirelet::ProtoSource& reader,
                                wirelet::ProtoSink& writer) {
  // Every request is answered, with its echo, so a reply that came back as a
  // request would be answered by another and so on without end: from the
  // port modules answer from, or from this very socket, nothing is a request,
  // and neither is anything a module sends (below), wherever it comes from.
  if (sender.port() == ipc::network::DeviceAddress::kDefaultPort || sentByItself(sender)) return;
  try {
    protocol::ProtoDecoder::mergeDelimitedFrom(reader, requestHeader_, *request_);
    if (protocol::isModuleMessage(*request_)) {
      // An answer, forged or sent here by mistake: answered, it would be
      // answered back by whoever sent it, and so on without end.
      report(protocol::droppedModuleMessage(sender));
      cleanUp();
      return;
    }
    messageSource_.setRxTimestamp(rxTime)
        .setRemoteSubAddress(requestHeader_.hasSourceSubAddress() ? requestHeader_.getSourceSubAddress() : 0)
        .setLocalSubAddress(requestHeader_.hasDestSubAddress() ? requestHeader_.getDestSubAddress() : 0)
        .setRemoteAddress(sender);
    replySink_ = &writer;
    const bool keyed = arrivalTime() >= 0 && makeKey();
    Answered* answered = keyed ? findAnswered(sender) : nullptr;
    if (answered != nullptr && answered->endedAt >= arrivalTime()) {
      cleanUp();
      return;
    }
    lastSendAt_ = -1;
    handler_.handleMessage(messageSource_, *request_, *response_);
    if (keyed) {
      if (answered == nullptr) {
        answered = &answered_[nextAnswered_];
        nextAnswered_ = (nextAnswered_ + 1) % answered_.size();
        const std::span<const std::byte> key = key_.written();
        answered->sender = sender;
        answered->size = key.size();
        std::copy(key.begin(), key.end(), answered->key.begin());
      }
      // Read before the last send, not after it: the requester may have its
      // reply and ask again before that send returns.
      answered->endedAt = lastSendAt_ >= 0 ? lastSendAt_ : arrivalTime();
    }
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

bool UdpDeviceServer::makeKey() {
  key_.setOutput(std::span<std::byte>(keyBytes_));
  const bool echoed = request_->hasEcho();
  if (echoed) {
    echo_->copyFrom(request_->getEcho());
    request_->clearEcho();
  }
  // A header and its length take a few bytes more than the message.
  const bool fits = request_->computeSerializedSize() + 16 <= static_cast<std::int32_t>(kMaxKeySize);
  if (fits) protocol::ProtoEncoder::writeDelimitedTo(requestHeader_, *request_, key_);
  if (echoed) request_->getMutableEcho().copyFrom(*echo_);
  return fits;
}

UdpDeviceServer::Answered* UdpDeviceServer::findAnswered(const util::SocketAddress& sender) {
  const std::span<const std::byte> key = key_.written();
  for (Answered& entry : answered_) {
    if (entry.endedAt >= 0 && entry.size == key.size() && entry.sender == sender &&
        std::equal(key.begin(), key.end(), entry.key.begin())) {
      return &entry;
    }
  }
  return nullptr;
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
  lastSendAt_ = systemClockNow();
  sendSinkContents(*messageSource_.remoteAddress());
}

}  // namespace vaxo::core::device::network
