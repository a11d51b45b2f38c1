#include "gui/tools/gateway/gateway_program.hpp"

#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>

#include <future>
#include <map>
#include <set>
#include <thread>

#include "child_process.hpp"
#include "loopback_peer.hpp"
#include "protocol/protos/core/root_message.hpp"
#include "sub_header_frames.hpp"
#include "util/network/network_interface.hpp"

namespace vaxo::gui::tools::gateway {
namespace {

using namespace std::chrono_literals;
using vaxo::testing::ChildProcess;
using vaxo::testing::frameOf;
using vaxo::testing::freeUdpPort;

std::string after(const std::string& text, const std::string& marker) {
  const auto at = text.find(marker);
  return at == std::string::npos ? std::string() : text.substr(at + marker.size());
}

class GatewayEndTest : public ::testing::TestWithParam<int> {};

// The server relays until it is asked to end, then says so within a second.
TEST_P(GatewayEndTest, ServerClosesWithinASecondOfAnEndRequest) {
  const std::string port = std::to_string(freeUdpPort());
  ChildProcess server({VAXO_GATEWAY, port, "127.0.0.1:" + std::to_string(freeUdpPort())});
  ASSERT_TRUE(server.waitForOutput("----------------------------------------------------------------\n\n", 10s))
      << server.out() << server.err();
  std::this_thread::sleep_for(200ms);  // the hook is registered right after the relay starts
  const auto start = std::chrono::steady_clock::now();
  server.signal(GetParam());
  const auto code = server.wait(5s);
  ASSERT_TRUE(code.has_value());
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
  EXPECT_EQ(*code, 0) << server.err();
  EXPECT_TRUE(server.out().ends_with("Closing\n")) << server.out();
}

TEST_P(GatewayEndTest, ClientClosesWithinASecondOfAnEndRequest) {
  // The client listens on the module port; skip where something holds it.
  if (!vaxo::testing::LoopbackPeer(16665).bound()) GTEST_SKIP() << "port 16665 is in use";
  ChildProcess client({VAXO_GATEWAY_CLIENT, "127.0.0.1:" + std::to_string(freeUdpPort())});
  ASSERT_TRUE(client.waitForOutput("Forwarding broadcasts to: \n  127.0.0.1:", 10s)) << client.out() << client.err();
  std::this_thread::sleep_for(200ms);
  const auto start = std::chrono::steady_clock::now();
  client.signal(GetParam());
  const auto code = client.wait(5s);
  ASSERT_TRUE(code.has_value());
  // Another test (or process) may take the port between the check above and
  // the client's bind: that is a busy port, not a failure of the client.
  if (*code == 1 && client.err().find("UDP port 16665 is not available") != std::string::npos) {
    GTEST_SKIP() << "port 16665 was taken meanwhile";
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
  EXPECT_EQ(*code, 0) << client.err();
  EXPECT_TRUE(client.out().ends_with("Closing\n")) << client.out();
}

INSTANTIATE_TEST_SUITE_P(Signals, GatewayEndTest, ::testing::Values(SIGINT, SIGTERM));

struct FailureCase {
  const char* program;
  std::vector<std::string> arguments;
  const char* error;
};

// The program's file name only: the build directory is no part of the case.
void PrintTo(const FailureCase& c, std::ostream* os) {
  *os << std::filesystem::path(c.program).filename().string();
  for (const std::string& argument : c.arguments) *os << ' ' << argument;
}

class GatewayFailureTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(GatewayFailureTest, BadArgumentsEndWithTheirErrorAndStatusOne) {
  const FailureCase& c = GetParam();
  std::vector<std::string> argv{c.program};
  argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
  ChildProcess program(argv);
  const auto code = program.wait(10s);
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, 1);
  EXPECT_EQ(program.err(), std::string(c.error) + "\n");
  EXPECT_EQ(program.out().find("Closing"), std::string::npos);
}

// The argument table: every port text in every place a port is read (the
// server port, a server target's port, a client target's port) and every
// host text in every place a host is read, each outcome by the rule that a
// port is a decimal number from 1 to 65535 and a host an IPv4 literal; the
// texts name the argument and what it is to be.
std::vector<FailureCase> argumentCases() {
  const std::vector<std::string> ports = {"0", "-1", "65536", "70000", "99999", "abc", "x", "1.5", "", " 7"};
  const std::vector<std::string> hosts = {"localhost", "1.2.3", "256.0.0.1", "01.2.3.4", "::1", "1.2.3.4.5"};
  const auto isPort = [](const std::string& text) {
    if (text.empty() || text.size() > 5) return false;
    for (const char c : text) {
      if (c < '0' || c > '9') return false;
    }
    const int value = std::stoi(text);
    return value >= 1 && value <= 65535;
  };
  static std::vector<std::string> texts;  // the cases' error texts live as long as the suite
  texts.reserve(1000);
  std::vector<FailureCase> cases;
  const auto add = [&](const char* program, std::vector<std::string> arguments, std::string error) {
    texts.push_back(std::move(error));
    cases.push_back({program, std::move(arguments), texts.back().c_str()});
  };
  for (const std::string& port : ports) {
    if (isPort(port)) continue;
    if (port == "0") {
      add(VAXO_GATEWAY, {port}, "Invalid port 0: the gateway listens on a port from 1 to 65535");
    } else {
      add(VAXO_GATEWAY, {port}, "Invalid server port \"" + port + "\": expected a number from 1 to 65535");
    }
    const std::string target = "127.0.0.1:" + port;
    const std::string tail = port == "0" ? " (port 0 reaches nobody)" : "";
    add(VAXO_GATEWAY, {"17999", target},
        "Invalid target \"" + target + "\": its port is to be a number from 1 to 65535" + tail);
    add(VAXO_GATEWAY_CLIENT, {target},
        "Invalid gateway server \"" + target + "\": its port is to be a number from 1 to 65535" + tail);
  }
  for (const std::string& host : hosts) {
    add(VAXO_GATEWAY, {"17999", "127.0.0.1", host},
        "Invalid target \"" + host +
            "\": expected an IPv4 address with an optional port, as 10.0.1.2 or 10.0.1.2:16665");
    add(VAXO_GATEWAY_CLIENT, {host + ":16660"},
        "Invalid gateway server \"" + host +
            ":16660\": expected an IPv4 address with an optional port, as 10.0.1.2 or 10.0.1.2:16660");
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Arguments, GatewayFailureTest, ::testing::ValuesIn(argumentCases()));

// --help and -h, anywhere among the arguments: the usage text, status 0,
// nothing relayed.
TEST(GatewayProgramTest, HelpPrintsTheUsageAndEndsWithStatusZero) {
  for (const char* program : {VAXO_GATEWAY, VAXO_GATEWAY_CLIENT}) {
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--help"}, {"-h"}, {"127.0.0.1", "--help"}}) {
      std::vector<std::string> argv{program};
      argv.insert(argv.end(), arguments.begin(), arguments.end());
      ChildProcess child(argv);
      ASSERT_EQ(child.wait(10s), 0) << child.err();
      EXPECT_EQ(child.err(), "");
      EXPECT_NE(child.out().find("Usage: "), std::string::npos);
      EXPECT_EQ(child.out().find("Forwarding"), std::string::npos) << child.out();
      EXPECT_EQ(child.out().find("Closing"), std::string::npos);
    }
  }
}

TEST(GatewayProgramTest, ServerPortThatCannotBeBoundIsReportedAfterTheBanner) {
  vaxo::testing::LoopbackPeer holder;
  // Holding 127.0.0.1:port keeps the wildcard bind of the same port from succeeding.
  ChildProcess server({VAXO_GATEWAY, std::to_string(holder.port()), "127.0.0.1:1"});
  const auto code = server.wait(10s);
  ASSERT_TRUE(code.has_value());
  EXPECT_EQ(*code, 1);
  EXPECT_EQ(server.err(), "UDP port " + std::to_string(holder.port()) + " is not available\n");
  EXPECT_NE(server.out().find("Server is locally reachable at: "), std::string::npos);
}

// Nothing to relay to is a usage error: its usage text, then status 2.
TEST(GatewayProgramTest, ClientWithoutTargetsPrintsItsUsageAndEndsWithStatusTwo) {
  ChildProcess client({VAXO_GATEWAY_CLIENT});
  ASSERT_EQ(client.wait(10s), 2);
  EXPECT_EQ(client.out(),
            "This program connects to devices at the specified ips and ports, and\n"
            "makes them visible on the local network. This is meant to connect to\n"
            "one or more gateway servers. If unspecified, the default port is the\n"
            "default gateway port (16660), not the normal device port (16665)\n"
            "\n"
            "Usage: [ip1:port] [ip2:port] [ip3:port] etc.\n"
            "\n"
            "You must specify at least one target address\n");
  EXPECT_EQ(client.err(), "");
}

// Interfaces of a test machine: the loopback interface, one usable on
// 127.0.0.2/24 (its broadcast stays on the loopback network), one down, one
// without hardware address.
class FakeInterfaces final : public vaxo::util::network::InterfaceEnumerator {
 public:
  vaxo::util::network::InterfaceList getNetworkInterfaces() const override {
    using vaxo::util::IpAddress;
    using vaxo::util::network::InterfaceSnapshot;
    auto usable = std::make_shared<InterfaceSnapshot>();
    usable->name = "test0";
    usable->up = true;
    usable->interfaceAddresses = {{IpAddress::v4(0x7F000002), IpAddress::v4(0x7F0000FF), 24}};
    usable->hardwareAddress = std::vector<std::byte>(6, std::byte{2});
    auto down = std::make_shared<InterfaceSnapshot>(*usable);
    down->name = "test1";
    down->up = false;
    down->interfaceAddresses = {{IpAddress::v4(0x7F000003), IpAddress::v4(0x7F0001FF), 24}};
    auto tunnel = std::make_shared<InterfaceSnapshot>(*usable);
    tunnel->name = "tun0";
    tunnel->hardwareAddress.reset();
    tunnel->interfaceAddresses = {{IpAddress::v4(0x7F000004), IpAddress::v4(0x7F0002FF), 24}};
    auto loopback = std::make_shared<InterfaceSnapshot>();
    loopback->name = "lo";
    loopback->up = true;
    loopback->loopback = true;
    loopback->interfaceAddresses = {{IpAddress::v4(0x7F000001), std::nullopt, 8}};
    return {loopback, usable, down, tunnel};
  }
};

TEST(GatewayProgramTest, ServerWithoutTargetsForwardsToTheInterfacesBroadcasts) {
  FakeInterfaces interfaces;
  GatewayProgramEnvironment environment{&interfaces, 16665, [] {}};
  const std::string port = std::to_string(freeUdpPort());
  ::testing::internal::CaptureStdout();
  UdpGateway::run({port}, environment);
  const std::string out = ::testing::internal::GetCapturedStdout();
  // The tunnel's network counts like any other (a network is every
  // address of an interface that is up), its broadcast address the one the
  // system gives.
  EXPECT_EQ(after(out, "Forwarding broadcasts to: \n"),
            "  127.0.0.255:16665\n"
            "  127.0.2.255:16665\n"
            "\nServer is locally reachable at: \n"
            "  127.0.0.2:" + port + "\n"
            "  127.0.0.4:" + port + "\n"
            "\n----------------------------------------------------------------\n\n"
            "Closing\n");
}

TEST(GatewayProgramTest, TargetsWithoutPortGetEachProgramsDefault) {
  FakeInterfaces interfaces;
  GatewayProgramEnvironment environment{&interfaces, freeUdpPort(), [] {}};
  ::testing::internal::CaptureStdout();
  UdpGateway::run({std::to_string(freeUdpPort()), "127.0.0.1", "127.0.0.1:17001"}, environment);
  const std::string server = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(server.find("Forwarding broadcasts to: \n  127.0.0.1:16665\n  127.0.0.1:17001\n"), std::string::npos)
      << server;
  ::testing::internal::CaptureStdout();
  UdpGatewayClient::run({"127.0.0.1"}, environment);
  const std::string client = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(client.find("Forwarding broadcasts to: \n  127.0.0.1:16660\nClosing\n"), std::string::npos) << client;
}

TEST(GatewayProgramTest, DefaultDevicePortAsServerPortWarnsFirst) {
  FakeInterfaces interfaces;
  GatewayProgramEnvironment environment{&interfaces, 16665, [] {}};
  ::testing::internal::CaptureStdout();
  try {
    UdpGateway::run({"16665", "127.0.0.1:1"}, environment);
  } catch (const std::exception& e) {
    // Something else on this machine holds the port; the warning still came first.
    EXPECT_STREQ(e.what(), "UDP port 16665 is not available");
  }
  const std::string out = ::testing::internal::GetCapturedStdout();
  const auto warning = out.find(
      "Warning: server port should not be the default udp port (16665) to avoid infinite loops\n"
      "\nRunning gateway server on port:\n  16665\n");
  EXPECT_NE(warning, std::string::npos) << out;
}

using protocol::protos::core::RootMessage;

// Name of the answering module by the sub-address it answered from.
std::map<std::int32_t, std::string> namesBySubAddress(const vaxo::testing::LoopbackPeer& client, std::size_t count) {
  std::map<std::int32_t, std::string> names;
  while (names.size() < count) {
    const auto datagram = client.receive(3000);
    if (!datagram) break;
    const vaxo::testing::DecodedFrame reply = vaxo::testing::decodeFrame(datagram->bytes);
    names[reply.header.getSourceSubAddress()] = reply.message.getSettings().getName().getName().toString();
  }
  return names;
}

RootMessage settingsRequest() {
  RootMessage request;
  request.setRequestSettings(true);
  return request;
}

// Two simulators of one module each, "Left" and "Right", on loopback ports.
class TwoSimulators {
 public:
  TwoSimulators() {
    char pattern[] = "/tmp/vaxo-gateway-XXXXXX";
    home_ = mkdtemp(pattern);
    for (const char* name : {"Left", "Right"}) {
      ports_.push_back(freeUdpPort());
      simulators_.push_back(std::make_unique<ChildProcess>(
          std::vector<std::string>{VAXO_LAUNCHER, "imitation", "--localhost", "-p", std::to_string(ports_.back()), "-n",
                                   name, "-f", "Side", "--senderid", "1"},
          std::vector<std::string>{"XDG_CONFIG_HOME=" + home_}));
      EXPECT_TRUE(simulators_.back()->waitForOutput("Starting UDP server on port: ", 10s));
    }
  }
  ~TwoSimulators() {
    for (auto& simulator : simulators_) simulator->signal(SIGINT);
    for (auto& simulator : simulators_) simulator->wait(5s);
    std::filesystem::remove_all(home_);
  }
  std::vector<std::string> targets() const {
    return {"127.0.0.1:" + std::to_string(ports_[0]), "127.0.0.1:" + std::to_string(ports_[1])};
  }

