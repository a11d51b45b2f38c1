/*
 * Relays datagrams between clients and modules, rewriting sub-addresses on the way. A client
 * datagram passes the address, header and loop checks, is re-addressed, and leaves through the
 * slot opened for that client, either to all forward addresses or to one numbered module. A reply
 * arriving on a slot gives its module a number on first sight and goes back through the listener,
 * so a client can address a single module only after that module has replied. The scratch header
 * and the frame buffers are members reused from one datagram to the next, so calls must not
 * overlap.
 */
#include "core/io/gateway/gateway_relay.hpp"

#include <fmt/format.h>

#include <cstring>
#include <exception>

#include "core/io/gateway/stacked_headers.hpp"
#include "glue/byte_buffer.hpp"
#include "protocol/frame_format.hpp"
#include "util/report.hpp"

namespace vaxo::core::io::gateway {
namespace {

using protocol::FrameFormat;

std::uint64_t keyOf(const util::SocketAddress& address) {
  return std::uint64_t{address.address().toV4()} | std::uint64_t{address.port()} << 32;
}

std::string text(const util::SocketAddress& address) { return "/" + address.toString(); }

}  // namespace

// Whether module networks were given is recorded before deriveFromNetworks() fills an empty list;
// asked later, derived networks would look like given ones and would no longer follow a change of
// the host's networks. The flag reads settings_, which therefore has to be initialised first.
GatewayRelay::GatewayRelay(Settings settings, RelayPorts& ports)
    : settings_(std::move(settings)), moduleNetworksGiven_(!settings_.moduleNetworks.empty()), ports_(ports) {
  clients_.resize(settings_.maxClients);
  clientIndex_.reserve(settings_.maxClients);
  deriveFromNetworks();
}

// The forward addresses come first because the module networks are derived from them. With a port
// of 0 the configured forward addresses stay as they are.
void GatewayRelay::deriveFromNetworks() {
  if (settings_.everyNetworkPort != 0) {
    settings_.forwardAddresses = ModuleNetwork::everyNetwork(settings_.interfaceNetworks, settings_.everyNetworkPort);
  }
  if (!moduleNetworksGiven_) {
    settings_.moduleNetworks = ModuleNetwork::coveredBy(settings_.forwardAddresses, settings_.interfaceNetworks);
  }
}

bool GatewayRelay::setHostNetworks(std::vector<util::network::HostNetwork> networks) {
  // The comparison depends on order: the same networks listed differently count as a change and
  // are derived again.
  if (networks == settings_.interfaceNetworks) return false;
  settings_.interfaceNetworks = std::move(networks);
  deriveFromNetworks();
  return true;
}

// Address and port must both match, since other programs on this host share the address. A local
// port of 0 matches nothing, and neither does the port left behind in a closed slot.
bool GatewayRelay::fromOwnSocket(const util::SocketAddress& source) const {
  if (!util::network::isOwnAddress(settings_.interfaceNetworks, source.address())) return false;
  for (const Client& client : clients_) {
    if (client.open && client.localPort != 0 && client.localPort == source.port()) return true;
  }
  return false;
}

GatewayRelay::~GatewayRelay() = default;

void GatewayRelay::report(std::string line) {
  if (!reported_.admit(line)) return;
  line.push_back('\n');
  util::report::err(line);
}

void GatewayRelay::reportLeftOut() { reported_.reportLeftOut(); }

std::optional<std::string> GatewayRelay::refusedClient(const util::IpAddress& address) const {
  if (!address.isV4()) return std::nullopt;
  const std::uint32_t value = address.toV4();
  if (value == 0) return std::string("the unspecified address");
  if (value == util::network::kLimitedBroadcast) return std::string("the limited broadcast address");
  if ((value >> 28) == 0xE) return std::string("a multicast address");
  for (const util::network::HostNetwork& network : settings_.interfaceNetworks) {
    if (network.isNetworkOrBroadcast(address)) {
      return fmt::format("the network or broadcast address of {}", network.toString());
    }
  }
  for (const ModuleNetwork& network : settings_.moduleNetworks) {
    if (network.isNetworkOrBroadcast(address)) {
      return fmt::format("the network or broadcast address of {}", network.toString());
    }
  }
  return std::nullopt;
}

bool GatewayRelay::fromModule(const util::SocketAddress& source) const {
  for (const ModuleNetwork& network : settings_.moduleNetworks) {
    if (network.contains(source)) return true;
  }
  return false;
}

bool GatewayRelay::fromModuleHost(const util::SocketAddress& source) const {
  bool inside = false;
  for (const ModuleNetwork& network : settings_.moduleNetworks) {
    if (!network.contains(source)) continue;
    if (network.isNetworkOrBroadcast(source.address())) return false;
    inside = true;
  }
  return inside;
}

void GatewayRelay::onClientDatagram(const util::SocketAddress& clientAddress, std::span<const std::byte> frame) {
  // The module replies to this client would go to all of a network, or
  // nowhere.
  if (const std::optional<std::string> why = refusedClient(clientAddress.address())) {
    report(fmt::format("Dropped a client datagram from {}: no client is served at {}", text(clientAddress), *why));
    return;
  }
  // Modules, and gateways listening where modules do, answer; a request
  // from there is this gateway's own broadcast coming back through them.
  if (fromModule(clientAddress)) {
    report(fmt::format("Dropped a client datagram from {}, which this gateway forwards to", text(clientAddress)));
    return;
  }
  // The header object is reused and the decoder merges into it, so fields of the previous frame
  // would otherwise survive where this frame sets none.
  header_.clear();
  try {
    decoder_.mergeDelimitedHeaderFrom(frame, 0, static_cast<std::int64_t>(frame.size()), header_);
  } catch (const std::exception& error) {
    report(fmt::format("Dropped a client frame whose header cannot be read ({})", error.what()));
    return;
  }
  // The first fields may read well while the run behind them is cut off:
  // uncounted, such a frame would pass every relay, each keeping the cut
  // tail behind its own new header.
  const std::optional<int> headers = countStackedHeaders(frame);
  if (!headers) {
    report("Dropped a client frame whose header fields cannot be read to their end");
    return;
  }
  if (*headers > kMaxStackedHeaders) {
    report(fmt::format("Dropped a client frame with more than {} stacked headers (relays in a loop)",
                       kMaxStackedHeaders));
    return;
  }
  const std::int32_t destination = header_.getDestSubAddress();
  const std::int32_t source = header_.getSourceSubAddress();
  // Module numbers start at 1, so 0 names no module.
  if (destination == 0) return;
  if (destination == FrameFormat::kAllDevices && (source == kServerSubAddress || source == kClientSubAddress)) {
    if (!settings_.relaysGatewayBroadcasts) {
      report(fmt::format("Dropped a gateway's broadcast from {}: a gateway client relays the requests of local "
                         "tools only",
                         text(clientAddress)));
      return;
    }
    // The sub-address alone does not prove the frame is this gateway's own, as another gateway may
    // use the same one; the sending socket settles it.
    if (source == settings_.gatewaySubAddress && fromOwnSocket(clientAddress)) {
      report(fmt::format("Dropped a broadcast this gateway forwarded itself, back from {}", text(clientAddress)));
      return;
    }
  }
  const ipc::network::DeviceAddress* module = nullptr;
  if (destination != FrameFormat::kAllDevices) {
    // The client's destination is a number given out by onModuleReply(). If the first module to
    // reply had sub-address 5, clients reach it as 1 and the frame leaves with destination 5. A
    // number not yet given out is dropped without a report.
    module = modules_.getDeviceAddress(destination);
    if (module == nullptr) return;
  }
  glue::ByteBuffer out = glue::ByteBuffer::wrap(frameBuffer_);
  try {
    if (module == nullptr) {
      protocol::SubHeaderUtil::copyAndInsertSubAddress(settings_.gatewaySubAddress, FrameFormat::kAllDevices, frame,
                                                       0, static_cast<std::int64_t>(frame.size()), out);
    } else {
      protocol::SubHeaderUtil::copyAndInsertSubAddress(0, module->getSubAddress(), frame, 0,
                                                       static_cast<std::int64_t>(frame.size()), out);
    }
  } catch (const std::exception& error) {
    report(fmt::format("Dropped a client frame that cannot be re-addressed ({})", error.what()));
    return;
  }
  // A frame that cannot be relayed does not take a client slot.
  const std::optional<std::size_t> slot = clientFor(clientAddress);
  if (!slot) return;
  clients_[*slot].idle = false;
  const std::span<const std::byte> relayed(frameBuffer_.data(), static_cast<std::size_t>(out.position()));
  if (module == nullptr) {
    for (const util::SocketAddress& forward : settings_.forwardAddresses) {
      if (!send(slot, relayed, forward)) break;
    }
  } else {
    (void)send(slot, relayed, module->getSocketAddress());
  }
}

// Without a slot the listener sends. A negative result is a negated errno value, hence the sign
// change before strerror.
bool GatewayRelay::send(std::optional<std::size_t> slot, std::span<const std::byte> data,
                        const util::SocketAddress& destination) {
  const ssize_t sent =
      slot ? ports_.sendFromClient(*slot, data, destination) : ports_.sendFromListener(data, destination);
  if (sent >= 0) return true;
  report(fmt::format("Failed to relay a datagram to {}: {}", text(destination), std::strerror(static_cast<int>(-sent))));
  return false;
}

std::optional<std::size_t> GatewayRelay::clientFor(const util::SocketAddress& address) {
  const auto found = clientIndex_.find(keyOf(address));
  if (found != clientIndex_.end()) return found->second;
  std::size_t slot = clients_.size();
  for (std::size_t i = 0; i < clients_.size(); ++i) {
    if (!clients_[i].open) {
      slot = i;
      break;
    }
  }
  if (slot == clients_.size()) {
    report(fmt::format("The gateway serves {} clients; datagrams of further clients are dropped", clients_.size()));
    return std::nullopt;
  }
  // The slot is marked open only after this succeeds, so a failed attempt leaves it free for the
  // next datagram.
  if (std::optional<std::string> failure = ports_.openClient(slot)) {
    report(std::move(*failure));
    return std::nullopt;
  }
  Client& client = clients_[slot];
  client.address = address;
  client.localPort = ports_.clientPort(slot);
  client.open = true;
  client.idle = false;
  clientIndex_.emplace(keyOf(address), slot);
  util::report::out("Starting new client: " + text(address) + "\n");
  return slot;
}

// The second check alone would refuse both kinds of source; the first is there to report an
// outside address with its own reason.
bool GatewayRelay::acceptsReplyFrom(const util::SocketAddress& source) {
  if (!fromModule(source)) {
    report(fmt::format("Dropped a reply from {}, outside every module network and forward target", text(source)));
    return false;
  }
  if (!fromModuleHost(source)) {
    // A module numbered there would take the whole network's traffic.
    report(fmt::format("Dropped a module reply from {}, the network or broadcast address of a module network",
                       text(source)));
    return false;
  }
  return true;
}

void GatewayRelay::onModuleReply(std::size_t slot, const util::SocketAddress& source,
                                 std::span<const std::byte> frame) {
  if (!isClientOpen(slot) || !acceptsReplyFrom(source)) return;
  const std::optional<std::int32_t> subAddress =
      decoder_.readSourceSubAddress(frame, 0, static_cast<std::int64_t>(frame.size()));
  if (!subAddress) {
    // Numbering it would spend a module number on garbage.
    report(fmt::format("Dropped a module reply from {} whose header cannot be read", text(source)));
    return;
  }
  // Numbers are permanent and limited, so the source and header checks have to come before this
  // call.
  const std::optional<std::int32_t> gatewaySub = modules_.getLocalSubAddress(source, *subAddress);
  if (!gatewaySub) {
    report(fmt::format("The gateway numbers {} modules; replies of further modules are dropped",
                       DeviceAddressMap::kMaxModules));
    return;
  }
  glue::ByteBuffer out = glue::ByteBuffer::wrap(replyBuffer_);
  try {
    protocol::SubHeaderUtil::copyAndInsertSubAddress(*gatewaySub, 0, frame, 0, static_cast<std::int64_t>(frame.size()),
                                                     out);
  } catch (const std::exception& error) {
    report(fmt::format("Dropped a module reply that cannot be re-addressed ({})", error.what()));
    return;
  }
  (void)send(std::nullopt, std::span<const std::byte>(replyBuffer_.data(), static_cast<std::size_t>(out.position())),
             clients_[slot].address);
}

// Closes a client on the second sweep in a row that finds no new datagram from it: the first sweep
// sets the idle flag, a client datagram clears it, the next sweep closes the slot if it is still
// set. A silent client thus lasts between one and two sweep intervals. Module replies do not clear
// the flag.
void GatewayRelay::sweepIdleClients() {
  for (std::size_t slot = 0; slot < clients_.size(); ++slot) {
    Client& client = clients_[slot];
    if (!client.open) continue;
    if (!client.idle) {
      client.idle = true;
      continue;
    }
    util::report::out("Closing idle client: " + text(client.address) + "\n");
    ports_.closeClient(slot);
    client.open = false;
    // The key comes from the address still kept in the slot; were the entry left behind,
    // clientFor() would return a closed slot.
    clientIndex_.erase(keyOf(client.address));
  }
}

}  // namespace vaxo::core::io::gateway
