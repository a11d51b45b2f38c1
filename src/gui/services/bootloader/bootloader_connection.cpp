#include "gui/services/bootloader/bootloader_connection.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace vaxo::gui::services::bootloader {
namespace {

using core::ipc::network::DeviceAddress;

std::string reason(int error) { return std::strerror(error); }

// Milliseconds until the deadline for poll: never negative, rounded up so
// that a wait does not end a little before its deadline and spin.
int millisUntil(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<int>(std::clamp<std::int64_t>(left, 0, 1 << 30));
}

class TcpConnection final : public BootloaderConnection {
 public:
  TcpConnection(int fd, std::string peer) : fd_(fd), peer_(std::move(peer)) {}
  ~TcpConnection() override { close(); }
  TcpConnection(const TcpConnection&) = delete;
  TcpConnection& operator=(const TcpConnection&) = delete;

  void setDeadline(Clock::time_point deadline) override { deadline_ = deadline; }

  void writeAll(std::span<const std::byte> bytes) override {
    while (!bytes.empty()) {
      const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (n > 0) {
        bytes = bytes.subspan(static_cast<std::size_t>(n));
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        await(POLLOUT, "writing to");
      } else {
        throw vaxo::util::IoError("Failed to write to " + peer_ + ": " + reason(n < 0 ? errno : EPIPE));
      }
    }
  }

  std::int64_t read(std::span<std::byte> into) override {
    for (;;) {
      const ssize_t n = ::recv(fd_, into.data(), into.size(), 0);
      if (n > 0) return n;
      if (n == 0) return -1;
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) {
        throw vaxo::util::IoError("Failed to read from " + peer_ + ": " + reason(errno));
      }
      await(POLLIN, "reading from");
    }
  }

  void close() noexcept override {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  void await(short events, const char* what) {
    for (;;) {
      pollfd ready{fd_, events, 0};
      const int n = ::poll(&ready, 1, millisUntil(deadline_));
      if (n > 0) return;  // ready, or an error the next call reports
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) throw vaxo::util::IoError(std::string("Failed waiting for ") + what + " " + peer_ + ": " + reason(errno));
      if (Clock::now() >= deadline_) throw TimeoutError(std::string("Timed out ") + what + " " + peer_);
    }
  }

  int fd_;
  std::string peer_;
  Clock::time_point deadline_ = Clock::time_point::max();
};

}  // namespace

std::unique_ptr<BootloaderConnection> TcpConnector::connect(const DeviceAddress& address,
                                                            std::chrono::milliseconds timeout) {
  const std::string peer = address.toString();
  if (!address.getAddress().isV4()) throw vaxo::util::IoError("Failed to connect to " + peer + ": not an IPv4 address");
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) throw vaxo::util::IoError("Failed to connect to " + peer + ": " + reason(errno));
  auto connection = std::make_unique<TcpConnection>(fd, peer);
  sockaddr_in target{};
  target.sin_family = AF_INET;
  target.sin_port = htons(address.getPort());
  target.sin_addr.s_addr = htonl(address.getAddress().toV4());
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&target), sizeof target) == 0) return connection;
  if (errno != EINPROGRESS && errno != EINTR) throw vaxo::util::IoError("Failed to connect to " + peer + ": " + reason(errno));
  const Clock::time_point deadline = Clock::now() + timeout;
  for (;;) {
    pollfd ready{fd, POLLOUT, 0};
    const int n = ::poll(&ready, 1, millisUntil(deadline));
    if (n > 0) break;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw vaxo::util::IoError("Failed to connect to " + peer + ": " + reason(errno));
    if (Clock::now() >= deadline) {
      throw TimeoutError("Timed out after " + std::to_string(timeout.count()) + " ms connecting to " + peer);
    }
  }
  int error = 0;
  socklen_t length = sizeof error;
  if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
  if (error != 0) throw vaxo::util::IoError("Failed to connect to " + peer + ": " + reason(error));
  return connection;
}

}  // namespace vaxo::gui::services::bootloader