 private:
  std::string home_;
  std::vector<std::uint16_t> ports_;
  std::vector<std::unique_ptr<ChildProcess>> simulators_;
};

// Each client finds both modules through the gateway server and reaches
// each one by the sub-address the gateway gave it.
TEST(GatewayRelayTest, ServerRelaysTwoClientsToTwoSimulatedModules) {
  TwoSimulators simulators;
  const std::uint16_t port = freeUdpPort();
  std::vector<std::string> argv{VAXO_GATEWAY, std::to_string(port)};
  for (const auto& target : simulators.targets()) argv.push_back(target);
  ChildProcess gateway(argv);
  ASSERT_TRUE(gateway.waitForOutput("Server is locally reachable at: ", 10s)) << gateway.out() << gateway.err();
  std::this_thread::sleep_for(100ms);

  vaxo::testing::LoopbackPeer first;
  vaxo::testing::LoopbackPeer second;
  first.sendTo(port, frameOf(settingsRequest(), 16383));
  const auto found = namesBySubAddress(first, 2);
  ASSERT_EQ(found.size(), 2U) << gateway.err();
  second.sendTo(port, frameOf(settingsRequest(), 16383));
  EXPECT_EQ(namesBySubAddress(second, 2), found) << "both clients see the same sub-addresses";
  for (const auto& [subAddress, name] : found) {
    EXPECT_GE(subAddress, 1);
    for (auto* client : {&first, &second}) {
      client->sendTo(port, frameOf(settingsRequest(), subAddress));
      const auto reply = namesBySubAddress(*client, 1);
      ASSERT_EQ(reply.size(), 1U);
      EXPECT_EQ(reply.begin()->first, subAddress);
      EXPECT_EQ(reply.begin()->second, name);
    }
  }
  EXPECT_FALSE(first.receive(100)) << "nothing meant for the other client";
  gateway.signal(SIGINT);
  EXPECT_EQ(gateway.wait(5s), 0);
}

// A local tool talks to the gateway client as to one module endpoint; the
// client relays to the gateway server, which relays to the modules.
TEST(GatewayRelayTest, ClientAndServerChainReachesBothModules) {
  TwoSimulators simulators;
  const std::uint16_t serverPort = freeUdpPort();
  std::vector<std::string> argv{VAXO_GATEWAY, std::to_string(serverPort)};
  for (const auto& target : simulators.targets()) argv.push_back(target);
  ChildProcess server(argv);
  ASSERT_TRUE(server.waitForOutput("Server is locally reachable at: ", 10s)) << server.out() << server.err();

  std::promise<void> end;
  std::shared_future<void> ended = end.get_future().share();
  GatewayProgramEnvironment environment;
  environment.clientPort = freeUdpPort();
  environment.waitForEnd = [ended] { ended.wait(); };
  ::testing::internal::CaptureStdout();
  std::thread client([&] { UdpGatewayClient::run({"127.0.0.1:" + std::to_string(serverPort)}, environment); });
  std::this_thread::sleep_for(200ms);

  vaxo::testing::LoopbackPeer tool;
  tool.sendTo(static_cast<std::uint16_t>(environment.clientPort), frameOf(settingsRequest(), 16383));
  const auto found = namesBySubAddress(tool, 2);
  end.set_value();
  client.join();
  const std::string out = ::testing::internal::GetCapturedStdout();
  ASSERT_EQ(found.size(), 2U) << out << server.err();
  std::set<std::string> names;
  for (const auto& [subAddress, name] : found) names.insert(name);
  EXPECT_EQ(names, (std::set<std::string>{"Left", "Right"}));
  EXPECT_TRUE(out.ends_with("Closing\n")) << out;
  server.signal(SIGTERM);
  EXPECT_EQ(server.wait(5s), 0);
}

}  // namespace
}  // namespace vaxo::gui::tools::gateway
