#include "core/ipc/network/transport/udp_socket.hpp"

#include <netinet/in.h>
#include <netinet/ip.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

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

ssize_t UdpSocket::receive(std::span<std::byte> buffer, util::SocketAddress& source, bool& hasSource,
                           std::int64_t& arrival) {
  sockaddr_in raw{};
  iovec part{buffer.data(), buffer.size()};
  alignas(cmsghdr) std::byte control[CMSG_SPACE(sizeof(timespec))];
  msghdr message{};
  message.msg_name = &raw;
  message.msg_namelen = sizeof raw;
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  // MSG_TRUNC: the result is the datagram's real length, as for receive above.
  const ssize_t received = ::recvmsg(fd_, &message, MSG_TRUNC);
  if (received < 0) return -errno;
  hasSource = message.msg_namelen >= sizeof raw && raw.sin_family == AF_INET;
  if (hasSource) source = util::SocketAddress(util::IpAddress::v4(ntohl(raw.sin_addr.s_addr)), ntohs(raw.sin_port));
  arrival = -1;
  for (cmsghdr* item = CMSG_FIRSTHDR(&message); item != nullptr; item = CMSG_NXTHDR(&message, item)) {
    if (item->cmsg_level != SOL_SOCKET || item->cmsg_type != SCM_TIMESTAMPNS) continue;
    timespec stamp{};
    std::memcpy(&stamp, CMSG_DATA(item), sizeof stamp);
    arrival = static_cast<std::int64_t>(stamp.tv_sec) * 1'000'000'000 + stamp.tv_nsec;
  }
  return received;
}

int UdpSocket::enableArrivalTimes() { return setOption(SOL_SOCKET, SO_TIMESTAMPNS, 1); }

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
