/*
 * Gives a test a real datagram socket to exchange frames with the code it checks. The constructor
 * binds it and remembers the port, sending and receiving share that one descriptor, and the
 * destructor closes it. A free function makes repeatable payloads to send.
 */
#pragma once
// A UDP socket of the test's own on 127.0.0.1, standing in for a module:
// it receives with a time limit and sends to loopback ports only.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <optional>
#include <vector>

#include "core/util/ip_address.hpp"

namespace vaxo::core::ipc::network::testing {

inline constexpr std::uint32_t kLoopback = 0x7F000001;

inline util::SocketAddress loopback(std::uint16_t port) { return {util::IpAddress::v4(kLoopback), port}; }

class LoopbackPeer {
 public:
  LoopbackPeer() : fd_(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in local{};
    // The port stays 0 from the initialiser, so the system picks a free one, which getsockname
    // reads back.
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(kLoopback);
    (void)::bind(fd_, reinterpret_cast<const sockaddr*>(&local), sizeof local);
    socklen_t length = sizeof local;
    (void)::getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &length);
    port_ = ntohs(local.sin_port);
  }
  ~LoopbackPeer() { ::close(fd_); }
  // The descriptor has one owner; a copy would close it a second time.
  LoopbackPeer(const LoopbackPeer&) = delete;
  LoopbackPeer& operator=(const LoopbackPeer&) = delete;

  std::uint16_t port() const { return port_; }
  util::SocketAddress address() const { return loopback(port_); }

  void sendTo(std::uint16_t port, const std::vector<std::byte>& bytes) const {
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(port);
    target.sin_addr.s_addr = htonl(kLoopback);
    (void)::sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&target), sizeof target);
  }

  struct Datagram {
    std::vector<std::byte> bytes;
    std::uint16_t fromPort;
  };

  // The next datagram, or nothing after the time limit.
  std::optional<Datagram> receive(int timeoutMillis = 5000) const {
    pollfd ready{fd_, POLLIN, 0};
    // poll gives 0 when the time is up and -1 on an error; both come out as no datagram.
    if (::poll(&ready, 1, timeoutMillis) != 1) return std::nullopt;
    std::vector<std::byte> buffer(4096);
    sockaddr_in from{};
    socklen_t length = sizeof from;
    const ssize_t n = ::recvfrom(fd_, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &length);
    if (n < 0) return std::nullopt;
    // An empty datagram has n = 0 and is returned with no bytes, unlike a timeout.
    buffer.resize(static_cast<std::size_t>(n));
    return Datagram{std::move(buffer), ntohs(from.sin_port)};
  }

 private:
  int fd_;
  std::uint16_t port_ = 0;
};

inline std::vector<std::byte> bytesOf(std::size_t n, unsigned seed = 1) {
  std::vector<std::byte> bytes(n);
  // With seed 1 the bytes run 1, 32, 63 and so on; byte 9 is 280 & 0xFF = 24.
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::byte>((i * 31 + seed) & 0xFF);
  return bytes;
}

}  // namespace vaxo::core::ipc::network::testing
