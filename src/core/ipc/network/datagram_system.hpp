#pragma once
// The operating-system calls behind the datagram sockets, as one small
// interface so that tests can make single calls fail (a socket that
// refuses to open, a receive that reports a closed descriptor) without
// timing luck. Every call returns a result or -errno; none throws.
// The POSIX implementation is stateless and serves every thread.

#include <sys/types.h>

#include <cstdint>
#include <span>

#include "core/util/ip_address.hpp"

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

}  // namespace vaxo::core::ipc::network
