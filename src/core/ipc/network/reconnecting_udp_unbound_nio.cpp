#include "core/ipc/network/reconnecting_udp_unbound_nio.hpp"

#include <netinet/in.h>
#include <netinet/ip.h>
#include <sys/socket.h>

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/ipc/current_thread.hpp"
#include "core/ipc/priority.hpp"
#include "core/ipc/timestamp.hpp"
#include "util/errors.hpp"
#include "util/report.hpp"

namespace vaxo::core::ipc::network {
namespace {

std::string message(int error) { return std::strerror(error); }

// The descriptor is gone: closed, or not a socket any more.
bool isClosedSocketError(int error) { return error == EBADF || error == ENOTSOCK; }

// Errors of the socket itself, after which a fresh socket may do better.
bool isSocketLevelError(int error) {
  switch (error) {
    case ECONNREFUSED:
    case ECONNRESET:
    case ECONNABORTED:
    case EHOSTUNREACH:
    case ENETUNREACH:
    case ENETDOWN:
    case EHOSTDOWN:
    case EADDRINUSE:
    case EADDRNOTAVAIL:
    case ENOTCONN:
      return true;
    default:
      return false;
  }
}

std::string_view kindName(int error) { return isSocketLevelError(error) ? "SocketError" : "IoError"; }

}  // namespace

ReconnectingUdpUnboundNio::ReconnectingUdpUnboundNio() : ReconnectingUdpUnboundNio(Options{}) {}

ReconnectingUdpUnboundNio::ReconnectingUdpUnboundNio(Options options) : options_(options) {}

ReconnectingUdpUnboundNio::~ReconnectingUdpUnboundNio() {
  close();
  // A socket opened by start whose thread never ran its loop.
  std::unique_lock<std::shared_mutex> lock(channelLock_);
  if (channel_ >= 0) options_.system->close(channel_);
  channel_ = -1;
}

void ReconnectingUdpUnboundNio::setReceiveHandler(ReceiveHandler* handler) { receiveHandler_ = handler; }

int ReconnectingUdpUnboundNio::openChannel(std::uint16_t port) {
  DatagramSystem& system = *options_.system;
  const int fd = system.open();
  if (fd < 0) return fd;
  int result = system.setOption(fd, SOL_SOCKET, SO_RCVBUF, kSocketBufferSize);
  if (result == 0) result = system.setOption(fd, SOL_SOCKET, SO_SNDBUF, kSocketBufferSize);
  if (result == 0) result = system.setOption(fd, SOL_SOCKET, SO_BROADCAST, 1);
  if (result == 0) result = system.setOption(fd, IPPROTO_IP, IP_TOS, options_.trafficClass);
  if (result == 0) {
    result = system.bind(fd, util::SocketAddress(options_.bindAddress, port));
    if (result != 0 && port != 0) {
      util::report::err(fmt::format("Failed to rebind UDP port {}: {}; using a new port\n", port, message(-result)));
      result = system.bind(fd, util::SocketAddress(options_.bindAddress, 0));
    }
  }
  if (result == 0) {
    const int bound = system.localPort(fd);
    if (bound < 0) {
      result = bound;
    } else {
      localPort_.store(static_cast<std::uint16_t>(bound));
    }
  }
  if (result != 0) {
    system.close(fd);
    return result;
  }
  return fd;
}

void ReconnectingUdpUnboundNio::start() {
  {
    std::lock_guard<std::mutex> lock(stateMutex_);
    if (started_) throw util::IllegalStateError("The UDP socket has already been started.");
    started_ = true;
    if (closed_) return;
  }
  Priority::FAST_PATH.setCurrentThreadPriority();
  const int fd = openChannel(0);
  if (fd < 0) {
    util::report::err(fmt::format("Failed to open channel: {}\n", message(-fd)));
    return;
  }
  {
    std::unique_lock<std::shared_mutex> lock(channelLock_);
    channel_ = fd;
  }
  running_.store(true);
  const std::int32_t priority = std::min(Priority::FAST_PATH.getPriority(), CurrentThread::priorityCeiling());
  receiver_ = std::jthread([this, priority] { run(priority); });
}

void ReconnectingUdpUnboundNio::close() {
  {
    std::lock_guard<std::mutex> lock(stateMutex_);
    closed_ = true;
  }
  running_.store(false);
  closedSignal_.notify_all();
  {
    std::shared_lock<std::shared_mutex> lock(channelLock_);
    if (channel_ >= 0) options_.system->shutdown(channel_);
  }
  if (receiver_.joinable() && receiver_.get_id() != std::this_thread::get_id()) receiver_.join();
}

void ReconnectingUdpUnboundNio::run(std::int32_t priority) {
  CurrentThread::setName(kThreadName);
  CurrentThread::setPriority(priority);
  DatagramSystem& system = *options_.system;
  while (running_.load()) {
    util::SocketAddress source;
    bool hasSource = false;
    // Only this thread replaces the descriptor, so it reads it unlocked.
    const ssize_t received = system.receive(channel_, receiveBuffer_, source, hasSource);
    if (!running_.load()) break;
    int error = 0;
    if (received >= 0 && hasSource) {
      deliver(source, static_cast<std::size_t>(received));
      continue;
    }
    // Shut down by someone other than close: as good as closed.
    error = received >= 0 ? EBADF : static_cast<int>(-received);
    if (error == EINTR) continue;
    if (isClosedSocketError(error) || isSocketLevelError(error)) {
      if (!running_.load()) break;
      if (!tryReconnect(kReconnectAttempts)) {
        util::report::err(fmt::format("Failed to open new UDP channel after error: {}\n", message(error)));
        break;
      }
      continue;
    }
    reportOnce(fmt::format("Unable to receive udp message: {}", message(error)));
    // An error that repeats at once must not spin the thread.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  running_.store(false);
  droppedOversize_.reportTotal();
  std::unique_lock<std::shared_mutex> lock(channelLock_);
  if (channel_ >= 0) system.close(channel_);
  channel_ = -1;
}

void ReconnectingUdpUnboundNio::deliver(const util::SocketAddress& source, std::size_t length) {
  if (length > kMaxDatagramSize) {
    droppedOversize_.drop(source, length);
    return;
  }
  if (receiveHandler_ == nullptr) return;
  try {
    receiveHandler_->onReceive(Timestamp::now(), source, std::span<const std::byte>(receiveBuffer_, length));
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& failure) {
    reportOnce(fmt::format("Unable to receive udp message: {}", failure.what()));
  } catch (...) {
    reportOnce("Unable to receive udp message: unknown error");
  }
}

void ReconnectingUdpUnboundNio::reportOnce(std::string line) {
  if (reported_.size() >= kMaxDistinctReports || !reported_.insert(line).second) return;
  util::report::err(line + "\n");
}

bool ReconnectingUdpUnboundNio::tryReconnect(int attempts) {
  for (int attempt = 0; attempt < attempts; ++attempt) {
    if (!running_.load()) return false;
    if (tryReconnectOnce()) return true;
    std::unique_lock<std::mutex> lock(stateMutex_);
    closedSignal_.wait_for(lock, options_.reconnectPause, [this] { return closed_; });
  }
  return false;
}

bool ReconnectingUdpUnboundNio::tryReconnectOnce() {
  util::report::out("Reconnecting UDP socket\n");
  // The old socket goes first: it holds the port the new one takes over.
  {
    std::unique_lock<std::shared_mutex> lock(channelLock_);
    if (channel_ >= 0) options_.system->close(channel_);
    channel_ = -1;
  }
  const int fd = openChannel(localPort_.load());
  if (fd < 0) {
    util::report::err(fmt::format("Failed to open channel: {}\n", message(-fd)));
    return false;
  }
  std::unique_lock<std::shared_mutex> lock(channelLock_);
  channel_ = fd;
  return true;
}

void ReconnectingUdpUnboundNio::send(std::span<const std::byte> data, const util::SocketAddress& destination) {
  if (!running_.load()) return;
  if (!destination.address().isV4()) {
    std::lock_guard<std::mutex> lock(sendErrorMutex_);
    std::string line = fmt::format("UnsupportedAddressTypeError: {} is not an IPv4 address", destination.toString());
    if (line != lastSendError_) {
      util::report::err(line + "\n");
      lastSendError_ = std::move(line);
    }
    return;
  }
  ssize_t sent;
  {
    std::shared_lock<std::shared_mutex> lock(channelLock_);
    sent = channel_ < 0 ? -EBADF : options_.system->send(channel_, data, destination);
  }
  if (sent < 0) reportSendError(static_cast<int>(-sent));
}

void ReconnectingUdpUnboundNio::reportSendError(int error) {
  if (isClosedSocketError(error)) {
    util::report::err("Socket has been closed unexpectedly. Dropping UDP packet\n");
    return;
  }
  // Modules that went away or a network that is down: nothing to say.
  if (error == EHOSTUNREACH || error == EHOSTDOWN || error == ENETUNREACH) return;
  std::string line = fmt::format("{}: {}", kindName(error), message(error));
  std::lock_guard<std::mutex> lock(sendErrorMutex_);
  if (line == lastSendError_) return;
  util::report::err(line + "\n");
  lastSendError_ = std::move(line);
}

}  // namespace vaxo::core::ipc::network
