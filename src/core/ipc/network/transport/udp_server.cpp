#include "core/ipc/network/transport/udp_server.hpp"

#include <fmt/format.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <new>
#include <stdexcept>
#include <string_view>

#include "core/ipc/current_thread.hpp"
#include "core/ipc/timestamp.hpp"
#include "util/errors.hpp"
#include "util/report.hpp"
#include "util/throwables.hpp"

namespace vaxo::core::ipc::network {
namespace {

std::uint16_t checkedPort(std::int32_t port) {
  if (port < 0 || port > 65535) throw util::IllegalArgumentError(fmt::format("port out of range:{}", port));
  return static_cast<std::uint16_t>(port);
}

std::string reason(int negativeErrno) { return std::strerror(-negativeErrno); }

void check(int result, std::string_view what) {
  if (result != 0) throw util::IoError(fmt::format("{} ({})", what, reason(result)));
}

}  // namespace

UdpServer::UdpServer(std::optional<util::IpAddress> address, std::int32_t port, std::size_t receiveBufferSize)
    : address_(address.value_or(util::IpAddress()), checkedPort(port)),
      receiveBufferSize_(receiveBufferSize),
      receiveBuffer_(std::make_unique_for_overwrite<std::byte[]>(receiveBufferSize)) {}

UdpServer::~UdpServer() {
  const std::lock_guard lock(socketMutex_);
  socket_.close();
}

void UdpServer::run() {
  bool announced = !announcesBoundPort();
  if (announced) util::report::out(fmt::format("Starting UDP server on port: {}\n", address_.port()));
  try {
    if (initialize()) {
      if (!announced) util::report::out(fmt::format("Starting UDP server on port: {}\n", getLocalPort()));
      announced = true;
      serve();
    }
  } catch (const util::IoError& error) {
    finish();
    if (announced) util::report::out("Shutting down UDP server.\n");
    std::throw_with_nested(std::runtime_error(error.what()));
  } catch (...) {
    finish();
    if (announced) util::report::out("Shutting down UDP server.\n");
    throw;
  }
  finish();
  if (announced) util::report::out("Shutting down UDP server.\n");
}

bool UdpServer::initialize() {
  {
    const std::lock_guard lock(socketMutex_);
    if (closed_.load(std::memory_order_acquire)) return false;
    check(socket_.open(false), "Failed to open a UDP socket");
    serving_ = true;
  }
  // From here on close() only shuts the socket down: a shut-down socket still
  // binds, and its receive returns at once.
  check(socket_.setOption(SOL_SOCKET, SO_RCVBUF, kSocketBufferSize), "Failed to set the receive buffer size");
  check(socket_.setOption(SOL_SOCKET, SO_SNDBUF, kSocketBufferSize), "Failed to set the send buffer size");
  initExtraOptions(socket_);
  // Without the stamps arrivalTime() is -1, which a subclass must expect anyway.
  if (stampsArrivals()) static_cast<void>(socket_.enableArrivalTimes());
  CurrentThread::setPriority(CurrentThread::kMaxPriority);
  check(socket_.bind(address_), fmt::format("UDP port {} is not available", address_.port()));
  localPort_.store(socket_.localPort(), std::memory_order_release);
  return true;
}

void UdpServer::serve() {
  util::SocketAddress sender;
  for (;;) {
    bool hasSender = false;
    const ssize_t received =
        socket_.receive(std::span<std::byte>(receiveBuffer_.get(), receiveBufferSize_), sender, hasSender, arrival_);
    const std::int64_t rxTime = Timestamp::now();
    if (closed_.load(std::memory_order_acquire)) return;
    if (received < 0) {
      // A signal handled elsewhere is not a reason to stop serving.
      if (received == -EINTR || received == -EAGAIN) continue;
      throw util::IoError(fmt::format("Failed to receive a datagram ({})", reason(static_cast<int>(received))));
    }
    if (!hasSender) continue;
    if (static_cast<std::size_t>(received) > receiveBufferSize_) {
      // Half a request is not a request: the kernel cut it, so drop it whole.
      report(fmt::format("Dropped a datagram longer than the receive buffer of {} bytes\n", receiveBufferSize_));
      continue;
    }
    onReceive(rxTime, sender, std::span<const std::byte>(receiveBuffer_.get(), static_cast<std::size_t>(received)));
  }
}

std::int64_t UdpServer::systemClockNow() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

bool UdpServer::sentByItself(const util::SocketAddress& sender) const {
  const std::uint16_t port = getLocalPort();
  if (port == 0 || sender.port() != port || !sender.address().isV4()) return false;
  if (address_.address() != util::IpAddress()) return sender.address() == address_.address();
  // Bound to the wildcard, the socket receives on every address of the host,
  // the loopback network included: one the host can bind is its own. A probe
  // that cannot be made counts as its own, as an answer could be a loop.
  if ((sender.address().toV4() >> 24) == 127) return true;
  UdpSocket probe;
  if (probe.open(false) != 0) return true;
  return probe.bind(util::SocketAddress(sender.address(), 0)) != -EADDRNOTAVAIL;
}

void UdpServer::finish() {
  reported_.reportLeftOut();
  const std::lock_guard lock(socketMutex_);
  serving_ = false;
  localPort_.store(0, std::memory_order_release);
  if (closed_.load(std::memory_order_acquire)) socket_.close();
}

void UdpServer::close() {
  closed_.store(true, std::memory_order_release);
  const std::lock_guard lock(socketMutex_);
  if (serving_) {
    // Closing the descriptor would neither wake the receive nor keep its
    // number from being reused under it; the serving thread releases it.
    socket_.shutdownNow();
  } else {
    socket_.close();
  }
}

void UdpServer::initExtraOptions(UdpSocket& socket) {
  check(socket.setOption(SOL_SOCKET, SO_BROADCAST, 1), "Failed to allow broadcast");
}

void UdpServer::send(std::span<const std::byte> datagram, const util::SocketAddress& destination) {
  const ssize_t sent = socket_.send(datagram, destination);
  // A stop shuts the socket down under replies still going out; those fail
  // with EPIPE, which is the stop itself and not a fault to report.
  if (sent < 0 && closed_.load(std::memory_order_acquire)) return;
  if (sent < 0) throw util::IoError(fmt::format("Failed to send a datagram ({})", reason(static_cast<int>(sent))));
}

void UdpServer::reportFailure(const std::exception& error) {
  std::string text = util::throwables::getLocalizedMessageHierarchy(error);
  // An error without any message still leaves a line that says what it was.
  if (text.empty()) text = "[0] " + util::throwables::typeName(error) + "\n";
  report(std::move(text));
}

void UdpServer::report(std::string text) {
  if (reported_.admit(text)) util::report::err(text);
}

ProtoUdpServer::ProtoUdpServer(std::optional<util::IpAddress> address, std::int32_t port,
                               std::size_t receiveBufferSize)
    : UdpServer(address, port, receiveBufferSize),
      sendBuffer_(std::make_unique_for_overwrite<std::byte[]>(kSendBufferSize)),
      responseSink_(std::span<std::byte>(sendBuffer_.get(), kSendBufferSize)) {}

void ProtoUdpServer::onReceive(std::int64_t rxTime, const util::SocketAddress& sender,
                               std::span<const std::byte> datagram) {
  try {
    requestSource_.setInput(datagram);
    // Over the whole buffer again, whatever the last request did with the sink.
    responseSink_.setOutput(std::span<std::byte>(sendBuffer_.get(), kSendBufferSize));
    onRequest(rxTime, sender, requestSource_, responseSink_);
  } catch (const util::IoError& error) {
    reportFailure(error);
  }
  requestSource_.clear();
}

void ProtoUdpServer::sendSinkContents(const util::SocketAddress& destination) {
  send(std::span<const std::byte>(sendBuffer_.get(), static_cast<std::size_t>(responseSink_.bytesWritten())),
       destination);
}

}  // namespace vaxo::core::ipc::network
