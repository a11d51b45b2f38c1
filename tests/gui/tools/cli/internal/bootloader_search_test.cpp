// The search for a module's bootloader on a clock of the test's own, and
// over real sockets on 127.0.0.1 for a module behind a shared endpoint,
// whose answer byte decides whether a request counts as delivered.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "captured_streams.hpp"
#include "gui/tools/cli/internal/bootloader_search.hpp"

namespace {

using vaxo::core::ipc::network::DeviceAddress;
using vaxo::gui::tools::cli::internal::BootloaderSearch;
using vaxo::gui::tools::config::mixin::LoggerMixin;
using vaxo::gui::tools::config::util::Filler;
using namespace std::chrono_literals;
using std::chrono::milliseconds;

const DeviceAddress kDevice({vaxo::util::IpAddress::v4(0x7F000001), 16665}, 0);

struct Sent {
  std::uint16_t port;
  milliseconds connectTimeout;
  milliseconds at;
};

// A search on a clock that moves only when the fake network or a pause moves it.
struct Simulation {
  // Whether a request to the port at the time is delivered, and how long its connect takes.
  std::function<bool(std::uint16_t, milliseconds)> delivered = [](std::uint16_t, milliseconds) { return false; };
  std::function<milliseconds(milliseconds)> connectTakes = [](milliseconds) { return 0ms; };
  milliseconds now{0};
  std::vector<Sent> sent;
  std::vector<milliseconds> pauses;

  bool run(std::vector<std::string>& lines) {
    LoggerMixin out;
    BootloaderSearch search(
        out, {},
        [&](const DeviceAddress&, std::uint16_t port, const Filler&, milliseconds timeout) {
          sent.push_back({port, timeout, now});
          const milliseconds took = std::min(connectTakes(timeout), timeout);
          now += took;
          return took < timeout && delivered(port, now);
        },
        [&] { return std::chrono::steady_clock::time_point(now); },
        [&](milliseconds pause) {
          pauses.push_back(pause);
          now += pause;
        });
    bool reached = false;
    const std::string text = vaxo::testing::captured([&] { reached = search.reach(kDevice); }).out;
    for (std::size_t at = 0; at < text.size();) {
      const std::size_t end = text.find('\n', at);
      lines.push_back(text.substr(at, end - at));
      at = end + 1;
    }
    return reached;
  }
};

const std::string kChecking = "Checking whether device is in bootloader";
const std::string kRebooting = "Trying to reboot device";

TEST(BootloaderSearchTest, ABootloaderThatIsUpIsAskedOnce) {
  Simulation s;
  s.delivered = [](std::uint16_t port, milliseconds) { return port == 16671; };
  std::vector<std::string> lines;
  EXPECT_TRUE(s.run(lines));
  EXPECT_EQ(lines, std::vector<std::string>{kChecking});
  ASSERT_EQ(s.sent.size(), 1u);
  EXPECT_EQ(s.sent[0].port, 16671);
}

TEST(BootloaderSearchTest, AnAcceptedRebootIsFollowedByThePauseAndTheBootloader) {
  Simulation s;
  // The application takes the reboot; the bootloader is up 2 s later.
  milliseconds rebooted{-1};
  s.delivered = [&](std::uint16_t port, milliseconds at) {
    if (port == 16663) {
      rebooted = at;
      return true;
    }
    return rebooted >= 0ms && at >= rebooted + 2000ms;
  };
  std::vector<std::string> lines;
  EXPECT_TRUE(s.run(lines));
  EXPECT_EQ(lines, (std::vector<std::string>{kChecking, kRebooting, kChecking}));
  EXPECT_EQ(s.pauses, std::vector<milliseconds>{3000ms});
}

TEST(BootloaderSearchTest, RefusedPortsEndTheSearchWhenTheBudgetIsSpent) {
  Simulation s;
  std::vector<std::string> lines;
  EXPECT_FALSE(s.run(lines));
  EXPECT_EQ(s.pauses.size(), 40u);
  EXPECT_EQ(s.now, 20000ms);
  EXPECT_EQ(lines.size(), 80u);
}

TEST(BootloaderSearchTest, SlowConnectsAreBoundedByTheBudgetLeft) {
  for (const milliseconds connect : {1ms, 700ms, 1900ms, 5000ms}) {
    Simulation s;
    s.connectTakes = [&](milliseconds) { return connect; };
    std::vector<std::string> lines;
    EXPECT_FALSE(s.run(lines));
    for (const Sent& sent : s.sent) {
      EXPECT_LE(sent.connectTimeout, 2000ms);
      EXPECT_LE(sent.at + sent.connectTimeout, 20000ms) << connect.count();
    }
    // The search ends within the budget plus one pause, whatever a connect takes.
    EXPECT_LE(s.now, 20000ms + 500ms) << connect.count();
  }
}

// A TCP listener on an ephemeral port that takes one frame per connection
// and answers it with one byte, or not.
class SharedEndpoint {
 public:
  explicit SharedEndpoint(bool answers) : answers_(answers), fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(0x7F000001);
    ::bind(fd_, reinterpret_cast<const sockaddr*>(&local), sizeof local);
    ::listen(fd_, 4);
    socklen_t length = sizeof local;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &length);
    port_ = ntohs(local.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~SharedEndpoint() {
    ::shutdown(fd_, SHUT_RDWR);
    thread_.join();
    ::close(fd_);
  }
  std::uint16_t port() const { return port_; }
  std::vector<std::vector<unsigned char>> frames() {
    const std::lock_guard lock(mutex_);
    return frames_;
  }

 private:
  void serve() {
    for (;;) {
      const int peer = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (peer < 0) return;
      std::vector<unsigned char> frame(64);
      const ssize_t n = ::recv(peer, frame.data(), frame.size(), 0);
      frame.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
      {
        const std::lock_guard lock(mutex_);
        frames_.push_back(frame);
      }
      if (answers_) (void)::send(peer, "k", 1, MSG_NOSIGNAL);
      // Held open until the sender is done, as a module would.
      char rest[16];
      while (::recv(peer, rest, sizeof rest, 0) > 0) {
      }
      ::close(peer);
    }
  }

  bool answers_;
  int fd_;
  std::uint16_t port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::vector<std::vector<unsigned char>> frames_;
};

TEST(BootloaderSearchTest, BehindASharedEndpointOnlyAnAnswerCountsAsDelivered) {
  for (const bool answers : {true, false}) {
    SharedEndpoint bootloader(answers);
    SharedEndpoint application(false);
    LoggerMixin out;
    BootloaderSearch::Options options;
    options.bootloaderPort = bootloader.port();
    options.rebootPort = application.port();
    options.budget = 1500ms;
    BootloaderSearch search(out, options);
    const DeviceAddress device({vaxo::util::IpAddress::v4(0x7F000001), 16665}, 5);
    bool reached = false;
    vaxo::testing::captured([&] { reached = search.reach(device); });
    EXPECT_EQ(reached, answers);
    const auto frames = bootloader.frames();
    ASSERT_FALSE(frames.empty());
    // Length, destination 5, then the echo request and the stay flag.
    const auto& frame = frames[0];
    ASSERT_GE(frame.size(), 4u);
    EXPECT_EQ(frame[2], 0x20);
    EXPECT_EQ(frame[3], 0x05);
    EXPECT_EQ(application.frames().empty(), answers);
  }
}

}  // namespace
