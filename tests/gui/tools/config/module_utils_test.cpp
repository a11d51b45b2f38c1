// The single TCP message against listening sockets on loopback.
#include "gui/tools/config/util/module_utils.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <thread>
#include <vector>

#include "sent_frame.hpp"
#include "util/errors.hpp"

namespace vaxo::gui::tools::config::util {
namespace {

using core::ipc::network::DeviceAddress;
using RootMessage = protocol::protos::core::RootMessage;
using namespace std::chrono_literals;

// A TCP listener on 127.0.0.1 with a free port.
class Listener {
 public:
  explicit Listener(int backlog = 4) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    (void)::bind(fd_, reinterpret_cast<const sockaddr*>(&local), sizeof local);
    socklen_t length = sizeof local;
    (void)::getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &length);
    port_ = ntohs(local.sin_port);
    (void)::listen(fd_, backlog);
  }
  ~Listener() { ::close(fd_); }
  std::uint16_t port() const { return port_; }
  int accept() const { return ::accept(fd_, nullptr, nullptr); }

 private:
  int fd_;
  std::uint16_t port_ = 0;
};

// Everything the peer sent until it closed (or a second of silence).
std::vector<std::byte> readAll(int fd) {
  std::vector<std::byte> bytes;
  std::byte buffer[256];
  for (;;) {
    pollfd ready{fd, POLLIN, 0};
    if (::poll(&ready, 1, 1000) != 1) break;
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    bytes.insert(bytes.end(), buffer, buffer + n);
  }
  return bytes;
}

DeviceAddress local(std::int32_t subAddress) {
  return DeviceAddress(vaxo::util::SocketAddress(vaxo::util::IpAddress::v4(0x7F000001), 1), subAddress);
}

using frames::decode;
using frames::Frame;

TEST(ModuleUtilsTest, WithoutSubAddressTheWrittenFrameIsEnough) {
  Listener listener;
  // Nobody accepts or reads: the frame waits in the socket buffer.
  EXPECT_TRUE(ModuleUtils::sendSingleTcpPacket(local(0), listener.port(), ModuleUtils::REBOOT_INTO_BOOTLOADER));
  const int peer = listener.accept();
  const std::vector<std::byte> bytes = readAll(peer);
  ::close(peer);
  ASSERT_GE(bytes.size(), 3U);
  // The length prefix covers the rest, and the root message starts at once.
  EXPECT_EQ(static_cast<std::size_t>(std::to_integer<int>(bytes[0]) << 8 | std::to_integer<int>(bytes[1])),
            bytes.size() - 2);
  const Frame frame = decode(bytes);
  EXPECT_EQ(frame.destination, -1);
  RootMessage expected;
  expected.setReset(true);
  expected.getMutableBootloader().setStayInBootloader(true);
  EXPECT_TRUE(frame.message.equals(expected)) << frame.message.toString();
}

TEST(ModuleUtilsTest, ARefusedConnectionIsFalseAtOnce) {
  std::uint16_t port;
  {
    Listener closed;
    port = closed.port();
  }
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(ModuleUtils::sendSingleTcpPacket(local(0), port, ModuleUtils::BOOT_APPLICATION));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms);
}

// A gateway on the far side: accepts, reads the frame, then does `reply`.
enum class Reply { Byte, Silence, Close };

struct GatewayCase {
  Reply reply;
  bool expected;
};

void PrintTo(const GatewayCase& c, std::ostream* os) {
  switch (c.reply) {
    case Reply::Byte: *os << "gateway answers"; break;
    case Reply::Silence: *os << "gateway stays silent"; break;
    case Reply::Close: *os << "gateway closes"; break;
  }
  *os << " -> " << (c.expected ? "sent" : "not sent");
}

class ModuleUtilsGatewayTest : public ::testing::TestWithParam<GatewayCase> {};

TEST_P(ModuleUtilsGatewayTest, ASubAddressedTargetMustAnswer) {
  Listener listener;
  std::vector<std::byte> received;
  std::thread gateway([&] {
    const int peer = listener.accept();
    std::byte buffer[64];
    const ssize_t n = ::recv(peer, buffer, sizeof buffer, 0);
    if (n > 0) received.assign(buffer, buffer + n);
    if (GetParam().reply == Reply::Byte) {
      (void)::send(peer, "k", 1, MSG_NOSIGNAL);
    } else if (GetParam().reply == Reply::Silence) {
      std::this_thread::sleep_for(1500ms);
    }
    ::close(peer);
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(ModuleUtils::sendSingleTcpPacket(local(5), listener.port(), ModuleUtils::STAY_IN_BOOTLOADER),
            GetParam().expected);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  gateway.join();
  if (GetParam().reply == Reply::Silence) {
    EXPECT_GE(elapsed, 900ms);
    EXPECT_LT(elapsed, 3000ms);
  }
  const Frame frame = decode(received);
  EXPECT_EQ(frame.destination, 5);
  RootMessage expected;
  expected.getMutableEcho().setSequenceNumber(0);
  expected.getMutableBootloader().setStayInBootloader(true);
  EXPECT_TRUE(frame.message.equals(expected)) << frame.message.toString();
}

INSTANTIATE_TEST_SUITE_P(Replies, ModuleUtilsGatewayTest,
                         ::testing::Values(GatewayCase{Reply::Byte, true}, GatewayCase{Reply::Silence, false},
                                           GatewayCase{Reply::Close, false}));

TEST(ModuleUtilsTest, AFrameAboveSixtyFourBytesIsRefusedAfterConnecting) {
  Listener listener;
  try {
    ModuleUtils::sendSingleTcpPacket(local(0), listener.port(), [](RootMessage& message) {
      message.getMutableHardwareInfo().setSerialNumber(std::string(70, 's'));
    });
    ADD_FAILURE() << "no error";
  } catch (const vaxo::util::IllegalArgumentError& e) {
    EXPECT_STREQ(e.what(), "Message does not fit into buffer");
  }
  // The connection was made and closed without a byte.
  const int peer = listener.accept();
  EXPECT_TRUE(readAll(peer).empty());
  ::close(peer);
}

TEST(ModuleUtilsTest, AConnectThatHangsIsBounded) {
  // A full accept queue leaves further connection attempts unanswered.
  Listener listener(0);
  const int first = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in target{};
  target.sin_family = AF_INET;
  target.sin_port = htons(listener.port());
  target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(first, reinterpret_cast<const sockaddr*>(&target), sizeof target), 0);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(ModuleUtils::sendSingleTcpPacket(local(0), listener.port(), ModuleUtils::BOOT_APPLICATION));
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_GE(elapsed, ModuleUtils::kConnectTimeout - 100ms);
  EXPECT_LT(elapsed, ModuleUtils::kConnectTimeout + 3000ms);
  ::close(first);
}

}  // namespace
}  // namespace vaxo::gui::tools::config::util
