#include "core/io/gateway/udp_gateway.hpp"

#include <pthread.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <fmt/format.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "core/io/gateway/device_address_map.hpp"
#include "core/io/gateway/stacked_headers.hpp"
#include "core/ipc/current_thread.hpp"
#include "core/ipc/network/connections.hpp"
#include "core/ipc/network/transport/udp_socket.hpp"
#include "core/util/errors.hpp"
#include "core/util/network/network_interface.hpp"
#include "core/util/report.hpp"
#include "glue/byte_buffer.hpp"
#include "protocol/frame_format.hpp"
#include "protocol/proto_decoder.hpp"
#include "protocol/sub_header.hpp"

namespace vaxo::core::io::gateway {
namespace {

using ipc::network::UdpSocket;
using protocol::FrameFormat;

constexpr std::uint64_t kListenTag = 0;
constexpr std::uint64_t kTimerTag = 1;
constexpr std::uint64_t kStopTag = 2;
constexpr std::uint64_t kFirstClientTag = 3;

std::uint64_t keyOf(const util::SocketAddress& address) {
  return std::uint64_t{address.address().toV4()} | std::uint64_t{address.port()} << 32;
}

std::string text(const util::SocketAddress& address) { return "/" + address.toString(); }

constexpr std::uint32_t kLimitedBroadcast = 0xFFFFFFFF;

// The prefix of the network whose broadcast address this is: its host bits
// are the trailing ones (a network part that itself ends in ones widens it
// by those bits, which a reply filter can afford).
std::int32_t broadcastPrefix(std::uint32_t broadcast) {
  std::int32_t prefix = 32;
  while (prefix > 0 && (broadcast >> (32 - prefix) & 1U) != 0) --prefix;
  return prefix;
}

// Every IPv4 address with a broadcast address of the interfaces that are up,
// aliases included.
void collectBroadcastNetworks(const util::network::InterfaceList& interfaces,
                              std::vector<util::network::InterfaceAddress>& out) {
  for (const auto& interface : interfaces) {
    if (!interface->isUp()) continue;
    collectBroadcastNetworks(interface->getSubInterfaces(), out);
    for (const util::network::InterfaceAddress& entry : interface->getInterfaceAddresses()) {
      if (entry.address.isV4() && entry.broadcast && entry.broadcast->isV4()) out.push_back(entry);
    }
  }
}

// Prints a line once per distinct text; bounded, so a hostile sender cannot
// grow it without end.
class OnceReporter {
 public:
  void report(std::string line) {
    if (printed_.size() >= 1024 || !printed_.insert(line).second) return;
    util::report::err(line + "\n");
  }

 private:
  std::unordered_set<std::string> printed_;
};

}  // namespace

bool ModuleNetwork::contains(const util::SocketAddress& source) const {
  if (port != 0 && source.port() != port) return false;
  if (!source.address().isV4() || !address.isV4()) return false;
  const std::int32_t bits = prefixLength < 0 ? 0 : (prefixLength > 32 ? 32 : prefixLength);
  const std::uint32_t mask = bits == 0 ? 0 : ~std::uint32_t{0} << (32 - bits);
  return (source.address().toV4() & mask) == (address.toV4() & mask);
}

std::vector<ModuleNetwork> ModuleNetwork::coveredBy(const std::vector<util::SocketAddress>& forwardAddresses,
                                                    const util::network::InterfaceEnumerator& interfaces) {
  std::vector<util::network::InterfaceAddress> networks;
  try {
    collectBroadcastNetworks(interfaces.getNetworkInterfaces(), networks);
  } catch (const std::exception& error) {
    util::report::err(fmt::format("Replies are accepted from the forward addresses only: {}\n", error.what()));
    networks.clear();
  }
  std::vector<ModuleNetwork> covered;
  for (const util::SocketAddress& forward : forwardAddresses) {
    const util::IpAddress& target = forward.address();
    bool broadcast = false;
    if (target.isV4()) {
      for (const util::network::InterfaceAddress& entry : networks) {
        if (target.toV4() != kLimitedBroadcast && *entry.broadcast != target) continue;
        covered.push_back({entry.address, broadcastPrefix(entry.broadcast->toV4()), forward.port()});
        broadcast = true;
      }
    }
    if (!broadcast) covered.push_back({target, 32, forward.port()});
  }
  return covered;
}

class UdpGateway::Loop {
 public:
  Loop(GatewayOptions options, UdpGateway& owner) : options_(std::move(options)), owner_(owner) {
    if (options_.moduleNetworks.empty()) {
      options_.moduleNetworks = ModuleNetwork::coveredBy(
          options_.forwardAddresses,
          options_.interfaces != nullptr ? *options_.interfaces : util::network::systemInterfaces());
    }
    options_.interfaces = nullptr;
    clients_.resize(options_.maxClients);
    clientIndex_.reserve(options_.maxClients);
  }

