// Arbitrary bytes as the traffic of a gateway: client datagrams, module
// replies to the clients' sockets and idle sweeps, through its re-addressing
// and its client table, with fake sockets. Each record is one byte saying
// what happens (low two bits: 0 a client datagram from the client that bits
// 2-4 pick, 1 a module reply to the slot of bits 2-3 from the module of bits
// 4-6, 2 or 3 a sweep), then for a datagram its 2-byte big-endian length and
// its bytes (cut at the end of the input, and at 1500 bytes as the
// gateway's receive buffer cuts them). Every input starts from a new
// gateway of four client slots; within it the numbering of the modules and
// the table of clients carry from one record to the next.
//
// The invariants: no crash and no sanitizer report; only a frame whose
// length prefix its datagram holds is relayed, as exactly its own frame
// behind the new header (bytes after it stay behind); a client broadcast
// goes to every forward address in order with the gateway's source and
// destination 16383, a client frame to a numbered module goes to that
// module's socket with source 0 and its own sub-address, and nothing else
// leaves for the modules; a module reply goes from the listening socket to
// the client of the slot it reached, with the module's number as source and
// destination 0; a module keeps its number, and numbers count from 1 in the
// order of first replies, and never go to a network's own or broadcast
// address; datagrams from the module networks and from a network's own or
// broadcast address are never relayed as requests, nor are frames whose stacked headers cannot be counted or pass
// the limit, nor the relay's own broadcasts back from one of its own
// sockets; a slot is opened only when closed, closed only when
// open, and the open slots are the relay's clients.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/io/gateway/gateway_relay.hpp"
#include "core/io/gateway/stacked_headers.hpp"
#include "protocol/frame_format.hpp"
#include "protocol/proto_decoder.hpp"
#include "protocol/sub_header.hpp"
#include "util/ip_address.hpp"
#include "util/report.hpp"

namespace {

using vaxo::core::io::gateway::GatewayRelay;
using vaxo::core::io::gateway::ModuleNetwork;
using vaxo::util::network::HostNetwork;
using vaxo::core::io::gateway::RelayPorts;
using vaxo::util::IpAddress;
using vaxo::util::SocketAddress;
using vaxo::protocol::FrameFormat;

constexpr std::size_t kSlots = 4;
constexpr std::int32_t kGatewaySubAddress = 16382;
constexpr std::uint16_t kModulePort = 16665;

void require(bool condition) {
  if (!condition) std::abort();
}

class Silent final : public vaxo::util::report::Sink {
 public:
  void write(vaxo::util::report::Stream /*stream*/, std::string_view /*text*/) override {}
};

SocketAddress at(std::uint32_t address, std::uint16_t port) { return SocketAddress(IpAddress::v4(address), port); }

// Clients: five remote ones, the host's own 192.168.0.1 at the port of its
// client slot 0 (this relay's own socket while that slot is open), one that
// sits in a module network, and the broadcast address of the host's network
// 192.168.0.0/24, which is no client's.
constexpr std::uint32_t kOwnAddress = 0xC0A80001;
constexpr std::uint16_t kFirstClientPort = 5000;
const SocketAddress kClients[8] = {
    at(0xC0A80002, 5000), at(0xC0A80002, 5001), at(0xC0A80003, 5000), at(0xC0A80004, 6000),
    at(0xC0A80005, 7000), at(kOwnAddress, kFirstClientPort), at(0x0A000009, kModulePort), at(0xC0A800FF, 5000),
};
// Module sources: in the networks (10.0.0.0/24 and 10.0.1.7, port 16665),
// beside them, and the /24's broadcast address, which is no module's.
const SocketAddress kModules[8] = {
    at(0x0A000002, kModulePort), at(0x0A000003, kModulePort), at(0x0A000107, kModulePort),
    at(0x0A0000FE, kModulePort), at(0x0A000002, 16666),       at(0x0A000108, kModulePort),
    at(0xC0A80002, 5000),        at(0x0A0000FF, kModulePort),
};
const std::vector<SocketAddress> kForward = {at(0x0A0000FF, kModulePort), at(0x0A000107, kModulePort)};

struct Sent {
  std::optional<std::size_t> slot;  // nothing: from the listening socket
  SocketAddress destination;
  std::vector<std::byte> bytes;
};

class FakePorts final : public RelayPorts {
 public:
  std::optional<std::string> openClient(std::size_t slot) override {
    require(slot < kSlots && !open[slot]);
    // Every fifth opening fails, as a socket the system refuses does.
    if (++openings % 5 == 0) return std::string("Failed to open a client socket: refused");
    open[slot] = true;
    return std::nullopt;
  }
  void closeClient(std::size_t slot) override {
    require(slot < kSlots && open[slot]);
    open[slot] = false;
  }
  std::uint16_t clientPort(std::size_t slot) const override {
    return static_cast<std::uint16_t>(kFirstClientPort + slot);
  }
  ssize_t sendFromClient(std::size_t slot, std::span<const std::byte> data,
                         const SocketAddress& destination) override {
    require(slot < kSlots && open[slot]);
    sent.push_back({slot, destination, {data.begin(), data.end()}});
    return static_cast<ssize_t>(data.size());
  }
  ssize_t sendFromListener(std::span<const std::byte> data, const SocketAddress& destination) override {
    sent.push_back({std::nullopt, destination, {data.begin(), data.end()}});
    return static_cast<ssize_t>(data.size());
  }

