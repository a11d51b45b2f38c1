#pragma once
// Loopback sockets for the program tests: a free port, and a socket that
// sends frames and receives replies with a time limit. 127.0.0.1 only.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace vaxo::testing {

inline constexpr std::uint32_t kLoopback = 0x7F000001;

class LoopbackSocket {
 public:
  explicit LoopbackSocket(std::uint16_t port = 0) : fd_(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in local = to(port);
    bound_ = ::bind(fd_, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0;
    socklen_t length = sizeof local;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &length);
    port_ = ntohs(local.sin_port);
  }
  ~LoopbackSocket() { ::close(fd_); }
  LoopbackSocket(const LoopbackSocket&) = delete;
  LoopbackSocket& operator=(const LoopbackSocket&) = delete;

  bool bound() const { return bound_; }
  std::uint16_t port() const { return port_; }

  void sendTo(std::uint16_t port, const void* data, std::size_t size) const {
    const sockaddr_in target = to(port);
    (void)::sendto(fd_, data, size, 0, reinterpret_cast<const sockaddr*>(&target), sizeof target);
  }
  void sendTo(std::uint16_t port, const std::vector<std::byte>& bytes) const { sendTo(port, bytes.data(), bytes.size()); }

  // One datagram, or nothing within the time.
  std::optional<std::vector<std::byte>> receive(int timeoutMillis) const {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, timeoutMillis) <= 0) return std::nullopt;
    std::vector<std::byte> buffer(65536);
    const ssize_t n = ::recv(fd_, buffer.data(), buffer.size(), 0);
    if (n < 0) return std::nullopt;
    buffer.resize(static_cast<std::size_t>(n));
    return buffer;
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
inline std::uint16_t freeUdpPort() { return LoopbackSocket().port(); }

}  // namespace vaxo::testing
