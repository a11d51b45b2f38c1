#pragma once
// A UDP socket of the test's own on 127.0.0.1, standing in for a module, a
// tool or a gateway: bound to a given or an ephemeral port, it receives with
// a time limit and sends to loopback ports only. Test support only.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "util/ip_address.hpp"

namespace vaxo::testing {

inline constexpr std::uint32_t kLoopback = 0x7F000001;

// 127.0.0.1 and the port.
inline vaxo::util::SocketAddress loopback(std::uint16_t port) {
  return {vaxo::util::IpAddress::v4(kLoopback), port};
}

class LoopbackPeer {
 public:
  // Port 0 takes an ephemeral port; a given port may be taken already, which
  // bound() tells.
  explicit LoopbackPeer(std::uint16_t port = 0) : fd_(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in local = to(port);
    bound_ = ::bind(fd_, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0;
    socklen_t length = sizeof local;
    (void)::getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &length);
    port_ = ntohs(local.sin_port);
  }
  ~LoopbackPeer() { ::close(fd_); }
  LoopbackPeer(const LoopbackPeer&) = delete;
  LoopbackPeer& operator=(const LoopbackPeer&) = delete;

  bool bound() const { return bound_; }
  std::uint16_t port() const { return port_; }
  vaxo::util::SocketAddress address() const { return loopback(port_); }

  // Socket buffers large enough for bursts of many datagrams.
  void enlargeBuffers(int bytes = 4 << 20) const {
    (void)::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
    (void)::setsockopt(fd_, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes);
  }

  void sendTo(std::uint16_t port, const void* data, std::size_t size) const {
    const sockaddr_in target = to(port);
    (void)::sendto(fd_, data, size, 0, reinterpret_cast<const sockaddr*>(&target), sizeof target);
  }
  void sendTo(std::uint16_t port, const std::vector<std::byte>& bytes) const { sendTo(port, bytes.data(), bytes.size()); }

  struct Datagram {
    std::vector<std::byte> bytes;
    std::uint16_t fromPort;
    std::uint32_t fromAddress;  // host order; a socket bound to 127.0.0.1 hears only 127/8
  };

  // Back to the socket a datagram came from.
  void replyTo(const Datagram& request, const void* data, std::size_t size) const {
    sockaddr_in target = to(request.fromPort);
    target.sin_addr.s_addr = htonl(request.fromAddress);
    (void)::sendto(fd_, data, size, 0, reinterpret_cast<const sockaddr*>(&target), sizeof target);
  }

  // The next datagram, or nothing after the time limit.
  std::optional<Datagram> receive(int timeoutMillis = 5000) const {
    pollfd ready{fd_, POLLIN, 0};
    if (::poll(&ready, 1, timeoutMillis) != 1) return std::nullopt;
    std::vector<std::byte> buffer(65536);
    sockaddr_in from{};
    socklen_t length = sizeof from;
    const ssize_t n = ::recvfrom(fd_, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &length);
    if (n < 0) return std::nullopt;
    buffer.resize(static_cast<std::size_t>(n));
    return Datagram{std::move(buffer), ntohs(from.sin_port), ntohl(from.sin_addr.s_addr)};
  }

 private:
  static sockaddr_in to(std::uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(kLoopback);
    return a;
  }

  int fd_;
  bool bound_ = false;
  std::uint16_t port_ = 0;
};

// A UDP port on 127.0.0.1 that was free a moment ago.
inline std::uint16_t freeUdpPort() { return LoopbackPeer().port(); }

}  // namespace vaxo::testing
