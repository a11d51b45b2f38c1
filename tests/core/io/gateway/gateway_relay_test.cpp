#include "core/io/gateway/gateway_relay.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "byte_builders.hpp"
#include "captured_reports.hpp"

namespace vaxo::core::io::gateway {
namespace {

using vaxo::testing::fromHex;
using vaxo::testing::toHex;
using util::network::HostNetwork;

util::SocketAddress at(std::uint32_t address, std::uint16_t port) {
  return util::SocketAddress(util::IpAddress::v4(address), port);
}

const util::SocketAddress kClient = at(0xC0A80002, 5000);
const util::SocketAddress kOtherClient = at(0xC0A80003, 5000);
const util::SocketAddress kModule = at(0x0A000002, 16665);
const util::SocketAddress kForward = at(0x0A0000FF, 16665);

struct Sent {
  std::optional<std::size_t> slot;  // nothing: the listening socket
  util::SocketAddress destination;
  std::string hex;
};

// Sockets that always work, or refuse every opening.
class FakePorts final : public RelayPorts {
 public:
  std::optional<std::string> openClient(std::size_t slot) override {
    if (refuse) return std::string("Failed to open a client socket: refused");
    opened.push_back(slot);
    return std::nullopt;
  }
  void closeClient(std::size_t slot) override { closed.push_back(slot); }
  std::uint16_t clientPort(std::size_t slot) const override { return static_cast<std::uint16_t>(40000 + slot); }
  ssize_t sendFromClient(std::size_t slot, std::span<const std::byte> data,
                         const util::SocketAddress& destination) override {
    sent.push_back({slot, destination, toHex(data)});
    return static_cast<ssize_t>(data.size());
  }
  ssize_t sendFromListener(std::span<const std::byte> data, const util::SocketAddress& destination) override {
    sent.push_back({std::nullopt, destination, toHex(data)});
    return static_cast<ssize_t>(data.size());
  }

