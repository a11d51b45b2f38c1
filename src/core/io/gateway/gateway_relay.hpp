#pragma once
// What the gateway does with a datagram once it has one: the re-addressing
// of client frames and module replies, the numbering of the modules and the
// table of clients. The sockets stay with the owner behind RelayPorts, so
// the relay decides and the owner only moves bytes: UdpGateway runs it over
// real sockets and its epoll loop, a test or a fuzz target over fakes.
//
// A client has a slot of its own (0 .. maxClients - 1) from its first relayed
// datagram until an idle sweep closes it; the owner opens the slot's socket
// when asked, and replies that reach that socket come back through
// onModuleReply with the slot. Frames are borrowed for the call only; the
// re-addressed copies live in the relay's buffers until the send returns.
// Every dropped datagram is reported once per distinct text, and the texts
// kept are bounded per kind of failure (util::FailureKinds), so a sender
// that varies the numbers of one failure fills only that kind's budget and
// a failure of another kind is still reported; how many were left out is
// told by reportLeftOut. Not thread-safe: one thread drives it.
//
// Who is served: a client datagram is relayed only from a host's address:
// never from 0.0.0.0, 255.255.255.255, a multicast address, nor the own or
// broadcast address of a network of this host's interfaces or of a module
// network (replies sent there would reach every host of it), nor from
// inside a module network (see fromModule). A module reply is relayed only
// from a module network, and never from its own or broadcast address.
//
// A relay is never a requester of what it relayed itself: a broadcast it
// forwarded that comes back to it from one of its own sockets is dropped,
// and a gateway client drops every broadcast a gateway forwarded (the mark
// is the header such a gateway puts in front: source 16381 or 16382 with
// the destination 16383), since it listens where modules do.
//
//   GatewayRelay relay(settings, ports);
//   relay.onClientDatagram(client, frame);  // sends through ports

#include <sys/types.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/io/gateway/device_address_map.hpp"
#include "core/io/gateway/module_network.hpp"
#include "protocol/proto_decoder.hpp"
#include "protocol/sub_header.hpp"
#include "util/ip_address.hpp"
#include "util/repeat_error_tracker.hpp"

namespace vaxo::core::io::gateway {

// The sockets of a relay, kept by its owner. Every call returns at once.
class RelayPorts {
 public:
  virtual ~RelayPorts() = default;
  // Opens the socket of a client slot; nothing on success, else the text to
  // report. The slot is closed before.
  virtual std::optional<std::string> openClient(std::size_t slot) = 0;
  // Closes the socket of an open client slot.
  virtual void closeClient(std::size_t slot) = 0;
  // One datagram from the socket of an open client slot; bytes sent or -errno.
  virtual ssize_t sendFromClient(std::size_t slot, std::span<const std::byte> data,
                                 const util::SocketAddress& destination) = 0;
  // One datagram from the listening socket; bytes sent or -errno.
  virtual ssize_t sendFromListener(std::span<const std::byte> data, const util::SocketAddress& destination) = 0;
  // The local port of an open client slot's socket (0: unknown).
  virtual std::uint16_t clientPort(std::size_t) const { return 0; }

 protected:
  RelayPorts() = default;
  RelayPorts(const RelayPorts&) = default;
  RelayPorts& operator=(const RelayPorts&) = default;
};

class GatewayRelay {
 public:
  // The longest datagram relayed either way.
  static constexpr std::size_t kMaxDatagram = 1500;
  // Client frames with more sub-address headers than this are dropped: a
  // tool's own header and three gateways in a row are the most a sound
  // chain of relays stacks. So are client frames whose run of header
  // fields is cut off, which could not be counted.
  static constexpr int kMaxStackedHeaders = 4;

  // The source sub-addresses of the broadcasts the gateway programs
  // forward (server, client): a frame whose header carries one of them as
  // source beside the destination 16383 has passed a gateway.
  static constexpr std::int32_t kServerSubAddress = 16382;
  static constexpr std::int32_t kClientSubAddress = 16381;

