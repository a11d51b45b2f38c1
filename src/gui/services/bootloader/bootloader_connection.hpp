#pragma once
// The byte stream between the firmware writer and a module's bootloader,
// behind a small interface so that tests put faults into it (a peer that
// closes, stays silent, sends a short frame) without timing luck.
//
// Every wait has a deadline: the connect one of its own, every write and
// every read the one set last with setDeadline. A wait that reaches its
// deadline fails with TimeoutError; a refused or broken connection with
// vaxo::util::IoError naming the peer and the system's reason. A peer that
// has gone away is an error of the write, never a signal that ends the
// process. The end of the stream is read() returning -1.
//
// One thread at a time; close() is quiet and idempotent, and the destructor
// closes.
//
//   auto connection = TcpConnector().connect(address, 5000ms);
//   connection->setDeadline(Clock::now() + 5000ms);
//   connection->writeAll(frame);   // one call per frame
//   ProtoDecoder::readNextDelimitedIntoBuffer(*connection, buffer, 1500);

#include <chrono>
#include <cstddef>
#include <memory>
#include <span>
#include <string>

#include "core/ipc/network/device_address.hpp"
#include "protocol/proto_decoder.hpp"
#include "util/errors.hpp"

namespace vaxo::gui::services::bootloader {

using Clock = std::chrono::steady_clock;

// A wait that reached its deadline.
class TimeoutError : public vaxo::util::IoError {
 public:
  using vaxo::util::IoError::IoError;
};

class BootloaderConnection : public protocol::ByteInputStream {
 public:
  // The deadline of the writes and reads that follow.
  virtual void setDeadline(Clock::time_point deadline) = 0;
  // Writes all bytes, in as few system calls as the socket takes: a frame
  // handed over in one piece leaves in one segment.
  virtual void writeAll(std::span<const std::byte> bytes) = 0;
  virtual void close() noexcept = 0;
};

class BootloaderConnector {
 public:
  virtual ~BootloaderConnector() = default;
  // A connection to the address's IPv4 address and port, made within timeout.
  virtual std::unique_ptr<BootloaderConnection> connect(const core::ipc::network::DeviceAddress& address,
                                                        std::chrono::milliseconds timeout) = 0;
};

// TCP on the platform's sockets: a non-blocking connect awaited with poll,
// sends with MSG_NOSIGNAL looping over short writes and EINTR, reads awaited
// with poll until the deadline.
class TcpConnector final : public BootloaderConnector {
 public:
  std::unique_ptr<BootloaderConnection> connect(const core::ipc::network::DeviceAddress& address,
                                                std::chrono::milliseconds timeout) override;
};

}  // namespace vaxo::gui::services::bootloader