  ~Loop() {
    for (int fd : {epoll_, timer_, stop_}) {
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
    const auto sweep = std::chrono::duration_cast<std::chrono::nanoseconds>(options_.idleSweep).count();
    itimerspec period{};
    period.it_interval.tv_sec = static_cast<time_t>(sweep / 1'000'000'000);
    period.it_interval.tv_nsec = static_cast<long>(sweep % 1'000'000'000);
    period.it_value = period.it_interval;
    (void)::timerfd_settime(timer_, 0, &period, nullptr);
    return listen_.localPort();
  }

  void requestStop() {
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
        errors_.report(fmt::format("Gateway loop failed: {}", std::strerror(errno)));
        break;
      }
      bool stopping = false;
      for (int i = 0; i < n; ++i) {
        const std::uint64_t tag = ready[static_cast<std::size_t>(i)].data.u64;
        if (tag == kStopTag) {
          stopping = true;
        } else if (tag == kListenTag) {
          drainClients();
        } else if (tag == kTimerTag) {
          std::uint64_t expirations = 0;
          (void)!::read(timer_, &expirations, sizeof expirations);
          sweepIdleClients();
        } else {
          drainReplies(static_cast<std::size_t>(tag - kFirstClientTag));
        }
      }
      if (stopping) break;
    }
    for (Client& client : clients_) client.socket.close();
    listen_.close();
  }

 private:
  struct Client {
    UdpSocket socket;
    util::SocketAddress address;
    bool idle = false;
  };

  void watch(int fd, std::uint64_t tag) {
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.u64 = tag;
    if (::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &event) != 0) {
      throw util::IoError(fmt::format("Failed to watch a gateway socket: {}", std::strerror(errno)));
    }
  }

  // Every datagram the clients sent so far.
  void drainClients() {
    for (;;) {
      util::SocketAddress source;
      bool hasSource = false;
      const ssize_t received = listen_.receive(rxBuffer_, source, hasSource, MSG_DONTWAIT);
      if (received < 0) {
        const int error = static_cast<int>(-received);
        if (error == EAGAIN || error == EWOULDBLOCK) return;
        if (error == EINTR || error == ECONNREFUSED) continue;
        errors_.report(fmt::format("Unable to receive udp message: {}", std::strerror(error)));
        return;
      }
      if (!hasSource) continue;
      if (static_cast<std::size_t>(received) > rxBuffer_.size()) {
        errors_.report(fmt::format("Dropped a client datagram longer than {} bytes", kMaxDatagram));
        continue;
      }
      onClientDatagram(source, std::span<const std::byte>(rxBuffer_.data(), static_cast<std::size_t>(received)));
    }
  }