  bool open[kSlots] = {};
  int openings = 0;
  std::vector<Sent> sent;
};

std::size_t declaredLength(std::span<const std::byte> frame) {
  return std::to_integer<std::size_t>(frame[0]) << 8 | std::to_integer<std::size_t>(frame[1]);
}

// A relayed datagram: the new header (10 <source> 20 <destination>), then
// exactly the payload of the original frame.
void requireRelayed(const Sent& out, std::span<const std::byte> original, std::int32_t source,
                    std::int32_t destination) {
  require(original.size() >= 2 && declaredLength(original) <= original.size() - 2);
  const std::span<const std::byte> payload = original.subspan(2, declaredLength(original));
  const std::span<const std::byte> frame(out.bytes);
  require(frame.size() >= 2 && declaredLength(frame) == frame.size() - 2);
  vaxo::protocol::SubHeader header;
  vaxo::protocol::ProtoDecoder decoder;
  decoder.mergeDelimitedHeaderFrom(frame, 0, static_cast<std::int64_t>(frame.size()), header);
  require(header.hasSourceSubAddress() && header.getSourceSubAddress() == source);
  require(header.hasDestSubAddress() && header.getDestSubAddress() == destination);
  const std::size_t headerSize = (source < 128 ? 2U : 3U) + (destination < 128 ? 2U : 3U);
  require(frame.size() == 2 + headerSize + payload.size());
  require(std::equal(payload.begin(), payload.end(), frame.begin() + static_cast<std::ptrdiff_t>(2 + headerSize)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Silent silent;
  static const vaxo::util::report::ScopedSink quiet(silent);

  FakePorts ports;
  GatewayRelay relay({.forwardAddresses = kForward,
                      .gatewaySubAddress = kGatewaySubAddress,
                      .moduleNetworks = {ModuleNetwork::of(IpAddress::v4(0x0A000000), 24, kModulePort),
                                         ModuleNetwork::of(IpAddress::v4(0x0A000107), 32, kModulePort)},
                      .interfaceNetworks = {HostNetwork::of(IpAddress::v4(0xC0A80001), 24, std::nullopt, IpAddress::v4(0xC0A800FF))},
                      .maxClients = kSlots},
                     ports);
  // The model: modules by number, and the client of each open slot.
  std::vector<std::pair<SocketAddress, std::int32_t>> numbered;
  std::map<std::size_t, SocketAddress> clientOf;
  vaxo::protocol::ProtoDecoder decoder;

  const auto* bytes = reinterpret_cast<const std::byte*>(data);
  std::size_t atByte = 0;
  while (atByte < size) {
    const std::uint8_t what = data[atByte++];
    ports.sent.clear();
    const bool wasOpen[kSlots] = {ports.open[0], ports.open[1], ports.open[2], ports.open[3]};
    if ((what & 3) == 2 || (what & 3) == 3) {
      relay.sweepIdleClients();
      require(ports.sent.empty());
    } else {
      std::size_t length = 0;
      if (atByte + 2 <= size) {
        length = std::size_t{data[atByte]} << 8 | data[atByte + 1];
        atByte += 2;
      } else {
        atByte = size;
      }
      length = std::min({length, size - atByte, GatewayRelay::kMaxDatagram});
      const std::span<const std::byte> frame(bytes + atByte, length);
      atByte += length;
      const std::size_t pick = (what >> 2) & 7;

      if ((what & 3) == 0) {
        const SocketAddress& client = kClients[pick];
        relay.onClientDatagram(client, frame);
        // A slot that opened now is this client's.
        for (std::size_t slot = 0; slot < kSlots; ++slot) {
          if (!wasOpen[slot] && ports.open[slot]) {
            require(clientOf.count(slot) == 0);
            clientOf.emplace(slot, client);
          }
        }
        if (!ports.sent.empty()) {
          require(!relay.fromModule(client) && !relay.refusedClient(client.address()));
          const std::optional<int> stacked = vaxo::core::io::gateway::countStackedHeaders(frame);
          require(stacked && *stacked <= GatewayRelay::kMaxStackedHeaders);
          vaxo::protocol::SubHeader header;
          decoder.mergeDelimitedHeaderFrom(frame, 0, static_cast<std::int64_t>(frame.size()), header);
          const std::int32_t destination = header.getDestSubAddress();
          require(ports.sent.front().slot.has_value());
          const std::size_t slot = *ports.sent.front().slot;
          require(clientOf.count(slot) == 1 && clientOf[slot] == client);
          for (const Sent& out : ports.sent) require(out.slot == slot);
          if (destination == FrameFormat::kAllDevices) {
            // Its own broadcast, back from one of its own sockets, is never relayed.
            if (header.getSourceSubAddress() == kGatewaySubAddress && client.address() == IpAddress::v4(kOwnAddress)) {
              for (std::size_t s = 0; s < kSlots; ++s) {
                require(!(wasOpen[s] && std::size_t{client.port()} == std::size_t{kFirstClientPort} + s));
              }
            }
            require(ports.sent.size() == kForward.size());
            for (std::size_t i = 0; i < kForward.size(); ++i) {
              require(ports.sent[i].destination == kForward[i]);
              requireRelayed(ports.sent[i], frame, kGatewaySubAddress, FrameFormat::kAllDevices);
            }
          } else {
            require(destination >= 1 && static_cast<std::size_t>(destination) <= numbered.size());
            const auto& [module, subAddress] = numbered[static_cast<std::size_t>(destination - 1)];
            require(ports.sent.size() == 1 && ports.sent[0].destination == module);
            requireRelayed(ports.sent[0], frame, 0, subAddress);
          }
        }
      } else {
        const std::size_t slot = pick & 3;
        const SocketAddress& module = kModules[(what >> 4) & 7];
        const std::optional<std::int32_t> subAddress =
            decoder.readSourceSubAddress(frame, 0, static_cast<std::int64_t>(frame.size()));
        const std::size_t before = numbered.size();
        relay.onModuleReply(slot, module, frame);
        if (!ports.sent.empty()) {
          require(ports.sent.size() == 1 && !ports.sent[0].slot && relay.fromModuleHost(module) && subAddress);
          require(wasOpen[slot] && clientOf.count(slot) == 1 && ports.sent[0].destination == clientOf[slot]);
          std::int32_t number = 0;
          for (std::size_t i = 0; i < numbered.size(); ++i) {
            if (numbered[i].first == module && numbered[i].second == *subAddress) number = static_cast<std::int32_t>(i + 1);
          }
          if (number == 0) {
            numbered.emplace_back(module, *subAddress);
            number = static_cast<std::int32_t>(numbered.size());
          }
          requireRelayed(ports.sent[0], frame, number, 0);
        } else if (wasOpen[slot] && relay.fromModuleHost(module) && subAddress) {
          // Numbered, but not re-addressable (too long): the number stays taken.
          if (relay.getModuleCount() > static_cast<std::int32_t>(before)) numbered.emplace_back(module, *subAddress);
        }
        require(relay.getModuleCount() == static_cast<std::int32_t>(numbered.size()));
      }
    }
    // The table and the open sockets agree.
    std::size_t open = 0;
    for (std::size_t slot = 0; slot < kSlots; ++slot) {
      require(ports.open[slot] == relay.isClientOpen(slot));
      if (ports.open[slot]) ++open;
      if (!ports.open[slot]) clientOf.erase(slot);
    }
    require(open == relay.getClientCount() && open <= kSlots);
  }
  return 0;
}
