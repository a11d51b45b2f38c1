#include "core/io/gateway/udp_gateway.hpp"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <pthread.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <fmt/format.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <exception>
#include <optional>
#include <string>

#include "core/ipc/current_thread.hpp"
#include "core/ipc/network/connections.hpp"
#include "core/ipc/network/transport/udp_socket.hpp"
#include "protocol/frame_format.hpp"
#include "util/errors.hpp"
#include "util/network/network_interface.hpp"
#include "util/report.hpp"

namespace vaxo::core::io::gateway {
namespace {

using ipc::network::UdpSocket;
using protocol::FrameFormat;

constexpr std::uint64_t kListenTag = 0;
constexpr std::uint64_t kTimerTag = 1;
constexpr std::uint64_t kStopTag = 2;
constexpr std::uint64_t kRoutesTag = 3;
constexpr std::uint64_t kFirstClientTag = 4;
// Datagrams read from one socket before the loop looks at the stop request
// and the other sockets again: a few hundred microseconds of relaying, so a
// flood that never lets a socket run dry cannot hold off a stop. What is
// left stays queued, in order, and epoll reports the socket again.
constexpr int kDrainBatch = 64;

}  // namespace

class UdpGateway::Loop final : private RelayPorts {
 public:
  Loop(GatewayOptions options, UdpGateway& owner)
      : options_(resolved(std::move(options))),
        owner_(owner),
        clientSockets_(options_.maxClients),
        relay_({.forwardAddresses = options_.forwardAddresses,
                .everyNetworkPort = options_.everyNetworkPort,
                .gatewaySubAddress = options_.gatewaySubAddress,
                .moduleNetworks = options_.moduleNetworks,
                .interfaceNetworks = options_.interfaceNetworks,
                .maxClients = options_.maxClients,
                .relaysGatewayBroadcasts = options_.relaysGatewayBroadcasts},
               *this) {}

  ~Loop() override {
    for (int fd : {epoll_, timer_, stop_, routes_}) {
      if (fd >= 0) ::close(fd);
    }
  }

