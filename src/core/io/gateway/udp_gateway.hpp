#pragma once
// The relay between remote clients and the modules of the network it runs
// on. To a client it is one endpoint with many sub-addresses: every module
// (socket address plus sub-address) whose reply passed through gets a
// gateway sub-address 1, 2, 3, ... in the order of its first reply, and the
// sub-address header of every frame is rewritten in both directions.
// Client broadcasts (destination 16383) go to the forward addresses; each
// client gets a socket of its own on the local side, so that replies return
// to the client that asked, and go back to it from the listening port.
//
// Sound limits: replies are relayed only from the configured module
// networks (by default the networks the forward addresses reach: a unicast
// target itself, a broadcast target the network of its interface, by the
// interface's own address and mask, as util::network::HostNetwork rules),
// others are dropped and reported; the host's networks are followed as
// addresses come and go (a netlink subscription), within a moment; no
// client is served at a network's own or broadcast address, nor at 0.0.0.0,
// 255.255.255.255 or a multicast address; at most
// maxClients clients are served at once (datagrams of further ones are
// dropped); clients that sent nothing between two idle sweeps, which run on
// a timer, are closed. One epoll loop on one thread "UdpGateway" does all
// the work, so nothing is shared between threads but the stop signal, and
// nothing is allocated per datagram (only per new client and new module).
// A datagram that cannot be relayed (malformed header, too long, a failed
// send) is dropped and reported once per distinct text, the texts bounded
// per kind of failure; how many were left out is told at every idle sweep
// and when the loop ends. Gateways that reach each other (a server whose
// broadcasts reach a client gateway that relays back to it) must not
// multiply one datagram: a client datagram from a module network is never
// relayed as a request, and one that carries more than kMaxStackedHeaders
// headers, or whose headers cannot be counted, is dropped: every relay
// stacks a header of its own in front of the frame. A reply from a module
// network's own or broadcast address gets no module number.
//
// The decisions are GatewayRelay's; this class owns the sockets and the loop.
//
// Lifecycle: the constructor binds and starts; stop() (also from the
// destructor, or on SIGINT/SIGTERM in waitForStopSignal) ends the loop,
// joins it and closes every socket. The loop reads at most a batch of
// datagrams from one socket before it looks at the stop request again, so
// a stop takes effect within a millisecond or so however fast datagrams
// arrive; the rest stay queued in order for the next pass.
//
//   UdpGateway gateway({.port = 16660, .forwardAddresses = {...}, .gatewaySubAddress = 16382});
//   gateway.waitForStopSignal();

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "core/io/gateway/gateway_relay.hpp"
#include "core/io/gateway/module_network.hpp"
#include "util/ip_address.hpp"

namespace vaxo::util::network {
class InterfaceEnumerator;
}

namespace vaxo::core::io::gateway {

struct GatewayOptions {
  static constexpr std::size_t kDefaultMaxClients = 64;
  static constexpr std::chrono::milliseconds kDefaultIdleSweep{60'000};

  // The port clients send to.
  std::int32_t port = 16660;
  // Where client broadcasts go, in this order.
  std::vector<util::SocketAddress> forwardAddresses;
  // Not 0: client broadcasts go to the lookup target of every network of
  // the host but the loopback one at this port, as the networks change.
  std::uint16_t everyNetworkPort = 0;
  // Whether broadcasts a gateway forwarded are relayed (a server: yes; a
  // gateway client: no, see GatewayRelay).
  bool relaysGatewayBroadcasts = true;
  // Whether the host's networks are followed as they change (a netlink
  // subscription, and a fresh listing at every idle sweep); only where the
  // networks are the host's own (no interfaces nor networks given).
  bool followNetworks = true;
  // The source sub-address of forwarded broadcasts.
  std::int32_t gatewaySubAddress = 16382;
  // The listening address (the wildcard by default).
  util::IpAddress listenAddress{};
  // The local address of the clients' sockets (the wildcard by default).
  util::IpAddress clientBindAddress{};
  // Where module replies may come from; empty: the networks that the
  // forward addresses cover (ModuleNetwork::coveredBy), as they change.
  std::vector<ModuleNetwork> moduleNetworks;
  // The networks of the host's interfaces, whose own and broadcast
  // addresses serve no client; empty: those of `interfaces`.
  std::vector<util::network::HostNetwork> interfaceNetworks;
  // The interfaces that tell a broadcast target's network and the host's
  // networks; nullptr: the host's own. Borrowed for the constructor only.
  const util::network::InterfaceEnumerator* interfaces = nullptr;
  std::size_t maxClients = kDefaultMaxClients;
  std::chrono::milliseconds idleSweep = kDefaultIdleSweep;
};

class UdpGateway {
 public:
  static constexpr std::size_t kMaxDatagram = GatewayRelay::kMaxDatagram;
  static constexpr int kSocketBufferSize = 192000;
  static constexpr int kClientTrafficClass = 184;
  static constexpr int kMaxStackedHeaders = GatewayRelay::kMaxStackedHeaders;

  // IllegalStateError "UDP port <port> is not available" when the port
  // cannot be bound; IllegalArgumentError for a port outside 1..65535
  // ("Invalid port 0: ..."), a gateway sub-address outside 1..16382 or no
  // clients allowed.
  explicit UdpGateway(GatewayOptions options);
  UdpGateway(const UdpGateway&) = delete;
  UdpGateway& operator=(const UdpGateway&) = delete;
  ~UdpGateway();

  // Ends the loop and joins it; every socket is closed. Idempotent.
  void stop();
  // Blocks SIGINT and SIGTERM in the calling thread, waits for one of them,
  // then stops. Returns the signal number.
  int waitForStopSignal();

  std::uint16_t getListenPort() const { return listenPort_; }
  std::size_t getClientCount() const { return clientCount_.load(std::memory_order_acquire); }
  std::int32_t getModuleCount() const { return moduleCount_.load(std::memory_order_acquire); }

 private:
  class Loop;

  std::unique_ptr<Loop> loop_;
  std::uint16_t listenPort_ = 0;
  std::atomic<std::size_t> clientCount_{0};
  std::atomic<std::int32_t> moduleCount_{0};
  std::jthread thread_;
};

}  // namespace vaxo::core::io::gateway
