#pragma once
// Whether a UDP port can be taken before a server commits to it.

#include <cstdint>

#include "util/ip_address.hpp"

namespace vaxo::core::ipc::network {

class Connections {
 public:
  // True when a datagram socket can be bound to the port on the address
  // (every local address by default); the trial socket is closed at once.
  // A port outside 0..65535, one in use or one without permission: false.
  static bool isUdpPortAvailable(std::int32_t port, const util::IpAddress& address = util::IpAddress());
  // IllegalStateError "UDP port <port> is not available" when it is not.
  static void checkUdpPortAvailable(std::int32_t port, const util::IpAddress& address = util::IpAddress());
};

}  // namespace vaxo::core::ipc::network