  // Binds the listening socket and makes the loop's descriptors; throws on
  // failure, before any thread runs.
  std::uint16_t open() {
    const util::SocketAddress local(options_.listenAddress, static_cast<std::uint16_t>(options_.port));
    if (const int result = listen_.openBound(local, kSocketBufferSize, 0, true); result != 0) {
      throw util::IllegalStateError(fmt::format("UDP port {} is not available", options_.port));
    }
    epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
    timer_ = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    stop_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (epoll_ < 0 || timer_ < 0 || stop_ < 0) {
      throw util::IoError(fmt::format("Failed to set up the gateway: {}", std::strerror(errno)));
    }
    watch(listen_.fd(), kListenTag);
    watch(timer_, kTimerTag);
    watch(stop_, kStopTag);
    if (options_.followNetworks) followNetworks();
    const auto sweep = std::chrono::duration_cast<std::chrono::nanoseconds>(options_.idleSweep).count();
    itimerspec period{};
    period.it_interval.tv_sec = static_cast<time_t>(sweep / 1'000'000'000);
    period.it_interval.tv_nsec = static_cast<long>(sweep % 1'000'000'000);
    period.it_value = period.it_interval;
    (void)::timerfd_settime(timer_, 0, &period, nullptr);
    return listen_.localPort();
  }

  void requestStop() {
    stopRequested_.store(true, std::memory_order_release);
    const std::uint64_t one = 1;
    (void)!::write(stop_, &one, sizeof one);
  }

  void run() {
    ipc::CurrentThread::setName("UdpGateway");
    ipc::CurrentThread::setPriority(9);
    std::array<epoll_event, 64> ready{};
    for (;;) {
      const int n = ::epoll_wait(epoll_, ready.data(), static_cast<int>(ready.size()), -1);
      if (n < 0) {
        if (errno == EINTR) continue;
        relay_.report(fmt::format("Gateway loop failed: {}", std::strerror(errno)));
        break;
      }
      for (int i = 0; i < n && !stopRequested(); ++i) {
        const std::uint64_t tag = ready[static_cast<std::size_t>(i)].data.u64;
        if (tag == kListenTag) {
          drainClients();
        } else if (tag == kTimerTag) {
          std::uint64_t expirations = 0;
          (void)!::read(timer_, &expirations, sizeof expirations);
          relay_.sweepIdleClients();
          relay_.reportLeftOut();
          if (options_.followNetworks && routes_ < 0) refreshNetworks();
        } else if (tag == kRoutesTag) {
          drainRouteEvents();
        } else if (tag != kStopTag) {
          drainReplies(static_cast<std::size_t>(tag - kFirstClientTag));
        }
        publishCounts();
      }
      if (stopRequested()) break;
    }
    for (UdpSocket& socket : clientSockets_) socket.close();
    listen_.close();
    relay_.reportLeftOut();
  }

 private:
  // The interfaces' networks, unless given; the interfaces are not kept.
  // Only the host's own networks are followed as they change.
  static GatewayOptions resolved(GatewayOptions options) {
    if (options.interfaceNetworks.empty()) {
      options.interfaceNetworks = ModuleNetwork::ofInterfaces(
          options.interfaces != nullptr ? *options.interfaces : util::network::systemInterfaces());
    } else {
      options.followNetworks = false;
    }
    if (options.interfaces != nullptr && options.interfaces != &util::network::systemInterfaces()) {
      options.followNetworks = false;
    }
    options.interfaces = nullptr;
    return options;
  }

  // Subscribes to the system's address and link changes. Where it cannot,
  // the networks are read again at every idle sweep instead.
  void followNetworks() {
    routes_ = ::socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (routes_ < 0) return;
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    local.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR;
    if (::bind(routes_, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
      ::close(routes_);
      routes_ = -1;
      return;
    }
    watch(routes_, kRoutesTag);
  }

  // What the events say is read again from the system as a whole, once
  // for every batch of them (a lost event, ENOBUFS, is no loss).
  void drainRouteEvents() {
    for (;;) {
      const ssize_t received = ::recv(routes_, rxBuffer_.data(), rxBuffer_.size(), MSG_DONTWAIT | MSG_TRUNC);
      if (received < 0 && errno == EINTR) continue;
      if (received < 0 && errno != ENOBUFS) break;
    }
    refreshNetworks();
  }

  void refreshNetworks() {
    std::vector<util::network::HostNetwork> networks;
    try {
      networks = util::network::hostNetworks(util::network::systemInterfaces());
    } catch (const std::exception& error) {
      relay_.report(fmt::format("The host's networks cannot be read again: {}", error.what()));
      return;
    }
    if (!relay_.setHostNetworks(std::move(networks)) || options_.everyNetworkPort == 0) return;
    std::string line = "The host's networks changed; forwarding broadcasts to:";
    for (const util::SocketAddress& target : relay_.getForwardAddresses()) line += " " + target.toString();
    if (relay_.getForwardAddresses().empty()) line += " nowhere";
    util::report::out(line + "\n");
  }

  void publishCounts() {
    owner_.clientCount_.store(relay_.getClientCount(), std::memory_order_release);
    owner_.moduleCount_.store(relay_.getModuleCount(), std::memory_order_release);
  }

  void watch(int fd, std::uint64_t tag) {
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.u64 = tag;
    if (::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &event) != 0) {
      throw util::IoError(fmt::format("Failed to watch a gateway socket: {}", std::strerror(errno)));
    }
  }

  std::optional<std::string> openClient(std::size_t slot) override {
    UdpSocket& socket = clientSockets_[slot];
    const util::SocketAddress local(options_.clientBindAddress, 0);
    if (const int result = socket.openBound(local, kSocketBufferSize, kClientTrafficClass, true); result != 0) {
      return fmt::format("Failed to open a client socket: {}", std::strerror(-result));
    }
    try {
      watch(socket.fd(), kFirstClientTag + slot);
    } catch (const std::exception& error) {
      socket.close();
      return std::string(error.what());
    }
    return std::nullopt;
  }

  void closeClient(std::size_t slot) override {
    UdpSocket& socket = clientSockets_[slot];
    (void)::epoll_ctl(epoll_, EPOLL_CTL_DEL, socket.fd(), nullptr);
    socket.close();
  }

  ssize_t sendFromClient(std::size_t slot, std::span<const std::byte> data,
                         const util::SocketAddress& destination) override {
    return clientSockets_[slot].send(data, destination, MSG_DONTWAIT);
  }

  ssize_t sendFromListener(std::span<const std::byte> data, const util::SocketAddress& destination) override {
    return listen_.send(data, destination, MSG_DONTWAIT);
  }

  std::uint16_t clientPort(std::size_t slot) const override { return clientSockets_[slot].localPort(); }

  bool stopRequested() const { return stopRequested_.load(std::memory_order_acquire); }

  // The datagrams the clients sent so far, at most kDrainBatch of them.
  void drainClients() {
    for (int batch = 0; batch < kDrainBatch; ++batch) {
      util::SocketAddress source;
      bool hasSource = false;
      const ssize_t received = listen_.receive(rxBuffer_, source, hasSource, MSG_DONTWAIT);
      if (received < 0) {
        const int error = static_cast<int>(-received);
        if (error == EAGAIN || error == EWOULDBLOCK) return;
        if (error == EINTR || error == ECONNREFUSED) continue;
        relay_.report(fmt::format("Unable to receive udp message: {}", std::strerror(error)));
        return;
      }
      if (!hasSource) continue;
      if (static_cast<std::size_t>(received) > rxBuffer_.size()) {
        relay_.report(fmt::format("Dropped a client datagram longer than {} bytes", kMaxDatagram));
        continue;
      }
      relay_.onClientDatagram(source,
                              std::span<const std::byte>(rxBuffer_.data(), static_cast<std::size_t>(received)));
    }
  }

  // The replies the modules sent to one client's socket so far, at most
  // kDrainBatch of them.
  void drainReplies(std::size_t slot) {
    UdpSocket& socket = clientSockets_[slot];
    for (int batch = 0; batch < kDrainBatch; ++batch) {
      if (!socket.isOpen()) return;
      util::SocketAddress source;
      bool hasSource = false;
      const ssize_t received = socket.receive(rxBuffer_, source, hasSource, MSG_DONTWAIT);
      if (received < 0) {
        const int error = static_cast<int>(-received);
        if (error == EAGAIN || error == EWOULDBLOCK) return;
        if (error == EINTR || error == ECONNREFUSED) continue;
        relay_.report(fmt::format("Unable to receive udp message: {}", std::strerror(error)));
        return;
      }
      if (!hasSource || !relay_.acceptsReplyFrom(source)) continue;
      if (static_cast<std::size_t>(received) > rxBuffer_.size()) {
        relay_.report(fmt::format("Dropped a module reply longer than {} bytes", kMaxDatagram));
        continue;
      }
      relay_.onModuleReply(slot, source,
                           std::span<const std::byte>(rxBuffer_.data(), static_cast<std::size_t>(received)));
    }
  }

  GatewayOptions options_;
  UdpGateway& owner_;
  UdpSocket listen_;
  int epoll_ = -1;
  int timer_ = -1;
  int stop_ = -1;
  int routes_ = -1;  // the system's address and link changes, when subscribed
  std::atomic<bool> stopRequested_{false};  // set before stop_ is written, read between batches
  std::vector<UdpSocket> clientSockets_;  // by client slot, maxClients of them
  GatewayRelay relay_;
  std::array<std::byte, kMaxDatagram> rxBuffer_{};
};

UdpGateway::UdpGateway(GatewayOptions options) {
  if (options.port < 1 || options.port > 65535) {
    throw util::IllegalArgumentError(
        fmt::format("Invalid port {}: the gateway listens on a port from 1 to 65535", options.port));
  }
  if (options.gatewaySubAddress < 1 || options.gatewaySubAddress > FrameFormat::kAllDevices - 1) {
    throw util::IllegalArgumentError(fmt::format("SubAddress out of range: {}", options.gatewaySubAddress));
  }
  if (options.maxClients == 0) throw util::IllegalArgumentError("The gateway must allow at least one client");
  ipc::network::Connections::checkUdpPortAvailable(options.port, options.listenAddress);
  loop_ = std::make_unique<Loop>(std::move(options), *this);
  listenPort_ = loop_->open();
  thread_ = std::jthread([this] {
    // Signals belong to the thread that waits for them.
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
    loop_->run();
  });
}

UdpGateway::~UdpGateway() { stop(); }

void UdpGateway::stop() {
  if (!thread_.joinable()) return;
  loop_->requestStop();
  thread_.join();
}

int UdpGateway::waitForStopSignal() {
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  int signal = 0;
  while (sigwait(&stopSignals, &signal) != 0) {
  }
  stop();
  return signal;
}

}  // namespace vaxo::core::io::gateway
