#include "core/ipc/network/udp_socket.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>

namespace vaxo::core::ipc::network {
namespace {

sockaddr_in toSockaddr(const util::SocketAddress& address) {
  sockaddr_in raw{};
  raw.sin_family = AF_INET;
  raw.sin_port = htons(address.port());
  raw.sin_addr.s_addr = htonl(address.address().toV4());
  return raw;
}

}  // namespace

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

int UdpSocket::bind(const util::SocketAddress& local) {
  const sockaddr_in raw = toSockaddr(local);
  return ::bind(fd_, reinterpret_cast<const sockaddr*>(&raw), sizeof raw) == 0 ? 0 : -errno;
}

std::uint16_t UdpSocket::localPort() const {
  sockaddr_in raw{};
  socklen_t length = sizeof raw;
  if (fd_ < 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&raw), &length) != 0) return 0;
  return ntohs(raw.sin_port);
}

ssize_t UdpSocket::receive(std::span<std::byte> buffer, util::SocketAddress& source, bool& hasSource, int flags) {
  sockaddr_in raw{};
  socklen_t length = sizeof raw;
  const ssize_t received =
      ::recvfrom(fd_, buffer.data(), buffer.size(), MSG_TRUNC | flags, reinterpret_cast<sockaddr*>(&raw), &length);
  if (received < 0) return -errno;
  hasSource = length >= sizeof raw && raw.sin_family == AF_INET;
  if (hasSource) source = util::SocketAddress(util::IpAddress::v4(ntohl(raw.sin_addr.s_addr)), ntohs(raw.sin_port));
  return received;
}

ssize_t UdpSocket::send(std::span<const std::byte> data, const util::SocketAddress& destination, int flags) {
  const sockaddr_in raw = toSockaddr(destination);
  const ssize_t sent = ::sendto(fd_, data.data(), data.size(), MSG_NOSIGNAL | flags,
                                reinterpret_cast<const sockaddr*>(&raw), sizeof raw);
  return sent < 0 ? -errno : sent;
}

void UdpSocket::shutdownNow() {
  if (fd_ >= 0) (void)::shutdown(fd_, SHUT_RDWR);
}

void UdpSocket::close() {
  if (fd_ >= 0) (void)::close(fd_);
  fd_ = -1;
}

}  // namespace vaxo::core::ipc::network
