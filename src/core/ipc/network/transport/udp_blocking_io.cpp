#include "core/ipc/network/transport/udp_blocking_io.hpp"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include <fmt/format.h>

#include "core/ipc/current_thread.hpp"
#include "core/ipc/priority.hpp"
#include "core/ipc/timestamp.hpp"
#include "util/errors.hpp"
#include "util/report.hpp"

namespace vaxo::core::ipc::network {
namespace {

std::int32_t checkedPort(std::int32_t port) {
  if (port < 1 || port > 65535) throw util::IllegalArgumentError("");
  return port;
}

}  // namespace

UdpBlockingIO::UdpBlockingIO(std::int32_t localPort) : UdpBlockingIO(localPort, Options{}) {}

UdpBlockingIO::UdpBlockingIO(std::int32_t localPort, Options options)
    : localPort_(checkedPort(localPort)), options_(options) {}

UdpBlockingIO::~UdpBlockingIO() { onShutdown(); }

int UdpBlockingIO::openSocket(std::string_view& what) {
  DatagramSystem& system = *options_.system;
  what = "open";
  const int fd = system.open();
  if (fd < 0) return fd;
  int result = system.setOption(fd, SOL_SOCKET, SO_BROADCAST, 1);
  if (result == 0) result = system.setOption(fd, SOL_SOCKET, SO_RCVBUF, kSocketBufferSize);
  if (result == 0) result = system.setOption(fd, SOL_SOCKET, SO_SNDBUF, kSocketBufferSize);
  if (result == 0) {
    what = "bind";
    result = system.bind(fd, util::SocketAddress(options_.bindAddress, static_cast<std::uint16_t>(localPort_)));
  }
  if (result != 0) {
    system.close(fd);
    return result;
  }
  return fd;
}

void UdpBlockingIO::onStart() {
  // Held throughout, so a concurrent onShutdown comes wholly before or after.
  const std::lock_guard state(stateMutex_);
  if (started_) throw util::IllegalStateError("The UDP socket has already been started.");
  started_ = true;
  if (stopped_) return;
  std::string_view what;
  const int fd = openSocket(what);
  if (fd < 0) {
    const char* reason = std::strerror(-fd);
    if (what == "bind") throw util::IoError(fmt::format("UDP port {} is not available ({})", localPort_, reason));
    throw util::IoError(fmt::format("Failed to open UDP socket ({})", reason));
  }
  {
    const std::unique_lock lock(socketLock_);
    socket_ = fd;
  }
  // Before the thread exists, so a frame sent right after onStart leaves.
  running_.store(true, std::memory_order_release);
  const std::int32_t priority = std::min(Priority::FAST_PATH.getPriority(), CurrentThread::priorityCeiling());
  try {
    receiver_ = std::jthread([this, priority] { run(priority); });
  } catch (...) {
    running_.store(false, std::memory_order_release);
    closeSocket();
    throw;
  }
}

void UdpBlockingIO::onShutdown() {
  // The receive thread never takes it, so joining under it cannot deadlock.
  const std::lock_guard state(stateMutex_);
  stopped_ = true;
  running_.store(false, std::memory_order_release);
  {
    // A blocked receive does not end on close alone; shutdown wakes it.
    const std::shared_lock lock(socketLock_);
    if (socket_ >= 0) options_.system->shutdown(socket_);
  }
  if (receiver_.joinable()) {
    // Called back on the receive thread itself: its own exit closes.
    if (receiver_.get_id() == std::this_thread::get_id()) return;
    receiver_.join();
  }
  closeSocket();
}

void UdpBlockingIO::closeSocket() {
  const std::unique_lock lock(socketLock_);
  if (socket_ >= 0) options_.system->close(socket_);
  socket_ = -1;
}

void UdpBlockingIO::run(std::int32_t priority) {
  CurrentThread::setName(kThreadName);
  CurrentThread::setPriority(priority);
  try {
    receiveLoop();
  } catch (const std::exception& failure) {
    util::report::err(fmt::format("Exception in thread \"{}\" {}\n", kThreadName, failure.what()));
  } catch (...) {
    util::report::err(fmt::format("Exception in thread \"{}\" unknown error\n", kThreadName));
  }
  // Senders test running first and send under the shared lock, so the
  // descriptor goes while none of them can hold it.
  running_.store(false, std::memory_order_release);
  droppedOversize_.reportTotal();
  closeSocket();
}

void UdpBlockingIO::receiveLoop() {
  DatagramSystem& system = *options_.system;
  // Closed only by this thread's own end or by onShutdown after joining
  // it: read once.
  const int fd = [this] {
    const std::shared_lock lock(socketLock_);
    return socket_;
  }();
  while (running_.load(std::memory_order_acquire)) {
    util::SocketAddress source;
    bool hasSource = false;
    const ssize_t received = system.receive(fd, receiveBuffer_, source, hasSource);
    if (received < 0) {
      const int error = static_cast<int>(-received);
      if (error == EINTR) continue;
      if (!running_.load(std::memory_order_acquire)) return;
      throw util::IoError(fmt::format("Failed to receive on UDP port {} ({})", localPort_, std::strerror(error)));
    }
    if (!hasSource) {
      // Woken by a shutdown: onShutdown's, or someone else's, which ends
      // the socket for good just the same.
      if (!running_.load(std::memory_order_acquire)) return;
      throw util::IoError(fmt::format("UDP port {} was shut down", localPort_));
    }
    deliver(source, static_cast<std::size_t>(received));
  }
}

void UdpBlockingIO::deliver(const util::SocketAddress& source, std::size_t length) {
  if (length > kMaxDatagramSize) {
    droppedOversize_.drop(source, length);
    return;
  }
  // Taken before the claim, which may wait for a full ring.
  const std::int64_t rxTimestamp = Timestamp::now();
  events::InputBytesEvent& slot = loadNextEvent();
  try {
    slot.setBytes(std::span<const std::byte>(receiveBuffer_, length));
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& failure) {
    // A claimed slot is always published, or the ring would stall for good.
    slot.setBytes(std::span<const std::byte>());
    slot.clearSource();
    slot.setRxTimestamp(rxTimestamp);
    publishNextEvent();
    errors_.println("Unable to receive udp message", failure);
    return;
  }
  slot.setRxTimestamp(rxTimestamp);
  slot.setSource(source);
  publishNextEvent();
}

void UdpBlockingIO::onEvent(events::OutputBytesEvent& event, std::int64_t, bool) {
  if (!running_.load(std::memory_order_acquire)) return;
  const std::optional<util::SocketAddress> destination = event.getDestination();
  if (!destination) throw util::NullArgumentError("Destination must not be null.");
  ssize_t sent;
  {
    const std::shared_lock lock(socketLock_);
    if (socket_ < 0) return;
    sent = options_.system->send(socket_, event.getContent(), *destination);
  }
  if (sent < 0) {
    throw util::IoError(fmt::format("Failed to send to {} ({})", destination->toString(),
                                    std::strerror(static_cast<int>(-sent))));
  }
}

}  // namespace vaxo::core::ipc::network
