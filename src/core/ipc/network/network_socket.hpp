#pragma once
// An unconnected datagram socket that reports what it receives to one
// handler, on a receive thread of its own. Send failures are handled and
// reported inside the socket; they never reach the sender.

#include <cstdint>
#include <span>

#include "util/ip_address.hpp"

namespace vaxo::core::ipc::network {

class NetworkSocket {
 public:
  class ReceiveHandler {
   public:
    virtual ~ReceiveHandler() = default;
    // On the receive thread. `data` belongs to the socket and is reused for
    // the next datagram: copy what must live longer before returning.
    virtual void onReceive(std::int64_t rxTimestamp, const util::SocketAddress& source,
                           std::span<const std::byte> data) = 0;
  };

  virtual ~NetworkSocket() = default;

  // Before start; the handler must outlive the receive thread.
  virtual void setReceiveHandler(ReceiveHandler* handler) = 0;
  // Opens the socket and begins receiving.
  virtual void start() = 0;
  // Sends the bytes as one datagram.
  virtual void send(std::span<const std::byte> data, const util::SocketAddress& destination) = 0;
  // Stops receiving (joining the receive thread) and closes; never fails.
  virtual void close() = 0;
};

}  // namespace vaxo::core::ipc::network
