/*
 * Tries a UDP port by binding a short-lived socket to it through DatagramSystem::posix(), and
 * offers the same answer as an exception.
 */
#include "core/ipc/network/connections.hpp"

#include <fmt/format.h>

#include "core/ipc/network/datagram_system.hpp"
#include "util/errors.hpp"

namespace vaxo::core::ipc::network {

bool Connections::isUdpPortAvailable(std::int32_t port, const util::IpAddress& address) {
  if (port < 0 || port > 65535 || !address.isV4()) return false;
  DatagramSystem& system = DatagramSystem::posix();
  const int fd = system.open();
  if (fd < 0) return false;
  // The answer holds only for this moment, as close gives the port back. Any bind error counts as
  // unavailable.
  const bool bound = system.bind(fd, util::SocketAddress(address, static_cast<std::uint16_t>(port))) == 0;
  system.close(fd);
  return bound;
}

void Connections::checkUdpPortAvailable(std::int32_t port, const util::IpAddress& address) {
  if (!isUdpPortAvailable(port, address)) {
    throw util::IllegalStateError(fmt::format("UDP port {} is not available", port));
  }
}

}  // namespace vaxo::core::ipc::network
