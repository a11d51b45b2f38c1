/*
 * Turns socket calls into results or negative errno values and converts between SocketAddress and
 * the kernel's sockaddr_in. The virtual methods for binding, port lookup, receiving and sending
 * forward to the free functions in datagram_calls, so code that skips the virtual interface gets
 * the same behaviour. The remaining methods call the system directly.
 */
#include "core/ipc/network/datagram_system.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace vaxo::core::ipc::network {
namespace {

// Port and address leave host byte order here; receive and localPort convert them back.
sockaddr_in toSockaddr(const util::SocketAddress& address) {
  sockaddr_in raw{};
  raw.sin_family = AF_INET;
  raw.sin_port = htons(address.port());
  raw.sin_addr.s_addr = htonl(address.address().toV4());
  return raw;
}

}  // namespace

int DatagramSystem::open() {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  // A descriptor is zero or more, so a negative result is unmistakably an error: EMFILE comes back
  // as -EMFILE.
  return fd < 0 ? -errno : fd;
}

int DatagramSystem::setOption(int fd, int level, int name, int value) {
  return ::setsockopt(fd, level, name, &value, sizeof value) == 0 ? 0 : -errno;
}

int DatagramSystem::bind(int fd, const util::SocketAddress& local) { return datagram_calls::bind(fd, local); }

int DatagramSystem::localPort(int fd) { return datagram_calls::localPort(fd); }

ssize_t DatagramSystem::receive(int fd, std::span<std::byte> buffer, util::SocketAddress& source, bool& hasSource) {
  return datagram_calls::receive(fd, buffer, source, hasSource);
}

ssize_t DatagramSystem::send(int fd, std::span<const std::byte> data, const util::SocketAddress& destination) {
  return datagram_calls::send(fd, data, destination);
}

void DatagramSystem::shutdown(int fd) { (void)::shutdown(fd, SHUT_RDWR); }

void DatagramSystem::close(int fd) { (void)::close(fd); }

DatagramSystem& DatagramSystem::posix() {
  // Built on the first call; the language makes that initialization happen once even when several
  // threads arrive together.
  static DatagramSystem system;
  return system;
}

namespace datagram_calls {

int bind(int fd, const util::SocketAddress& local) {
  const sockaddr_in raw = toSockaddr(local);
  return ::bind(fd, reinterpret_cast<const sockaddr*>(&raw), sizeof raw) == 0 ? 0 : -errno;
}

int localPort(int fd) {
  sockaddr_in raw{};
  socklen_t length = sizeof raw;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&raw), &length) != 0) return -errno;
  return ntohs(raw.sin_port);
}

ssize_t receive(int fd, std::span<std::byte> buffer, util::SocketAddress& source, bool& hasSource, int flags) {
  sockaddr_in raw{};
  socklen_t length = sizeof raw;
  // MSG_TRUNC: the result is the datagram's real length, so a cut one is
  // seen as such.
  const ssize_t received =
      ::recvfrom(fd, buffer.data(), buffer.size(), MSG_TRUNC | flags, reinterpret_cast<sockaddr*>(&raw), &length);
  // On an error both source and hasSource keep the values the caller passed in.
  if (received < 0) return -errno;
  // A shut-down socket yields 0 bytes, just as an empty datagram does; only the missing sender
  // address tells them apart. source is then left as it was.
  hasSource = length >= sizeof raw && raw.sin_family == AF_INET;
  if (hasSource) source = util::SocketAddress(util::IpAddress::v4(ntohl(raw.sin_addr.s_addr)), ntohs(raw.sin_port));
  return received;
}

ssize_t send(int fd, std::span<const std::byte> data, const util::SocketAddress& destination, int flags) {
  const sockaddr_in raw = toSockaddr(destination);
  const ssize_t sent = ::sendto(fd, data.data(), data.size(), MSG_NOSIGNAL | flags,
                                reinterpret_cast<const sockaddr*>(&raw), sizeof raw);
  return sent < 0 ? -errno : sent;
}

}  // namespace datagram_calls

}  // namespace vaxo::core::ipc::network
