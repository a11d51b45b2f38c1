#include "gui/tools/gateway/gateway_program.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>

#include <fmt/format.h>

#include "core/io/gateway/udp_gateway.hpp"
#include "gui/tools/exit_hook.hpp"
#include "util/console.hpp"
#include "util/errors.hpp"
#include "util/int_text.hpp"
#include "util/network/host_networks.hpp"
#include "util/network/interface_lookup.hpp"
#include "util/network/network_interface.hpp"
#include "util/os.hpp"
#include "util/shown.hpp"
#include "util/socket_addresses.hpp"
#include "util/throwables.hpp"

namespace vaxo::gui::tools::gateway {
namespace {

using vaxo::util::SocketAddress;
namespace console = vaxo::util::console;

const std::string kDashes(64, '-');

// Set from the start of the process; the exit hook clears it once.
std::atomic<bool> running{true};

void println(std::string_view line) {
  std::string text(line);
  text.push_back('\n');
  console::writeOut(text);
}

const vaxo::util::network::InterfaceEnumerator& interfacesOf(const GatewayProgramEnvironment& environment) {
  return environment.interfaces != nullptr ? *environment.interfaces : vaxo::util::network::systemInterfaces();
}

// As the lookup lists them: a failure to list is a warning, and no targets.
vaxo::util::network::InterfaceList listedInterfaces(const vaxo::util::network::InterfaceEnumerator& interfaces) {
  try {
    auto all = interfaces.getNetworkInterfaces();
    if (all.empty()) throw vaxo::util::IoError("No network interfaces configured");
    return all;
  } catch (const vaxo::util::IoError& e) {
    console::writeErr("[Warning]: failed to list network interfaces. " + vaxo::util::shown(e.what()) + "\n");
    return {};
  }
}

void waitForEnd(const GatewayProgramEnvironment& environment) {
  if (environment.waitForEnd) {
    environment.waitForEnd();
  } else {
    UdpGateway::waitUntilCtrlC();
  }
}

bool asksForHelp(const std::vector<std::string>& arguments) {
  for (const std::string& argument : arguments) {
    if (argument == "--help" || argument == "-h") return true;
  }
  return false;
}

// The server port; 0 is refused by the relay in words of its own.
std::int32_t parseServerPort(const std::string& text) {
  const auto value = vaxo::util::int_text::parseInt(text, 10);
  if (!value || *value < 0 || *value > 65535) {
    throw vaxo::util::IllegalArgumentError(
        fmt::format("Invalid server port \"{}\": expected a number from 1 to 65535", vaxo::util::shown(text)));
  }
  return *value;
}

// The targets from `first` on, each an IPv4 literal with an optional port
// from 1 to 65535 (`defaultPort` where none is given); `what` names them.
std::vector<SocketAddress> parseTargets(const std::vector<std::string>& arguments, std::size_t first,
                                        std::int32_t defaultPort, std::string_view what) {
  std::vector<SocketAddress> targets;
  for (std::size_t i = first; i < arguments.size(); ++i) {
    const std::string& text = arguments[i];
    SocketAddress target;
    try {
      target = vaxo::util::SocketAddresses::forString(std::string_view(text), defaultPort);
    } catch (const std::exception&) {
      bool hostRead = false;
      try {
        const std::size_t colon = text.find(':');
        if (colon != std::string::npos) {
          (void)vaxo::util::SocketAddresses::forString(std::string_view(text).substr(0, colon), defaultPort);
          hostRead = true;
        }
      } catch (const std::exception&) {
      }
      if (hostRead) {
        throw vaxo::util::IllegalArgumentError(fmt::format(
            "Invalid {} \"{}\": its port is to be a number from 1 to 65535", what, vaxo::util::shown(text)));
      }
      throw vaxo::util::IllegalArgumentError(
          fmt::format("Invalid {} \"{}\": expected an IPv4 address with an optional port, as 10.0.1.2 or "
                      "10.0.1.2:{}",
                      what, vaxo::util::shown(text), defaultPort));
    }
    if (target.port() == 0) {
      throw vaxo::util::IllegalArgumentError(
          fmt::format("Invalid {} \"{}\": its port is to be a number from 1 to 65535 (port 0 reaches nobody)", what,
                      vaxo::util::shown(text)));
    }
    targets.push_back(target);
  }
  return targets;
}

int guarded(int (*program)(const std::vector<std::string>&, const GatewayProgramEnvironment&),
            const std::vector<std::string>& arguments) {
  try {
    return program(arguments, GatewayProgramEnvironment{});
  } catch (const std::exception& e) {
    // An error without a text still names what failed.
    const std::string text = vaxo::util::shown(vaxo::util::throwables::describe(e));
    console::writeErr(text + "\n");
  } catch (...) {
    console::writeErr("an unexpected failure that gave no reason\n");
  }
  return 1;
}

}  // namespace

void UdpGateway::waitUntilCtrlC() {
  std::mutex mutex;
  std::condition_variable ended;
  ExitHook hook([&] {
    running.store(false, std::memory_order_release);
    const std::lock_guard lock(mutex);
    ended.notify_all();
  });
  std::unique_lock lock(mutex);
  while (running.load(std::memory_order_acquire)) ended.wait_for(lock, std::chrono::seconds(1));
}

int UdpGateway::main(const std::vector<std::string>& arguments) { return guarded(&UdpGateway::run, arguments); }

int UdpGateway::run(const std::vector<std::string>& arguments, const GatewayProgramEnvironment& environment) {
  println("This program connects to devices on the local network and makes them");
  println("accessible to remote clients. On the network it looks like a standard");
  println("'module with multiple sub-addresses, similar to a simulator.");
  println("");
  println("To avoid interfering with the existing local network, it has to be run");
  println("on a non-standard port, and clients have to connect using the full port");
  println("and IP address of the server.");
  println("");
  println("Usage: (server-port) [ip1(:port)] [ip2(:port)] [ip3(:port)] etc.");
  println(kDashes);
  if (asksForHelp(arguments)) return 0;

  const std::int32_t port = arguments.empty() ? kDefaultServerPort : parseServerPort(arguments.front());
  if (port == kDevicePort) {
    println("Warning: server port should not be the default udp port (16665) to avoid infinite loops");
  }
  println("\nRunning gateway server on port:\n  " + std::to_string(port));

  const auto& interfaces = interfacesOf(environment);
  std::vector<SocketAddress> targets;
  const bool everyNetwork = arguments.size() <= 1;
  if (!everyNetwork) {
    targets = parseTargets(arguments, 1, kDevicePort, "target");
  } else {
    // Every network of the host but the loopback one: a relay that
    // forwards there reaches the tools and gateways of this very host, and
    // through them itself. The relay follows the networks as they change.
    std::vector<vaxo::util::network::HostNetwork> networks;
    for (const auto& interface : listedInterfaces(interfaces)) {
      if (interface->isLoopback()) continue;
      vaxo::util::network::InterfaceList one{interface};
      for (const auto& network : vaxo::util::network::hostNetworks(one)) networks.push_back(network);
    }
    // An interface that a /32 leaves without any target says so, once.
    std::set<std::string> reached;
    for (const auto& network : networks) {
      if (network.lookupTarget()) reached.insert(network.interfaceName);
    }
    std::set<std::string> told;
    for (const auto& network : networks) {
      if (reached.count(network.interfaceName) != 0 || !told.insert(network.interfaceName).second) continue;
      console::writeErr(network.noTargetNote() + "\n");
    }
    targets = core::io::gateway::ModuleNetwork::everyNetwork(networks, static_cast<std::uint16_t>(kDevicePort));
  }
  println("\nForwarding broadcasts to: ");
  for (const SocketAddress& target : targets) println("  " + target.toString());

  println("\nServer is locally reachable at: ");
  for (const auto& address : vaxo::util::network::InterfaceLookup::getAllHostAddresses(interfaces)) {
    if (address.isV4()) println("  " + address.toString() + ":" + std::to_string(port));
  }
  println("\n" + kDashes + "\n");

  core::io::gateway::GatewayOptions options;
  options.port = port;
  if (everyNetwork) {
    options.everyNetworkPort = static_cast<std::uint16_t>(kDevicePort);
  } else {
    options.forwardAddresses = std::move(targets);
  }
  options.gatewaySubAddress = kServerSubAddress;
  options.interfaces = &interfaces;
  core::io::gateway::UdpGateway relay(std::move(options));
  waitForEnd(environment);
  println("Closing");
  return 0;
}

int UdpGatewayClient::main(const std::vector<std::string>& arguments) {
  return guarded(&UdpGatewayClient::run, arguments);
}

int UdpGatewayClient::run(const std::vector<std::string>& arguments, const GatewayProgramEnvironment& environment) {
  println("This program connects to devices at the specified ips and ports, and");
  println("makes them visible on the local network. This is meant to connect to");
  println("one or more gateway servers. If unspecified, the default port is the");
  println("default gateway port (16660), not the normal device port (16665)");
  println("");
  println("Usage: [ip1:port] [ip2:port] [ip3:port] etc.");
  if (asksForHelp(arguments)) return 0;
  if (arguments.empty()) {
    println("\nYou must specify at least one target address");
    return UdpGateway::kUsageStatus;
  }
  const auto targets = parseTargets(arguments, 0, UdpGateway::kDefaultServerPort, "gateway server");
  println("\nForwarding broadcasts to: ");
  for (const SocketAddress& target : targets) println("  " + target.toString());
  for (const SocketAddress& target : targets) {
    if (target.port() != UdpGateway::kDevicePort) continue;
    console::writeErr("Warning: " + target.toString() +
                      " is at the module port 16665: a gateway client there relays no broadcast that another gateway "
                      "forwarded, so this client reaches only modules there\n");
  }

  core::io::gateway::GatewayOptions options;
  options.port = environment.clientPort;
  options.forwardAddresses = targets;
  options.gatewaySubAddress = kClientSubAddress;
  options.relaysGatewayBroadcasts = false;
  options.interfaces = &interfacesOf(environment);
  core::io::gateway::UdpGateway relay(std::move(options));
  waitForEnd(environment);
  println("Closing");
  return 0;
}

}  // namespace vaxo::gui::tools::gateway
