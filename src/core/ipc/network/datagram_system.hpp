#pragma once
// The operating-system calls behind the datagram sockets, as one small
// interface so that tests can make single calls fail (a socket that
// refuses to open, a receive that reports a closed descriptor) without
// timing luck. Every call returns a result or -errno; none throws.
// The POSIX implementation is stateless and serves every thread.

#include <sys/types.h>

#include <cstdint>
#include <span>

#include "util/ip_address.hpp"

namespace vaxo::core::ipc::network {

class DatagramSystem {
 public:
  virtual ~DatagramSystem() = default;

  // An IPv4 datagram socket in blocking mode.
  virtual int open();
  virtual int setOption(int fd, int level, int name, int value);
  virtual int bind(int fd, const util::SocketAddress& local);
  // The bound port.
  virtual int localPort(int fd);
  // Receives one datagram into buffer and returns its full length, which is
  // larger than the buffer when the datagram was cut. `hasSource` is false
  // when the socket was shut down rather than sent to.
  virtual ssize_t receive(int fd, std::span<std::byte> buffer, util::SocketAddress& source, bool& hasSource);
  virtual ssize_t send(int fd, std::span<const std::byte> data, const util::SocketAddress& destination);
  // Wakes a blocked receive; the descriptor stays allocated.
  virtual void shutdown(int fd);
  virtual void close(int fd);

  static DatagramSystem& posix();
};

// The POSIX calls themselves, shared by DatagramSystem::posix() and
// UdpSocket. A receive always asks for the datagram's real length
// (MSG_TRUNC); a send never raises SIGPIPE (MSG_NOSIGNAL); `flags` adds to
// those.
namespace datagram_calls {
int bind(int fd, const util::SocketAddress& local);
int localPort(int fd);
ssize_t receive(int fd, std::span<std::byte> buffer, util::SocketAddress& source, bool& hasSource, int flags = 0);
ssize_t send(int fd, std::span<const std::byte> data, const util::SocketAddress& destination, int flags = 0);
}  // namespace datagram_calls

}  // namespace vaxo::core::ipc::network
