#include "core/device/network/udp_device_server.hpp"

#include <cerrno>
#include <cstring>
#include <string>

#include "core/ipc/current_thread.hpp"
#include "core/ipc/timestamp.hpp"
#include "core/util/console.hpp"
#include "core/util/errors.hpp"
#include "protocol/frame_format.hpp"
#include "protocol/proto_decoder.hpp"
#include "protocol/proto_encoder.hpp"

namespace vaxo::core::device::network {
namespace {

// Room for any datagram; a frame is at most its length field plus 65535 bytes.
constexpr std::size_t kReceiveBufferSize = 65536;
constexpr std::size_t kSendBufferSize = protocol::FrameFormat::kLengthSize + protocol::FrameFormat::kMaxPayload;

}  // namespace

UdpDeviceServer::UdpDeviceServer(std::optional<util::IpAddress> bindAddress, std::uint16_t port,
                                 handlers::MessageHandler& handler)
    : bindAddress_(bindAddress.value_or(util::IpAddress()), port),
      handler_(handler),
      receiveBuffer_(kReceiveBufferSize),
      sendBuffer_(kSendBufferSize),
      request_(std::make_unique<RootMessage>()),
      response_(std::make_unique<RootMessage>()) {
  messageSource_.setProtocol(handlers::MessageSource::Protocol::UDP).setLocalAddress(std::nullopt).setOnResponse(this);
}

UdpDeviceServer::~UdpDeviceServer() = default;

void UdpDeviceServer::run() {
  util::console::writeOut("Starting UDP server on port: " + std::to_string(bindAddress_.port()) + "\n");
  ipc::CurrentThread::setPriority(ipc::CurrentThread::kMaxPriority);
  {
    const std::lock_guard lock(socketMutex_);
    if (closed_.load()) return;
    const int result = socket_.openBound(bindAddress_, kSocketBufferSize, 0, false);
    if (result != 0) {
      throw util::IoError("UDP port " + std::to_string(bindAddress_.port()) + " is not available (" +
                          std::strerror(-result) + ")");
    }
    localPort_.store(socket_.localPort(), std::memory_order_release);
  }
  util::SocketAddress sender;
  while (!closed_.load(std::memory_order_acquire)) {
    bool hasSender = false;
    const ssize_t received = socket_.receive(receiveBuffer_, sender, hasSender);
    if (closed_.load(std::memory_order_acquire)) break;
    if (received < 0) {
      if (received != -EINTR) errors_.println("Failed to receive", util::IoError(std::strerror(static_cast<int>(-received))));
      continue;
    }
    if (!hasSender) continue;
    const std::int64_t rxTime = ipc::Timestamp::now();
    reader_.setInput(std::span<const std::byte>(receiveBuffer_.data(), static_cast<std::size_t>(received)));
    writer_.setOutput(sendBuffer_);
    onRequest(rxTime, sender, reader_, writer_);
  }
  {
    const std::lock_guard lock(socketMutex_);
    socket_.close();
    localPort_.store(0, std::memory_order_release);
  }
  reader_.clear();
  writer_.clear();
  util::console::writeOut("Shutting down UDP server.\n");
}

void UdpDeviceServer::close() {
  closed_.store(true, std::memory_order_release);
  const std::lock_guard lock(socketMutex_);
  socket_.shutdownNow();
}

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
  } catch (const std::exception& e) {
    cleanUp();
    errors_.println("Failed to handle request", e);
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
  const ssize_t sent = socket_.send(replySink_->written(), *messageSource_.remoteAddress());
  if (sent < 0) throw util::IoError(std::string("Failed to send response: ") + std::strerror(static_cast<int>(-sent)));
}

}  // namespace vaxo::core::device::network
