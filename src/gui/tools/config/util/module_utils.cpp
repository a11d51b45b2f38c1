#include "gui/tools/config/util/module_utils.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstddef>

#include "protocol/proto_encoder.hpp"
#include "protocol/sub_header.hpp"

namespace vaxo::gui::tools::config::util {
namespace {

using RootMessage = protocol::protos::core::RootMessage;

// A TCP descriptor closed on every way out.
class TcpConnection {
 public:
  TcpConnection() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)) {}
  ~TcpConnection() {
    if (fd_ >= 0) ::close(fd_);
  }
  TcpConnection(const TcpConnection&) = delete;
  TcpConnection& operator=(const TcpConnection&) = delete;

  // Connects within the time limit; false on any failure.
  bool connect(std::uint32_t address, std::uint16_t port, std::chrono::milliseconds limit) {
    if (fd_ < 0) return false;
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(port);
    target.sin_addr.s_addr = htonl(address);
    if (::connect(fd_, reinterpret_cast<const sockaddr*>(&target), sizeof target) == 0) return true;
    if (errno != EINPROGRESS) return false;
    if (!waitFor(POLLOUT, limit)) return false;
    int error = 0;
    socklen_t length = sizeof error;
    return ::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
  }

  // Writes all bytes; false on any failure. A peer that has gone away is a
  // failure here, never a signal that ends the process.
  bool writeAll(std::span<const std::byte> bytes, std::chrono::milliseconds limit) {
    while (!bytes.empty()) {
      const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n > 0) {
        bytes = bytes.subspan(static_cast<std::size_t>(n));
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        if (!waitFor(POLLOUT, limit)) return false;
      } else {
        return false;
      }
    }
    return true;
  }

  // True when one byte arrived within the limit.
  bool readOne(std::chrono::milliseconds limit) {
    if (!waitFor(POLLIN, limit)) return false;
    std::byte one{};
    ssize_t n;
    do {
      n = ::recv(fd_, &one, 1, 0);
    } while (n < 0 && errno == EINTR);
    return n == 1;
  }

 private:
  bool waitFor(short events, std::chrono::milliseconds limit) {
    pollfd ready{fd_, events, 0};
    int n;
    do {
      n = ::poll(&ready, 1, static_cast<int>(limit.count()));
    } while (n < 0 && errno == EINTR);
    return n == 1 && (ready.revents & (events | POLLHUP | POLLERR)) != 0;
  }

  int fd_;
};

}  // namespace

const Filler ModuleUtils::STAY_IN_BOOTLOADER = [](RootMessage& message) {
  message.getMutableBootloader().setStayInBootloader(true);
};
const Filler ModuleUtils::REBOOT_INTO_BOOTLOADER = [](RootMessage& message) {
  message.setReset(true);
  message.getMutableBootloader().setStayInBootloader(true);
};
const Filler ModuleUtils::BOOT_APPLICATION = [](RootMessage& message) {
  message.getMutableBootloader().setBootApplication(true);
};

bool ModuleUtils::sendSingleTcpPacket(const core::ipc::network::DeviceAddress& address, std::uint16_t port,
                                      const Filler& filler) {
  return sendSingleTcpPacket(address, port, filler, kConnectTimeout);
}

bool ModuleUtils::sendSingleTcpPacket(const core::ipc::network::DeviceAddress& address, std::uint16_t port,
                                      const Filler& filler, std::chrono::milliseconds connectTimeout) {
  // The socket is IPv4; an IPv6 address would read as 0.0.0.0, this host.
  if (!address.getAddress().isV4()) return false;
  TcpConnection connection;
  if (!connection.connect(address.getAddress().toV4(), port, connectTimeout)) return false;
  RootMessage message;
  if (address.getSubAddress() != 0) message.getMutableEcho().setSequenceNumber(0);
  filler(message);
  const std::int32_t subAddress = protocol::SubHeaderUtil::checkedSubAddress(address.getSubAddress());
  std::array<std::byte, kFrameCapacity> frame{};
  protocol::ProtoEncoder encoder;
  const std::int32_t size =
      encoder.writeDelimitedTo(frame, static_cast<std::int32_t>(frame.size()), subAddress, message);
  if (!connection.writeAll(std::span<const std::byte>(frame.data(), static_cast<std::size_t>(size)), kReadTimeout)) {
    return false;
  }
  if (subAddress == 0) return true;
  return connection.readOne(kReadTimeout);
}

}  // namespace vaxo::gui::tools::config::util
