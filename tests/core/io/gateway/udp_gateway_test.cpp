/*
 * Runs a real gateway over loopback UDP sockets and checks what it relays, drops, numbers and
 * reports, then tests the network matching and header counting on plain data. Test clients send
 * frames to the gateway's port, threads standing in for modules answer from the forward addresses,
 * and the test reads back both the replies and what the modules saw. Error texts are taken from
 * captured output once the gateway's scope has closed. Checks that nothing arrives rely on short
 * receive timeouts, so they cost real time, and module records may be read only after the module's
 * thread is joined.
 */
#include "core/io/gateway/udp_gateway.hpp"

#include <pthread.h>
#include <signal.h>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "captured_reports.hpp"
#include "core/io/gateway/stacked_headers.hpp"
#include "core/ipc/network/transport/udp_socket.hpp"
#include "glue/byte_buffer.hpp"
#include "protocol/protos/core/root_message.hpp"
#include "protocol/sub_header.hpp"
#include "sub_header_frames.hpp"
#include "util/errors.hpp"
#include "util/network/network_interface.hpp"

namespace vaxo::core::io::gateway {
namespace {

using namespace std::chrono_literals;
using RootMessage = protocol::protos::core::RootMessage;
using ipc::network::UdpSocket;

constexpr std::uint32_t kLoopback = 0x7F000001;
const util::IpAddress kLocal = util::IpAddress::v4(kLoopback);

// Takes source before destination, while the shared helper it calls takes destination first. With
// both at 0 the tests treat the result as a plain frame without sub-address header; a destination
// of 16383 gives a frame with one header.
std::vector<std::byte> frameOf(std::uint64_t senderId, std::int32_t source, std::int32_t destination) {
  RootMessage message;
  message.setSenderId(senderId);
  return vaxo::testing::frameOf(message, destination, source);
}

struct Decoded {
  std::int32_t source;
  std::int32_t destination;
  std::uint64_t senderId;
};

Decoded decode(const std::vector<std::byte>& frame) {
  const auto decoded = vaxo::testing::decodeFrame(frame);
  return {decoded.header.getSourceSubAddress(), decoded.header.getDestSubAddress(), decoded.message.getSenderId()};
}

// A socket on a loopback address of the test's choosing.
struct Peer {
  UdpSocket socket;
  explicit Peer(std::uint32_t ip = kLoopback) {
    // Port 0 lets the system pick a free port, so peers never collide; address() reads the chosen
    // one back.
    EXPECT_EQ(socket.openBound(util::SocketAddress(util::IpAddress::v4(ip), 0), 0, 0, false), 0);
    socket.setReceiveTimeout(2000);
  }
  // Pairs the bound port with kLocal whatever address the constructor was given, so it fits only
  // peers on the default loopback address.
  util::SocketAddress address() const { return {kLocal, socket.localPort()}; }
  // ASSERT_GE needs a function returning void and leaves only this function when it fails: the
  // calling test or module thread carries on, with the failure recorded.
  void send(const std::vector<std::byte>& data, const util::SocketAddress& to) { ASSERT_GE(socket.send(data, to), 0); }
  std::optional<std::pair<std::vector<std::byte>, util::SocketAddress>> receive(int timeoutMillis = 2000) {
    // The timeout stays set on the socket, so each call sets its own. Any negative result, a
    // timeout included, becomes nullopt, which is how tests express that nothing came; an empty
    // datagram is still a value, with an empty vector.
    socket.setReceiveTimeout(timeoutMillis);
    std::vector<std::byte> buffer(4096);
    util::SocketAddress from;
    bool hasFrom = false;
    const ssize_t n = socket.receive(buffer, from, hasFrom);
    if (n < 0) return std::nullopt;
    buffer.resize(static_cast<std::size_t>(n));
    return std::make_pair(std::move(buffer), from);
  }
};

// Answers each request with a frame carrying its id, until the test ends.
struct Module {
  Peer peer;
  std::uint64_t id;
  std::atomic<bool> stop{false};
  std::atomic<int> requests{0};
  // Filled by the thread without a lock, so stopping is not enough: the thread must be joined
  // before a test reads it.
  std::vector<Decoded> received;  // read after stop
  std::atomic<std::uint16_t> lastRequester{0};
  std::thread thread;
  explicit Module(std::uint64_t moduleId) : id(moduleId) {
    // Started in the constructor body, when all members the lambda uses are already initialised.
    thread = std::thread([this] {
      while (!stop) {
        // The 50 ms timeout bounds how long the loop takes to notice stop, and so how long the
        // destructor's join can wait.
        auto request = peer.receive(50);
        if (!request) continue;
        received.push_back(decode(request->first));
        lastRequester = request->second.port();
        // The record, the port and the count are updated before the reply goes out. A client that
        // has received the reply can therefore rely on requests and lastRequester already covering
        // its own request.
        ++requests;
        peer.send(frameOf(id, 0, 0), request->second);
      }
    });
  }
  ~Module() {
    stop = true;
    thread.join();
  }
};

// Lets the system choose a port with a short-lived probe and returns its number, because the
// gateway refuses port 0 and needs a concrete one.
std::uint16_t freePort() {
  UdpSocket probe;
  (void)probe.openBound(util::SocketAddress(kLocal, 0), 0, 0, false);
  return probe.localPort();
}

GatewayOptions optionsFor(const std::vector<util::SocketAddress>& modules) {
  GatewayOptions options;
  options.port = freePort();
  options.forwardAddresses = modules;
  options.gatewaySubAddress = 16382;
  options.listenAddress = kLocal;
  options.clientBindAddress = kLocal;
  // Small on purpose: two clients fill the table, so a third is enough to reach the cap.
  options.maxClients = 2;
  // Short enough that a test can watch silent clients disappear within its one-second wait.
  options.idleSweep = 150ms;
  return options;
}

TEST(UdpGatewayTest, RelaysTwoClientsToTwoModulesAndOnlyModuleRepliesBack) {
  Module a(101);
  Module b(202);
  // gtest writes failures to standard output: only standard error is
  // captured, the client lines are checked through the counts.
  ::testing::internal::CaptureStderr();
  {
    UdpGateway gateway(optionsFor({a.peer.address(), b.peer.address()}));
    const util::SocketAddress gatewayAddress(kLocal, gateway.getListenPort());
    Peer first;
    Peer second;

    // A broadcast of the first client reaches both modules; both replies
    // come back numbered 1 and 2 from the gateway's port.
    first.send(frameOf(7, 0, 16383), gatewayAddress);
    std::map<std::uint64_t, std::int32_t> numbers;
    for (int i = 0; i < 2; ++i) {
      auto reply = first.receive();
      ASSERT_TRUE(reply.has_value());
      EXPECT_EQ(reply->second, gatewayAddress);
      const Decoded d = decode(reply->first);
      EXPECT_EQ(d.destination, 0);
      numbers[d.senderId] = d.source;
    }
    ASSERT_EQ(numbers.size(), 2U);
    // Which module gets 1 depends on whose reply arrives first, so only the set is compared. The
    // size check above must come first, because operator[] would insert a missing module with
    // number 0.
    EXPECT_EQ(std::set<std::int32_t>({numbers[101], numbers[202]}), std::set<std::int32_t>({1, 2}));

    // The second client asks module b alone by its gateway sub-address.
    second.send(frameOf(8, 0, numbers[202]), gatewayAddress);
    // Only b may answer: the number learnt from its broadcast reply serves as destination, and the
    // reply carries that same number as source. The first client then has to stay silent, which
    // shows replies are kept apart per client.
    auto reply = second.receive();
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(decode(reply->first).senderId, 202U);
    EXPECT_EQ(decode(reply->first).source, numbers[202]);
    EXPECT_FALSE(first.receive(100).has_value());

    // A stranger writing to the first client's local socket is not relayed.
    Peer stranger(0x7F000002);
    stranger.send(frameOf(666, 0, 0), util::SocketAddress(kLocal, a.lastRequester.load()));
    EXPECT_FALSE(first.receive(150).has_value());

    // Unusable client datagrams: no header, a truncated one, an unknown
    // module, one that is too long; a third client beyond the cap.
    const int before = a.requests + b.requests;
    first.send(frameOf(9, 0, 0), gatewayAddress);
    first.send({std::byte{0}, std::byte{40}, std::byte{0x20}}, gatewayAddress);
    first.send(frameOf(9, 0, 7), gatewayAddress);
    // 1600 bytes exceeds the 1500 named in the expected error text.
    first.send(std::vector<std::byte>(1600), gatewayAddress);
    Peer third;
    third.send(frameOf(9, 0, 16383), gatewayAddress);
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(a.requests + b.requests, before);
    EXPECT_LE(gateway.getClientCount(), 2U);
    EXPECT_EQ(gateway.getModuleCount(), 2);

    // Silent clients are closed by the sweeps.
    for (int i = 0; i < 100 && gateway.getClientCount() > 0; ++i) std::this_thread::sleep_for(10ms);
    // The loop above polls for at most about one second, 100 times 10 ms, which leaves room for
    // several sweeps of 150 ms and ends early once the count is 0.
    EXPECT_EQ(gateway.getClientCount(), 0U);
  }
  const std::string errors = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(errors.find("further clients are dropped"), std::string::npos) << errors;
  EXPECT_NE(errors.find("longer than 1500 bytes"), std::string::npos) << errors;
  EXPECT_NE(errors.find("header cannot be read"), std::string::npos) << errors;

  // What reached the modules: the broadcast from the gateway's
  // sub-address, the unicast re-addressed to the plain module.
  a.stop = true;
  b.stop = true;
  a.thread.join();
  b.thread.join();
  // The destructor joins unconditionally, and joining a thread that was already joined throws,
  // which in a destructor ends the process. An empty thread gives it something joinable.
  a.thread = std::thread([] {});
  b.thread = std::thread([] {});
  // One request for a, the first broadcast; two for b, that broadcast and then the second client's
  // unicast. Index 1 of b is therefore the unicast, which arrives with both sub-addresses 0
  // although the client had sent b's gateway number as destination.
  ASSERT_EQ(a.received.size(), 1U);
  EXPECT_EQ(a.received[0].source, 16382);
  EXPECT_EQ(a.received[0].destination, 16383);
  ASSERT_EQ(b.received.size(), 2U);
  EXPECT_EQ(b.received[1].source, 0);
  EXPECT_EQ(b.received[1].destination, 0);
  EXPECT_EQ(b.received[1].senderId, 8U);
}

TEST(UdpGatewayTest, StopsOnTerminationSignals) {
  Module a(1);
  ::testing::internal::CaptureStdout();
  UdpGateway gateway(optionsFor({a.peer.address()}));
  std::promise<pthread_t> waiter;
  auto waiting = waiter.get_future();
  std::atomic<int> signal{0};
  std::thread stopper([&] {
    // Hands the thread's own handle to the test, so that the signal can be sent to this thread and
    // not to the process at large.
    waiter.set_value(pthread_self());
    signal = gateway.waitForStopSignal();
  });
  const pthread_t target = waiting.get();
  // A SIGTERM delivered before it is blocked would take its default action and end the whole test
  // process.
  std::this_thread::sleep_for(50ms);  // the waiter blocks the signals first
  ASSERT_EQ(pthread_kill(target, SIGTERM), 0);
  stopper.join();
  (void)::testing::internal::GetCapturedStdout();
  EXPECT_EQ(signal.load(), SIGTERM);
  gateway.stop();  // again: nothing to do
}

TEST(UdpGatewayTest, RefusesPortsItCannotServe) {
  Peer holder;
  GatewayOptions options = optionsFor({});
  // The holder keeps this port open for the whole test, so the gateway's own bind on the same
  // loopback address has to fail.
  options.port = holder.socket.localPort();
  try {
    UdpGateway gateway(options);
    // Reached only when the constructor did not throw. An exception of another type is not caught
    // here and fails the test as well.
    ADD_FAILURE();
  } catch (const util::IllegalStateError& error) {
    EXPECT_EQ(std::string(error.what()), "UDP port " + std::to_string(options.port) + " is not available");
  }
  // The values just outside the range at both ends, 0 and 65536, and a negative one. They must
  // give an argument error, unlike the valid but occupied port above, which gives a state error.
  for (const std::int32_t port : {0, -1, 65536}) {
    options.port = port;
    try {
      UdpGateway gateway(options);
      ADD_FAILURE() << port;
    } catch (const util::IllegalArgumentError& error) {
      EXPECT_EQ(std::string(error.what()),
                "Invalid port " + std::to_string(port) + ": the gateway listens on a port from 1 to 65535");
    }
  }
}

// A host with the networks 192.0.2.0/24, 10.0.1.0/24 (whose network part
// ends in a one) and 10.0.0.4/30, one of whose addresses the system gives
// without a mask, an interface that is down, and a loopback interface
// without broadcast address.
class TestInterfaces final : public util::network::InterfaceEnumerator {
 public:
  util::network::InterfaceList getNetworkInterfaces() const override {
    using util::IpAddress;
    using util::network::InterfaceSnapshot;
    auto lan = std::make_shared<InterfaceSnapshot>();
    lan->up = true;
    lan->interfaceAddresses = {{IpAddress::v4(0xC0000201), IpAddress::v4(0xC00002FF), 24}};  // 192.0.2.1/24
    auto home = std::make_shared<InterfaceSnapshot>();
    home->up = true;
    home->interfaceAddresses = {{IpAddress::v4(0x0A000101), IpAddress::v4(0x0A0001FF), 24},   // 10.0.1.1/24
                                {IpAddress::v4(0xAC100101), IpAddress::v4(0xAC1001FF), std::nullopt}};
    auto link = std::make_shared<InterfaceSnapshot>();
    link->up = true;
    link->interfaceAddresses = {{IpAddress::v4(0x0A000005), IpAddress::v4(0x0A000007), 30}};  // 10.0.0.5/30
    auto down = std::make_shared<InterfaceSnapshot>();
    // up is left unset here, so this network must not show up in the list built from the
    // interfaces.
    down->interfaceAddresses = {{IpAddress::v4(0xC6336401), IpAddress::v4(0xC63364FF), 24}};  // 198.51.100.1/24
    auto loopback = std::make_shared<InterfaceSnapshot>();
    loopback->up = true;
    loopback->loopback = true;
    loopback->interfaceAddresses = {{IpAddress::v4(kLoopback), std::nullopt, 8}};
    return {lan, home, link, down, loopback};
  }
};

class FailingInterfaces final : public util::network::InterfaceEnumerator {
 public:
  util::network::InterfaceList getNetworkInterfaces() const override { throw util::IoError("no interfaces"); }
};

util::SocketAddress at(std::uint32_t ip, std::uint16_t port) { return {util::IpAddress::v4(ip), port}; }

// A broadcast target covers its interface's network by the interface's own
// address and mask: its hosts answer, its own and broadcast addresses are
// no module's, and neighbouring addresses are outside.
TEST(ModuleNetworkTest, ForwardTargetsCoverTheNetworksTheyReach) {
  struct Case {
    const char* name;
    util::SocketAddress target;
    std::vector<util::SocketAddress> hosts;
    // Addresses that lie inside a covered network but cannot belong to a module, kept apart from
    // hosts because contains() accepts both.
    std::vector<util::SocketAddress> networkOrBroadcast;
    std::vector<util::SocketAddress> outside;
  };
  const Case cases[] = {
      {"broadcast of 192.0.2.0/24",
       at(0xC00002FF, 16665),
       {at(0xC0000202, 16665), at(0xC00002FE, 16665)},
       {at(0xC0000200, 16665), at(0xC00002FF, 16665)},
       {at(0xC0000202, 16666), at(0xC0000302, 16665), at(kLoopback, 16665)}},
      {"broadcast of 10.0.1.0/24",
       at(0x0A0001FF, 16665),
       {at(0x0A000102, 16665), at(0x0A0001FE, 16665)},
       {at(0x0A000100, 16665), at(0x0A0001FF, 16665)},
       {at(0x0A00004D, 16665), at(0x0A0000FF, 16665), at(0x0A000201, 16665)}},
      {"broadcast of 10.0.0.4/30",
       at(0x0A000007, 16665),
       {at(0x0A000006, 16665)},
       {at(0x0A000004, 16665), at(0x0A000007, 16665)},
       {at(0x0A000001, 16665), at(0x0A000003, 16665), at(0x0A000008, 16665)}},
      {"broadcast of an address without a mask: the guess",
       at(0xAC1001FF, 16665),
       {at(0xAC100005, 16665), at(0xAC100102, 16665)},
       {at(0xAC100000, 16665), at(0xAC1001FF, 16665)},
       {at(0xAC100201, 16665)}},
      {"limited broadcast",
       at(0xFFFFFFFF, 16665),
       {at(0xC0000202, 16665), at(0x0A000102, 16665), at(0x0A000006, 16665)},
       {at(0x0A000100, 16665), at(0x0A000004, 16665)},
       {at(0xC6336402, 16665), at(kLoopback, 16665), at(0x0A00004D, 16665)}},
      {"unicast", at(0xC0000202, 16661), {at(0xC0000202, 16661)}, {}, {at(0xC0000203, 16661), at(0xC0000202, 16665)}},
      {"broadcast of an interface that is down", at(0xC63364FF, 16665), {at(0xC63364FF, 16665)}, {},
       {at(0xC6336402, 16665)}},
  };
  vaxo::testing::CapturedReports reports;
  const std::vector<util::network::HostNetwork> interfaceNetworks = ModuleNetwork::ofInterfaces(TestInterfaces());
  EXPECT_EQ(reports.err(),
            "The system gives no mask for 172.16.1.1: its network is taken as 172.16.0.0/23, from its broadcast "
            "address 172.16.1.255\n");
  ASSERT_EQ(interfaceNetworks.size(), 5U);
  EXPECT_EQ(interfaceNetworks[1].toString(), "10.0.1.0/24");
  EXPECT_EQ(interfaceNetworks[4].toString(), "127.0.0.0/8");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto covered = ModuleNetwork::coveredBy({c.target}, interfaceNetworks);
    const auto inside = [&](const util::SocketAddress& source) {
      for (const ModuleNetwork& network : covered) {
        if (network.contains(source)) return true;
      }
      return false;
    };
    const auto host = [&](const util::SocketAddress& source) {
      for (const ModuleNetwork& network : covered) {
        if (network.contains(source) && network.isNetworkOrBroadcast(source.address())) return false;
      }
      return inside(source);
    };
    for (const auto& source : c.hosts) EXPECT_TRUE(host(source)) << source.toString();
    for (const auto& source : c.networkOrBroadcast) {
      EXPECT_TRUE(inside(source) && !host(source)) << source.toString();
    }
    for (const auto& source : c.outside) EXPECT_FALSE(inside(source)) << source.toString();
  }
  const auto failing = ModuleNetwork::ofInterfaces(FailingInterfaces());
  EXPECT_TRUE(failing.empty());
  EXPECT_NE(reports.err().find("Replies are accepted from the forward addresses only: no interfaces"),
            std::string::npos);
  // Without known networks a broadcast target stands for its own address only, so a host of that
  // network is no longer accepted.
  const auto fallback = ModuleNetwork::coveredBy({at(0xC00002FF, 16665)}, failing);
  ASSERT_EQ(fallback.size(), 1U);
  EXPECT_FALSE(fallback[0].contains(at(0xC0000202, 16665)));
}

std::vector<std::byte> raw(std::initializer_list<int> values) {
  std::vector<std::byte> bytes;
  for (int v : values) bytes.push_back(static_cast<std::byte>(v));
  return bytes;
}

TEST(StackedHeadersTest, CountsTheHeadersRelaysStacked) {
  // Each frame starts with a two-byte length, high byte first, followed by fields of a tag byte
  // and a varint. A header ends with its 0x20 field: after the length 8, the bytes 10 FE 7F 20 FF
  // 7F form one header and 20 01 a second. The nullopt cases are a frame too short for its length,
  // a length of 64 with two bytes behind it, a varint cut off at the end, and one running to six
  // bytes.
  struct Case {
    std::vector<std::byte> frame;
    std::optional<int> expected;
  };
  const Case cases[] = {
      {raw({0x00, 0x00}), 0},
      {raw({0x00, 0x02, 0x08, 0x01}), 0},
      {raw({0x00, 0x04, 0x20, 0xFF, 0x7F, 0x08}), 1},
      {raw({0x00, 0x08, 0x10, 0xFE, 0x7F, 0x20, 0xFF, 0x7F, 0x20, 0x01}), 2},
      {raw({0x00, 0x06, 0x10, 0x01, 0x20, 0x02, 0x08, 0x20}), 1},  // a 0x20 inside the message is not a header
      {raw({0x00, 0x02, 0x20, 0x01, 0x20, 0x01}), 1},              // behind the declared length
      {raw({0x00}), std::nullopt},
      {raw({0x00, 0x40, 0x20, 0x01}), std::nullopt},
      {raw({0x00, 0x02, 0x10, 0x80}), std::nullopt},
      {raw({0x00, 0x07, 0x20, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01}), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(countStackedHeaders(c.frame), c.expected);
  // A frame through n gateways carries n more headers.
  std::vector<std::byte> frame = frameOf(1, 0, 16383);
  for (int gateways = 0; gateways < 5; ++gateways) {
    EXPECT_EQ(countStackedHeaders(frame), gateways + 1);
    // The inserted header needs room: a tag and a two-byte varint for each of the two
    // sub-addresses make 6 bytes, so 8 spare ones are enough. The buffer is then cut back to the
    // position actually written.
    std::vector<std::byte> next(frame.size() + 8);
    glue::ByteBuffer out = glue::ByteBuffer::wrap(next);
    protocol::SubHeaderUtil::copyAndInsertSubAddress(16382, 16383, frame, 0, static_cast<std::int64_t>(frame.size()),
                                                     out);
    next.resize(static_cast<std::size_t>(out.position()));
    frame = next;
  }
}

// Answers every request with the given datagrams.
struct ScriptedModule {
  Peer peer;
  std::vector<std::vector<std::byte>> answers;
  std::atomic<bool> stop{false};
  std::thread thread;
  explicit ScriptedModule(std::vector<std::vector<std::byte>> replies) : answers(std::move(replies)) {
    thread = std::thread([this] {
      while (!stop) {
        auto request = peer.receive(50);
        if (!request) continue;
        for (const auto& answer : answers) peer.send(answer, request->second);
      }
    });
  }
  ~ScriptedModule() {
    stop = true;
    thread.join();
  }
};

TEST(UdpGatewayTest, MalformedRepliesAreReportedAndGetNoNumber) {
  // The first three cannot be read: a declared length of 64 with two bytes present, a length of 2
  // with one present, and a single byte that cannot hold a length. The readable frame comes last,
  // so it arrives after the gateway has met the bad ones.
  ScriptedModule module({raw({0x00, 0x40, 0x10, 0x05}), raw({0x00, 0x02, 0x10}), raw({0x05}),
                         frameOf(33, 3, 0)});
  ::testing::internal::CaptureStderr();
  {
    UdpGateway gateway(optionsFor({module.peer.address()}));
    Peer client;
    client.send(frameOf(7, 0, 16383), util::SocketAddress(kLocal, gateway.getListenPort()));
    auto reply = client.receive();
    ASSERT_TRUE(reply.has_value());
    const Decoded d = decode(reply->first);
    EXPECT_EQ(d.senderId, 33U);
    // The good reply carries source 3 but reaches the client as 1, the first number given out. Had
    // a malformed reply used up a number, this would be higher.
    EXPECT_EQ(d.source, 1);
    EXPECT_FALSE(client.receive(200).has_value());
    EXPECT_EQ(gateway.getModuleCount(), 1);
  }
  const std::string errors = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(errors.find("Dropped a module reply from /" + module.peer.address().toString() +
                        " whose header cannot be read"),
            std::string::npos)
      << errors;
}

TEST(UdpGatewayTest, RequestsFromWhereItForwardsAndLongRelayChainsAreDropped) {
  Module module(5);
  ::testing::internal::CaptureStderr();
  {
    GatewayOptions options = optionsFor({module.peer.address()});
    UdpGateway gateway(options);
    const util::SocketAddress gatewayAddress(kLocal, gateway.getListenPort());
    // The module's own address sends a broadcast: this gateway's forward
    // target talking back, not a client.
    module.peer.send(frameOf(9, 0, 16383), gatewayAddress);
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(gateway.getClientCount(), 0U);
    EXPECT_EQ(module.requests.load(), 0);
    // A frame that went through three gateways is still relayed, one more is not.
    Peer client;
    std::vector<std::byte> frame = frameOf(9, 0, 16383);
    // The frame starts with one header and gains one per round. With the limit of 4 named in the
    // error text, rounds 0 to 3 send 1 to 4 headers and are relayed; round 4 sends 5 and is
    // dropped.
    for (int gateways = 0; gateways <= UdpGateway::kMaxStackedHeaders; ++gateways) {
      const bool relayable = gateways < UdpGateway::kMaxStackedHeaders;
      const int before = module.requests;
      client.send(frame, gatewayAddress);
      // A reply that is due gets the full two seconds, while the expected silence is waited out
      // for only 200 ms.
      const bool relayed = client.receive(relayable ? 2000 : 200).has_value();
      EXPECT_EQ(relayed, relayable) << gateways;
      EXPECT_EQ(module.requests - before, relayable ? 1 : 0) << gateways;
      std::vector<std::byte> next(frame.size() + 8);
      glue::ByteBuffer out = glue::ByteBuffer::wrap(next);
      protocol::SubHeaderUtil::copyAndInsertSubAddress(16381, 16383, frame, 0, static_cast<std::int64_t>(frame.size()),
                                                       out);
      next.resize(static_cast<std::size_t>(out.position()));
      frame = next;
    }
  }
  const std::string errors = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(errors.find("which this gateway forwards to"), std::string::npos) << errors;
  EXPECT_NE(errors.find("more than 4 stacked headers (relays in a loop)"), std::string::npos) << errors;
}

}  // namespace
}  // namespace vaxo::core::io::gateway
