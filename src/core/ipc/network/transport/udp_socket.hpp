#pragma once
// An owned IPv4 datagram descriptor for the protocol-side transports (the
// acknowledged exchange, the blocking connection, the UDP server and the
// gateway): opened with CLOEXEC, closed exactly once by its owner. Calls
// return results or -errno and never throw; the owner decides what a
// failure means. Not thread-safe by itself: one owner closes it, and a
// thread blocked in receive is woken by shutdownNow() from another.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <span>

#include "util/ip_address.hpp"

namespace vaxo::core::ipc::network {

class UdpSocket {
 public:
  UdpSocket() = default;
  UdpSocket(const UdpSocket&) = delete;
  UdpSocket& operator=(const UdpSocket&) = delete;
  UdpSocket(UdpSocket&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  UdpSocket& operator=(UdpSocket&& other) noexcept;
  ~UdpSocket() { close(); }

  // Opens a socket (non-blocking when asked); 0 or -errno.
  int open(bool nonBlocking = false);
  // Opens, sets the buffer sizes (0 leaves them), allows broadcast, sets the
  // IP type of service and binds; 0 or -errno, and the socket is closed
  // again on failure.
  int openBound(const util::SocketAddress& local, int bufferSize, int trafficClass, bool nonBlocking);
  int setOption(int level, int name, int value);
  // Receive time limit in milliseconds (0: none).
  int setReceiveTimeout(int millis);
  int bind(const util::SocketAddress& local);
  // The bound port, 0 when there is none.
  std::uint16_t localPort() const;

  // Receives one datagram; returns its full length, larger than the buffer
  // when it was cut, or -errno. `hasSource` is false when no sender was
  // reported (a socket woken by shutdown).
  ssize_t receive(std::span<std::byte> buffer, util::SocketAddress& source, bool& hasSource, int flags = 0);
  // As above, with the datagram's arrival time on the system clock in
  // nanoseconds since the epoch in `arrival`, or -1 when the kernel gave
  // none (enableArrivalTimes() asks for it).
  ssize_t receive(std::span<std::byte> buffer, util::SocketAddress& source, bool& hasSource, std::int64_t& arrival);
  ssize_t send(std::span<const std::byte> data, const util::SocketAddress& destination, int flags = 0);
  // Asks the kernel to stamp every datagram received with its arrival time;
  // 0 or -errno.
  int enableArrivalTimes();

  // Wakes a blocked receive; the descriptor stays open.
  void shutdownNow();
  void close();

  int fd() const { return fd_; }
  bool isOpen() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace vaxo::core::ipc::network