  void onClientDatagram(const util::SocketAddress& clientAddress, std::span<const std::byte> frame) {
    // Modules, and gateways listening where modules do, answer; a request
    // from there is this gateway's own broadcast coming back through them.
    if (fromModule(clientAddress)) {
      errors_.report(fmt::format("Dropped a client datagram from {}, which this gateway forwards to",
                                 text(clientAddress)));
      return;
    }
    if (const std::optional<int> headers = countStackedHeaders(frame);
        headers && *headers > UdpGateway::kMaxStackedHeaders) {
      errors_.report(fmt::format("Dropped a client frame with more than {} stacked headers (relays in a loop)",
                                 UdpGateway::kMaxStackedHeaders));
      return;
    }
    header_.clear();
    try {
      decoder_.mergeDelimitedHeaderFrom(frame, 0, static_cast<std::int64_t>(frame.size()), header_);
    } catch (const std::exception& error) {
      errors_.report(fmt::format("Dropped a client frame whose header cannot be read ({})", error.what()));
      return;
    }
    const std::int32_t destination = header_.getDestSubAddress();
    const std::int32_t source = header_.getSourceSubAddress();
    if (destination == 0) return;
    if (destination == FrameFormat::kAllDevices && source == options_.gatewaySubAddress) return;
    const ipc::network::DeviceAddress* module = nullptr;
    if (destination != FrameFormat::kAllDevices) {
      module = modules_.getDeviceAddress(destination);
      if (module == nullptr) return;
    }
    Client* client = clientFor(clientAddress);
    if (client == nullptr) return;
    client->idle = false;
    glue::ByteBuffer out = glue::ByteBuffer::wrap(frameBuffer_);
    try {
      if (module == nullptr) {
        protocol::SubHeaderUtil::copyAndInsertSubAddress(options_.gatewaySubAddress, FrameFormat::kAllDevices, frame,
                                                         0, static_cast<std::int64_t>(frame.size()), out);
      } else {
        protocol::SubHeaderUtil::copyAndInsertSubAddress(0, module->getSubAddress(), frame, 0,
                                                         static_cast<std::int64_t>(frame.size()), out);
      }
    } catch (const std::exception& error) {
      errors_.report(fmt::format("Dropped a client frame that cannot be re-addressed ({})", error.what()));
      return;
    }
    const std::span<const std::byte> relayed(frameBuffer_.data(), static_cast<std::size_t>(out.position()));
    if (module == nullptr) {
      for (const util::SocketAddress& forward : options_.forwardAddresses) {
        if (!send(client->socket, relayed, forward)) break;
      }
    } else {
      (void)send(client->socket, relayed, module->getSocketAddress());
    }
  }

  bool send(UdpSocket& socket, std::span<const std::byte> data, const util::SocketAddress& destination) {
    const ssize_t sent = socket.send(data, destination, MSG_DONTWAIT);
    if (sent >= 0) return true;
    errors_.report(fmt::format("Failed to relay a datagram to {}: {}", text(destination),
                               std::strerror(static_cast<int>(-sent))));
    return false;
  }

  Client* clientFor(const util::SocketAddress& address) {
    const auto found = clientIndex_.find(keyOf(address));
    if (found != clientIndex_.end()) return &clients_[found->second];
    std::size_t slot = clients_.size();
    for (std::size_t i = 0; i < clients_.size(); ++i) {
      if (!clients_[i].socket.isOpen()) {
        slot = i;
        break;
      }
    }
    if (slot == clients_.size()) {
      errors_.report(fmt::format("The gateway serves {} clients; datagrams of further clients are dropped",
                                 clients_.size()));
      return nullptr;
    }
    Client& client = clients_[slot];
    const util::SocketAddress local(options_.clientBindAddress, 0);
    if (const int result = client.socket.openBound(local, kSocketBufferSize, kClientTrafficClass, true); result != 0) {
      errors_.report(fmt::format("Failed to open a client socket: {}", std::strerror(-result)));
      return nullptr;
    }
    try {
      watch(client.socket.fd(), kFirstClientTag + slot);
    } catch (const std::exception& error) {
      client.socket.close();
      errors_.report(error.what());
      return nullptr;
    }
    client.address = address;
    client.idle = false;
    clientIndex_.emplace(keyOf(address), slot);
    owner_.clientCount_.store(clientIndex_.size(), std::memory_order_release);
    util::report::out("Starting new client: " + text(address) + "\n");
    return &client;
  }