  struct Settings {
    // Where client broadcasts go, in this order.
    std::vector<util::SocketAddress> forwardAddresses;
    // Not 0: client broadcasts go to the lookup target of every network of
    // the host but the loopback one, at this port, as the networks change
    // (forwardAddresses is then made from them).
    std::uint16_t everyNetworkPort = 0;
    // The source sub-address of forwarded broadcasts, 1..16382.
    std::int32_t gatewaySubAddress = kServerSubAddress;
    // Where module replies may come from; empty: the networks the forward
    // addresses cover (ModuleNetwork::coveredBy), as the networks change.
    std::vector<ModuleNetwork> moduleNetworks;
    // The networks of this host (ModuleNetwork::ofInterfaces).
    std::vector<util::network::HostNetwork> interfaceNetworks;
    // Client slots, at least 1.
    std::size_t maxClients = 64;
    // Whether a broadcast that a gateway forwarded is relayed: a server
    // addressed by another gateway relays it; a gateway client, which
    // listens where modules do, takes it for a gateway's broadcast to
    // modules coming past and does not relay it back.
    bool relaysGatewayBroadcasts = true;
  };

  // The ports are borrowed for the relay's life.
  GatewayRelay(Settings settings, RelayPorts& ports);
  ~GatewayRelay();
  GatewayRelay(const GatewayRelay&) = delete;
  GatewayRelay& operator=(const GatewayRelay&) = delete;

  // A datagram that reached the listening port from clientAddress.
  void onClientDatagram(const util::SocketAddress& clientAddress, std::span<const std::byte> frame);
  // A datagram that reached the socket of client slot `slot` from source;
  // ignored unless the slot is open and acceptsReplyFrom(source).
  void onModuleReply(std::size_t slot, const util::SocketAddress& source, std::span<const std::byte> frame);
  // Whether a reply from there may be relayed (fromModuleHost); reports the
  // reply dropped otherwise.
  bool acceptsReplyFrom(const util::SocketAddress& source);
  // Closes the clients that sent nothing since the sweep before.
  void sweepIdleClients();
  // Takes the host's networks as they are now: the refusals, and, where
  // they follow the networks, the forward addresses and module networks.
  // True when anything changed (allocates only then).
  bool setHostNetworks(std::vector<util::network::HostNetwork> networks);
  const std::vector<util::SocketAddress>& getForwardAddresses() const { return settings_.forwardAddresses; }
  const std::vector<ModuleNetwork>& getModuleNetworks() const { return settings_.moduleNetworks; }

  // Whether a datagram from there comes from a module network (requests
  // from there are never relayed).
  bool fromModule(const util::SocketAddress& source) const;
  // Whether a reply from there may be numbered as a module's: from a module
  // network, and not the network or broadcast address of one.
  bool fromModuleHost(const util::SocketAddress& source) const;
  // Why no client is served at that address (see above); nothing for a
  // host's address.
  std::optional<std::string> refusedClient(const util::IpAddress& address) const;
  // Reports a failure of the owner's own, once per distinct text, bounded
  // per kind as the relay's own reports are.
  void report(std::string line);
  // Tells how many reports of each kind were left out since the last call
  // for want of room, if any were.
  void reportLeftOut();

  std::size_t getClientCount() const { return clientIndex_.size(); }
  std::int32_t getModuleCount() const { return modules_.size(); }
  std::size_t getMaxClients() const { return clients_.size(); }
  bool isClientOpen(std::size_t slot) const { return slot < clients_.size() && clients_[slot].open; }

 private:
  struct Client {
    util::SocketAddress address;
    std::uint16_t localPort = 0;  // of its socket, where the owner tells it
    bool open = false;
    bool idle = false;
  };

  std::optional<std::size_t> clientFor(const util::SocketAddress& address);
  // Whether a datagram from there left one of this relay's own sockets.
  bool fromOwnSocket(const util::SocketAddress& source) const;
  // Makes the forward addresses and module networks that follow the
  // host's networks.
  void deriveFromNetworks();
  bool send(std::optional<std::size_t> slot, std::span<const std::byte> data, const util::SocketAddress& destination);

  Settings settings_;
  bool moduleNetworksGiven_ = false;  // fixed by the owner, not derived
  RelayPorts& ports_;
  std::vector<Client> clients_;                                // fixed slots, maxClients of them
  std::unordered_map<std::uint64_t, std::size_t> clientIndex_;  // packed client address to slot
  DeviceAddressMap modules_;
  protocol::ProtoDecoder decoder_;
  protocol::SubHeader header_;
  // Re-addressing adds at most 6 header bytes.
  std::array<std::byte, kMaxDatagram + 8> frameBuffer_{};
  std::array<std::byte, kMaxDatagram + 8> replyBuffer_{};
  util::FailureKinds reported_;  // the texts reported so far, bounded per kind
};

}  // namespace vaxo::core::io::gateway