  bool refuse = false;
  std::vector<std::size_t> opened;
  std::vector<std::size_t> closed;
  std::vector<Sent> sent;
};

GatewayRelay::Settings settings(std::size_t maxClients = 2) {
  return {.forwardAddresses = {kForward},
          .gatewaySubAddress = 16382,
          .moduleNetworks = {ModuleNetwork::of(util::IpAddress::v4(0x0A000000), 24, 16665)},
          // The host's networks: 192.168.0.0/24 of the clients and
          // 10.0.1.0/24, whose broadcast address the system gives as 10.0.1.0.
          .interfaceNetworks = {HostNetwork::of(util::IpAddress::v4(0xC0A80001), 24, std::nullopt, util::IpAddress::v4(0xC0A800FF)),
                                HostNetwork::of(util::IpAddress::v4(0x0A000101), 24, std::nullopt, util::IpAddress::v4(0x0A000100))},
          .maxClients = maxClients};
}

// Datagrams are relayed as the frame their prefix states: what follows it
// stays behind, and one that ends inside its frame is dropped. Inputs the
// gateway fuzz target started from, each the least that shows it.
TEST(GatewayRelayTest, RelaysExactlyTheFrameItsPrefixStates) {
  struct Case {
    const char* request;  // a client's broadcast
    const char* reply;    // the module's answer to it
    const char* relayedRequest;
    const char* relayedReply;  // nullptr: nothing
  };
  static constexpr Case kCases[] = {
      {"00 05 20 FF 7F 08 01", "00 02 08 05", "00 0B 10 FE 7F 20 FF 7F 20 FF 7F 08 01", "00 06 10 01 20 00 08 05"},
      {"00 05 20 FF 7F 08 01 08 02", "00 02 08 05 08 06 08 07", "00 0B 10 FE 7F 20 FF 7F 20 FF 7F 08 01",
       "00 06 10 01 20 00 08 05"},
      {"00 05 20 FF 7F 08 01 00", "00 00 FF", "00 0B 10 FE 7F 20 FF 7F 20 FF 7F 08 01", "00 04 10 01 20 00"},
      {"00 05 20 FF 7F 08 01", "00 09 10 05 08 01", "00 0B 10 FE 7F 20 FF 7F 20 FF 7F 08 01", nullptr},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.request);
    vaxo::testing::CapturedReports reports;
    FakePorts ports;
    GatewayRelay relay(settings(), ports);
    relay.onClientDatagram(kClient, fromHex(c.request));
    relay.onModuleReply(0, kModule, fromHex(c.reply));
    ASSERT_EQ(ports.sent.size(), c.relayedReply != nullptr ? 2U : 1U);
    EXPECT_EQ(ports.sent[0].slot, std::optional<std::size_t>(0));
    EXPECT_EQ(ports.sent[0].destination, kForward);
    EXPECT_EQ(ports.sent[0].hex, c.relayedRequest);
    if (c.relayedReply != nullptr) {
      EXPECT_EQ(ports.sent[1].slot, std::nullopt);
      EXPECT_EQ(ports.sent[1].destination, kClient);
      EXPECT_EQ(ports.sent[1].hex, c.relayedReply);
      EXPECT_EQ(reports.err(), "");
    } else {
      EXPECT_NE(reports.err().find("Dropped a module reply"), std::string::npos)
          << reports.err();
    }
  }
}

// A client frame shorter than its prefix says is dropped before it takes a
// client slot.
TEST(GatewayRelayTest, ACutClientFrameIsDroppedAndReported) {
  vaxo::testing::CapturedReports reports;
  FakePorts ports;
  GatewayRelay relay(settings(), ports);
  relay.onClientDatagram(kClient, fromHex("00 09 20 FF 7F 08 01"));
  EXPECT_TRUE(ports.sent.empty());
  EXPECT_TRUE(ports.opened.empty());
  EXPECT_NE(reports.err().find("Dropped a client frame"), std::string::npos) << reports.err();
}

// Client frames no gateway may relay: each is dropped before it takes a
// client slot, and told once however often it comes.
TEST(GatewayRelayTest, FramesWhoseHeadersCannotBeCountedOrPassTheLimitAreDropped) {
  struct Case {
    const char* frame;
    const char* report;
  };
  static constexpr Case kCases[] = {
      // The header run ends in a cut-off varint: first source and
      // destination readable, the run never counted.
      {"00 07 10 05 20 FF 7F 10 FF", "Dropped a client frame whose header fields cannot be read to their end\n"},
      {"00 06 20 FF 7F 10 05 20", "Dropped a client frame whose header fields cannot be read to their end\n"},
      // A varint longer than a sub-address can be, behind fields that read well.
      {"00 0C 20 FF 7F 10 05 10 80 80 80 80 80 01", "Dropped a client frame whose header fields cannot be read to their end\n"},
      {"00 11 10 01 20 FF 7F 20 FF 7F 20 FF 7F 20 FF 7F 20 FF 7F",
       "Dropped a client frame with more than 4 stacked headers (relays in a loop)\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.frame);
    vaxo::testing::CapturedReports reports;
    FakePorts ports;
    GatewayRelay relay(settings(), ports);
    for (int i = 0; i < 3; ++i) relay.onClientDatagram(kClient, fromHex(c.frame));
    EXPECT_TRUE(ports.sent.empty());
    EXPECT_TRUE(ports.opened.empty());
    EXPECT_EQ(reports.err(), c.report);
  }
}

// The first and last address of a module network name the network and its
// broadcast: a reply from there gets no module number, one from a host does.
// A /31 or /32 has neither, so each of its addresses is a module's. A reply
// from outside every module network is no module's either. Each dropped
// reply is told once, however often it comes.
TEST(GatewayRelayTest, RepliesFromANetworksOwnOrBroadcastAddressOrFromOutsideGetNoNumber) {
  enum Outcome { kNumbered, kNetworkOrBroadcast, kOutside };
  struct Case {
    std::uint32_t source;
    Outcome outcome;
  };
  static constexpr Case kCases[] = {
      {0x0A000000, kNetworkOrBroadcast}, {0x0A0000FF, kNetworkOrBroadcast},  // 10.0.0.0/24
      {0x0A000001, kNumbered},           {0x0A0000FE, kNumbered},
      {0x0A000204, kNetworkOrBroadcast}, {0x0A000207, kNetworkOrBroadcast},  // 10.0.2.4/30
      {0x0A000205, kNumbered},           {0x0A000203, kOutside},           {0x0A000208, kOutside},
      {0x0A000300, kNumbered},           {0x0A000301, kNumbered},           {0x0A0004FF, kNumbered},  // /31, /32
      {0x0A000601, kNetworkOrBroadcast},  // the broadcast address the system gives for 10.0.6.0/24
      {0x0A000100, kOutside},            {0x0A0001FF, kOutside},           {0xC0A80002, kOutside},
  };
  for (const Case& c : kCases) {
    const util::SocketAddress source = at(c.source, 16665);
    SCOPED_TRACE(source.toString());
    vaxo::testing::CapturedReports reports;
    FakePorts ports;
    GatewayRelay::Settings s = settings();
    s.moduleNetworks = {ModuleNetwork::of(util::IpAddress::v4(0x0A000000), 24, 16665),
                        ModuleNetwork::of(util::IpAddress::v4(0x0A000204), 30, 16665),
                        ModuleNetwork::of(util::IpAddress::v4(0x0A000300), 31, 16665),
                        ModuleNetwork::of(util::IpAddress::v4(0x0A0004FF), 32, 16665),
                        ModuleNetwork::of(util::IpAddress::v4(0x0A000605), 24, 16665, util::IpAddress::v4(0x0A000601))};
    GatewayRelay relay(s, ports);
    relay.onClientDatagram(kClient, fromHex("00 05 20 FF 7F 08 01"));
    for (int i = 0; i < 3; ++i) relay.onModuleReply(0, source, fromHex("00 02 08 05"));
    EXPECT_EQ(relay.getModuleCount(), c.outcome == kNumbered ? 1 : 0);
    EXPECT_EQ(ports.sent.size(), c.outcome == kNumbered ? 4U : 1U);
    if (c.outcome == kNetworkOrBroadcast) {
      EXPECT_EQ(reports.err(), "Dropped a module reply from /" + source.toString() +
                                   ", the network or broadcast address of a module network\n");
    } else if (c.outcome == kOutside) {
      EXPECT_EQ(reports.err(),
                "Dropped a reply from /" + source.toString() + ", outside every module network and forward target\n");
    } else {
      EXPECT_EQ(reports.err(), "");
    }
  }
}

// A client whose replies would reach all of a network, or nobody: no slot,
// nothing relayed, told once however often it sends. Hosts of the same
// networks are served.
TEST(GatewayRelayTest, NoClientIsServedAtABroadcastNetworkUnspecifiedOrMulticastAddress) {
  struct Case {
    std::uint32_t client;
    const char* why;  // nullptr: served
  };
  static constexpr Case kCases[] = {
      {0x00000000, "the unspecified address"},
      {0xFFFFFFFF, "the limited broadcast address"},
      {0xE0000001, "a multicast address"},
      {0xEFFFFFFA, "a multicast address"},
      {0xC0A800FF, "the network or broadcast address of 192.168.0.0/24"},
      {0xC0A80000, "the network or broadcast address of 192.168.0.0/24"},
      {0x0A000100, "the network or broadcast address of 10.0.1.0/24"},
      {0x0A0001FF, "the network or broadcast address of 10.0.1.0/24"},
      {0xC0A80002, nullptr},
      {0x0A000102, nullptr},
      {0xDFFFFFFF, nullptr},
  };
  for (const Case& c : kCases) {
    const util::SocketAddress client = at(c.client, 17000);
    SCOPED_TRACE(client.toString());
    vaxo::testing::CapturedReports reports;
    FakePorts ports;
    GatewayRelay relay(settings(), ports);
    for (int i = 0; i < 3; ++i) relay.onClientDatagram(client, fromHex("00 05 20 FF 7F 08 01"));
    if (c.why == nullptr) {
      EXPECT_EQ(ports.opened, std::vector<std::size_t>{0});
      EXPECT_EQ(ports.sent.size(), 3U);
      EXPECT_EQ(reports.err(), "");
    } else {
      EXPECT_TRUE(ports.opened.empty());
      EXPECT_TRUE(ports.sent.empty());
      EXPECT_EQ(reports.out(), "");
      EXPECT_EQ(reports.err(),
                "Dropped a client datagram from /" + client.toString() + ": no client is served at " + c.why + "\n");
    }
  }
}

// A flood of one failure with ever new numbers fills only the budget of
// that kind: failures of other kinds after it are still told, and so is
// how many of the flood were left out, once, and only what was.
TEST(GatewayRelayTest, OneKindOfFailureCannotHideAnother) {
  vaxo::testing::CapturedReports reports;
  FakePorts ports;
  GatewayRelay relay(settings(1), ports);
  for (std::uint32_t n = 16384; n < 16384 + 3000; ++n) {
    const std::vector<std::byte> frame = {std::byte{0},
                                          std::byte{4},
                                          std::byte{0x20},
                                          static_cast<std::byte>(0x80 | (n & 0x7F)),
                                          static_cast<std::byte>(0x80 | ((n >> 7) & 0x7F)),
                                          static_cast<std::byte>(n >> 14)};
    relay.onClientDatagram(kClient, frame);
  }
  relay.report("Dropped a client datagram longer than 1500 bytes");
  relay.onClientDatagram(kClient, fromHex("00 05 20 FF 7F 08 01"));
  relay.onClientDatagram(kOtherClient, fromHex("00 05 20 FF 7F 08 01"));
  const std::string err = reports.err();
  std::size_t refusals = 0;
  for (auto p = err.find("SubAddress out of range: "); p != std::string::npos;
       p = err.find("SubAddress out of range: ", p + 1)) {
    ++refusals;
  }
  EXPECT_EQ(refusals, util::FailureKinds::kMaxVariants);
  EXPECT_NE(err.find("Dropped a client datagram longer than 1500 bytes\n"), std::string::npos);
  EXPECT_TRUE(err.ends_with("The gateway serves 1 clients; datagrams of further clients are dropped\n"))
      << err.substr(err.size() - 300);
  relay.reportLeftOut();
  relay.reportLeftOut();
  EXPECT_EQ(reports.err().substr(err.size()),
            "1976 more reports like \"Dropped a client frame whose header cannot be read (SubAddress out of range: "
            "#)\" were left out\n");
}

// The table: one slot per client, refused openings and a full table drop
// the datagram, two sweeps without traffic close a client and free its slot.
TEST(GatewayRelayTest, ClientTableOpensRefusesAndSweeps) {
  vaxo::testing::CapturedReports reports;
  FakePorts ports;
  GatewayRelay relay(settings(1), ports);
  const auto broadcast = fromHex("00 05 20 FF 7F 08 01");

  ports.refuse = true;
  relay.onClientDatagram(kClient, broadcast);
  EXPECT_TRUE(ports.sent.empty());
  EXPECT_EQ(relay.getClientCount(), 0U);
  ports.refuse = false;

  relay.onClientDatagram(kClient, broadcast);
  relay.onClientDatagram(kClient, broadcast);
  relay.onClientDatagram(kOtherClient, broadcast);
  EXPECT_EQ(ports.opened, std::vector<std::size_t>{0});
  EXPECT_EQ(ports.sent.size(), 2U);
  EXPECT_EQ(relay.getClientCount(), 1U);

  relay.sweepIdleClients();
  EXPECT_TRUE(relay.isClientOpen(0));
  relay.sweepIdleClients();
  EXPECT_FALSE(relay.isClientOpen(0));
  EXPECT_EQ(ports.closed, std::vector<std::size_t>{0});
  // A reply to the closed slot is nobody's.
  relay.onModuleReply(0, kModule, fromHex("00 02 08 05"));
  EXPECT_EQ(ports.sent.size(), 2U);

  relay.onClientDatagram(kOtherClient, broadcast);
  EXPECT_EQ(ports.opened, (std::vector<std::size_t>{0, 0}));
  relay.onModuleReply(0, kModule, fromHex("00 02 08 05"));
  ASSERT_EQ(ports.sent.size(), 4U);
  EXPECT_EQ(ports.sent[3].destination, kOtherClient);

  const std::string err = reports.err();
  EXPECT_NE(err.find("Failed to open a client socket: refused"), std::string::npos) << err;
  EXPECT_NE(err.find("The gateway serves 1 clients; datagrams of further clients are dropped"), std::string::npos)
      << err;
  EXPECT_EQ(reports.out(), "Starting new client: /192.168.0.2:5000\nClosing idle client: /192.168.0.2:5000\n"
                           "Starting new client: /192.168.0.3:5000\n");
}

// The relay mark: a broadcast a gateway forwarded carries that gateway's
// header (source 16382 or 16381, destination 16383). A server relays one a
// gateway sent it, but not its own coming back from one of its own
// sockets; a gateway client relays none.
TEST(GatewayRelayTest, ARelayIsNeverARequesterOfWhatItRelayed) {
  const char* const tool = "00 05 20 FF 7F 08 01";
  const char* const fromServer = "00 0B 10 FE 7F 20 FF 7F 20 FF 7F 08 01";
  const char* const fromClient = "00 0B 10 FD 7F 20 FF 7F 20 FF 7F 08 01";
  const util::SocketAddress ownSocket = at(0xC0A80001, 40000);  // the host's 192.168.0.1, slot 0's port
  const util::SocketAddress otherGateway = at(0xC0A80009, 16660);
  struct Case {
    bool relaysGatewayBroadcasts;
    util::SocketAddress source;
    const char* frame;
    bool relayed;
    const char* report;
  };
  const Case cases[] = {
      {true, otherGateway, tool, true, nullptr},
      {true, otherGateway, fromServer, true, nullptr},
      {true, otherGateway, fromClient, true, nullptr},
      {true, ownSocket, fromServer, false, "Dropped a broadcast this gateway forwarded itself, back from /192.168.0.1:40000"},
      {true, ownSocket, fromClient, true, nullptr},
      {false, otherGateway, tool, true, nullptr},
      {false, otherGateway, fromServer, false,
       "Dropped a gateway's broadcast from /192.168.0.9:16660: a gateway client relays the requests of local tools "
       "only"},
      {false, otherGateway, fromClient, false,
       "Dropped a gateway's broadcast from /192.168.0.9:16660: a gateway client relays the requests of local tools "
       "only"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.frame) + " from " + c.source.toString());
    vaxo::testing::CapturedReports reports;
    FakePorts ports;
    GatewayRelay::Settings s = settings(4);
    s.relaysGatewayBroadcasts = c.relaysGatewayBroadcasts;
    GatewayRelay relay(s, ports);
    relay.onClientDatagram(kClient, fromHex(tool));  // opens slot 0, port 40000
    ASSERT_EQ(ports.sent.size(), 1U);
    relay.onClientDatagram(c.source, fromHex(c.frame));
    EXPECT_EQ(ports.sent.size(), c.relayed ? 2U : 1U);
    if (c.report != nullptr) {
      EXPECT_NE(reports.err().find(c.report), std::string::npos) << reports.err();
    } else {
      EXPECT_EQ(reports.err(), "");
    }
  }
}

// The host's networks as they change: default targets, module networks and
// refusals follow them.
TEST(GatewayRelayTest, FollowsTheHostsNetworks) {
  vaxo::testing::CapturedReports reports;
  FakePorts ports;
  const HostNetwork lan = HostNetwork::of(util::IpAddress::v4(0xC0A80001), 24);
  const HostNetwork added = HostNetwork::of(util::IpAddress::v4(0x0A000101), 24, std::nullopt,
                                            util::IpAddress::v4(0x0A000101));  // the address itself: no broadcast
  GatewayRelay::Settings s;
  s.everyNetworkPort = 16665;
  s.interfaceNetworks = {lan};
  s.maxClients = 2;
  GatewayRelay relay(s, ports);
  EXPECT_EQ(relay.getForwardAddresses(), std::vector<util::SocketAddress>{at(0xC0A800FF, 16665)});
  EXPECT_FALSE(relay.refusedClient(util::IpAddress::v4(0x0A0001FF)).has_value());
  EXPECT_FALSE(relay.fromModuleHost(at(0x0A000102, 16665)));

  EXPECT_TRUE(relay.setHostNetworks({lan, added}));
  EXPECT_FALSE(relay.setHostNetworks({lan, added}));
  EXPECT_EQ(relay.getForwardAddresses(),
            (std::vector<util::SocketAddress>{at(0xC0A800FF, 16665), at(0x0A0001FF, 16665)}));
  EXPECT_EQ(relay.refusedClient(util::IpAddress::v4(0x0A0001FF)),
            std::optional<std::string>("the network or broadcast address of 10.0.1.0/24"));
  EXPECT_FALSE(relay.refusedClient(util::IpAddress::v4(0x0A000101)).has_value());  // the host's own address
  EXPECT_TRUE(relay.fromModuleHost(at(0x0A000102, 16665)));

  relay.onClientDatagram(kClient, fromHex("00 05 20 FF 7F 08 01"));
  ASSERT_EQ(ports.sent.size(), 2U);
  EXPECT_EQ(ports.sent[1].destination, at(0x0A0001FF, 16665));

  // The prefix's last address named as a target reaches the network whose
  // address was set without a broadcast address.
  const std::vector<ModuleNetwork> named = ModuleNetwork::coveredBy({at(0x0A0001FF, 16665)}, {lan, added});
  ASSERT_EQ(named.size(), 1U);
  EXPECT_EQ(named[0].toString(), "10.0.1.0/24");
  EXPECT_TRUE(named[0].contains(at(0x0A000102, 16665)));

  EXPECT_TRUE(relay.setHostNetworks({lan}));
  EXPECT_FALSE(relay.fromModuleHost(at(0x0A000102, 16665)));
  EXPECT_FALSE(relay.refusedClient(util::IpAddress::v4(0x0A0001FF)).has_value());
  EXPECT_EQ(relay.getForwardAddresses(), std::vector<util::SocketAddress>{at(0xC0A800FF, 16665)});
}

}  // namespace
}  // namespace vaxo::core::io::gateway