  // Every reply the modules sent to one client's socket so far.
  void drainReplies(std::size_t slot) {
    Client& client = clients_[slot];
    for (;;) {
      if (!client.socket.isOpen()) return;
      util::SocketAddress source;
      bool hasSource = false;
      const ssize_t received = client.socket.receive(rxBuffer_, source, hasSource, MSG_DONTWAIT);
      if (received < 0) {
        const int error = static_cast<int>(-received);
        if (error == EAGAIN || error == EWOULDBLOCK) return;
        if (error == EINTR || error == ECONNREFUSED) continue;
        errors_.report(fmt::format("Unable to receive udp message: {}", std::strerror(error)));
        return;
      }
      if (!hasSource || !fromModule(source)) continue;
      if (static_cast<std::size_t>(received) > rxBuffer_.size()) {
        errors_.report(fmt::format("Dropped a module reply longer than {} bytes", kMaxDatagram));
        continue;
      }
      onModuleReply(client, source,
                    std::span<const std::byte>(rxBuffer_.data(), static_cast<std::size_t>(received)));
    }
  }

  bool fromModule(const util::SocketAddress& source) const {
    for (const ModuleNetwork& network : options_.moduleNetworks) {
      if (network.contains(source)) return true;
    }
    return false;
  }

  void onModuleReply(Client& client, const util::SocketAddress& source, std::span<const std::byte> frame) {
    const std::optional<std::int32_t> subAddress =
        decoder_.readSourceSubAddress(frame, 0, static_cast<std::int64_t>(frame.size()));
    if (!subAddress) {
      // Numbering it would spend a module number on garbage.
      errors_.report(fmt::format("Dropped a module reply from {} whose header cannot be read", text(source)));
      return;
    }
    const std::optional<std::int32_t> gatewaySub = modules_.getLocalSubAddress(source, *subAddress);
    if (!gatewaySub) {
      errors_.report(fmt::format("The gateway numbers {} modules; replies of further modules are dropped",
                                 DeviceAddressMap::kMaxModules));
      return;
    }
    owner_.moduleCount_.store(modules_.size(), std::memory_order_release);
    glue::ByteBuffer out = glue::ByteBuffer::wrap(replyBuffer_);
    try {
      protocol::SubHeaderUtil::copyAndInsertSubAddress(*gatewaySub, 0, frame, 0,
                                                       static_cast<std::int64_t>(frame.size()), out);
    } catch (const std::exception& error) {
      errors_.report(fmt::format("Dropped a module reply that cannot be re-addressed ({})", error.what()));
      return;
    }
    (void)send(listen_, std::span<const std::byte>(replyBuffer_.data(), static_cast<std::size_t>(out.position())),
               client.address);
  }

  void sweepIdleClients() {
    for (std::size_t slot = 0; slot < clients_.size(); ++slot) {
      Client& client = clients_[slot];
      if (!client.socket.isOpen()) continue;
      if (!client.idle) {
        client.idle = true;
        continue;
      }
      util::report::out("Closing idle client: " + text(client.address) + "\n");
      (void)::epoll_ctl(epoll_, EPOLL_CTL_DEL, client.socket.fd(), nullptr);
      client.socket.close();
      clientIndex_.erase(keyOf(client.address));
    }
    owner_.clientCount_.store(clientIndex_.size(), std::memory_order_release);
  }

  GatewayOptions options_;
  UdpGateway& owner_;
  UdpSocket listen_;
  int epoll_ = -1;
  int timer_ = -1;
  int stop_ = -1;
  std::vector<Client> clients_;                              // fixed slots, maxClients of them
  std::unordered_map<std::uint64_t, std::size_t> clientIndex_;  // packed client address to slot
  DeviceAddressMap modules_;
  protocol::ProtoDecoder decoder_;
  protocol::SubHeader header_;
  std::array<std::byte, kMaxDatagram> rxBuffer_{};
  // Re-addressing adds at most 6 header bytes.
  std::array<std::byte, kMaxDatagram + 8> frameBuffer_{};
  std::array<std::byte, kMaxDatagram + 8> replyBuffer_{};
  OnceReporter errors_;
};

UdpGateway::UdpGateway(GatewayOptions options) {
  if (options.port == 0) throw util::IllegalArgumentError("");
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
