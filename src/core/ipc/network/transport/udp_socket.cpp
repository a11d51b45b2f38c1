#include "core/ipc/network/transport/udp_socket.hpp"

#include <netinet/in.h>
#include <netinet/ip.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>

#include "core/ipc/network/datagram_system.hpp"

namespace vaxo::core::ipc::network {

UdpSocket& UdpSocket::operator=(UdpSocket&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

int UdpSocket::open(bool nonBlocking) {
  close();
  fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | (nonBlocking ? SOCK_NONBLOCK : 0), 0);
  return fd_ < 0 ? -errno : 0;
}

int UdpSocket::openBound(const util::SocketAddress& local, int bufferSize, int trafficClass, bool nonBlocking) {
  int result = open(nonBlocking);
  if (result == 0 && bufferSize > 0) result = setOption(SOL_SOCKET, SO_RCVBUF, bufferSize);
  if (result == 0 && bufferSize > 0) result = setOption(SOL_SOCKET, SO_SNDBUF, bufferSize);
  if (result == 0) result = setOption(SOL_SOCKET, SO_BROADCAST, 1);
  if (result == 0 && trafficClass != 0) result = setOption(IPPROTO_IP, IP_TOS, trafficClass);
  if (result == 0) result = bind(local);
  if (result != 0) close();
  return result;
}

int UdpSocket::setOption(int level, int name, int value) {
  return ::setsockopt(fd_, level, name, &value, sizeof value) == 0 ? 0 : -errno;
}

int UdpSocket::setReceiveTimeout(int millis) {
  timeval limit{};
  limit.tv_sec = millis / 1000;
  limit.tv_usec = (millis % 1000) * 1000;
  return ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit) == 0 ? 0 : -errno;
}

int UdpSocket::bind(const util::SocketAddress& local) { return datagram_calls::bind(fd_, local); }

std::uint16_t UdpSocket::localPort() const {
  const int port = fd_ < 0 ? -1 : datagram_calls::localPort(fd_);
  return port < 0 ? 0 : static_cast<std::uint16_t>(port);
}

ssize_t UdpSocket::receive(std::span<std::byte> buffer, util::SocketAddress& source, bool& hasSource, int flags) {
  return datagram_calls::receive(fd_, buffer, source, hasSource, flags);
}

ssize_t UdpSocket::send(std::span<const std::byte> data, const util::SocketAddress& destination, int flags) {
  return datagram_calls::send(fd_, data, destination, flags);
}

void UdpSocket::shutdownNow() {
  if (fd_ >= 0) (void)::shutdown(fd_, SHUT_RDWR);
}

void UdpSocket::close() {
  if (fd_ >= 0) (void)::close(fd_);
  fd_ = -1;
}

}  // namespace vaxo::core::ipc::network
