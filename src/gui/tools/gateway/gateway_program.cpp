#include "gui/tools/gateway/gateway_program.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <string_view>

#include "core/io/gateway/udp_gateway.hpp"
#include "core/util/console.hpp"
#include "core/util/errors.hpp"
#include "core/util/int_text.hpp"
#include "core/util/network/interface_lookup.hpp"
#include "core/util/network/lookup_addresses.hpp"
#include "core/util/network/network_interface.hpp"
#include "core/util/os.hpp"
#include "core/util/shown.hpp"
#include "core/util/socket_addresses.hpp"
#include "core/util/throwables.hpp"
#include "gui/tools/exit_hook.hpp"

namespace vaxo::gui::tools::gateway {
namespace {

using core::util::SocketAddress;
namespace console = core::util::console;

const std::string kDashes(64, '-');

// Set from the start of the process; the exit hook clears it once.
std::atomic<bool> running{true};

void println(std::string_view line) {
  std::string text(line);
  text.push_back('\n');
  console::writeOut(text);
}

const core::util::network::InterfaceEnumerator& interfacesOf(const GatewayProgramEnvironment& environment) {
  return environment.interfaces != nullptr ? *environment.interfaces : core::util::network::systemInterfaces();
}

// As the lookup lists them: a failure to list is a warning, and no targets.
core::util::network::InterfaceList listedInterfaces(const core::util::network::InterfaceEnumerator& interfaces) {
  try {
    auto all = interfaces.getNetworkInterfaces();
    if (all.empty()) throw core::util::IoError("No network interfaces configured");
    return all;
  } catch (const core::util::IoError& e) {
    console::writeErr("[Warning]: failed to list network interfaces. " + core::util::shown(e.what()) + "\n");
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

std::int32_t parsePort(const std::string& text) {
  const auto value = core::util::int_text::parseInt(text, 10);
  if (!value) throw core::util::NumberFormatError(core::util::int_text::formatErrorMessage(text, 10));
  if (*value < 0 || *value > 65535) throw core::util::IllegalArgumentError("port out of range:" + text);
  return *value;
}

int guarded(int (*program)(const std::vector<std::string>&, const GatewayProgramEnvironment&),
            const std::vector<std::string>& arguments) {
  try {
    return program(arguments, GatewayProgramEnvironment{});
  } catch (const std::exception& e) {
    // An error without a text still names what failed.
    const std::string text = core::util::shown(core::util::throwables::describe(e));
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

  const std::int32_t port = arguments.empty() ? kDefaultServerPort : parsePort(arguments.front());
  if (port == kDevicePort) {
    println("Warning: server port should not be the default udp port (16665) to avoid infinite loops");
  }
  println("\nRunning gateway server on port:\n  " + std::to_string(port));

  const auto& interfaces = interfacesOf(environment);
  std::vector<SocketAddress> targets;
  if (arguments.size() > 1) {
    targets = core::util::SocketAddresses::forStrings(arguments, 1, static_cast<int>(arguments.size()), kDevicePort);
  } else {
    // The lookup's own choice includes the loopback interface's address; a
    // relay that forwards there reaches the tools and gateways of this very
    // host, and through them itself.
    core::util::network::LookupAddresses::AddressList broadcasts;
    for (const auto& interface : listedInterfaces(interfaces)) {
      if (interface->isLoopback()) continue;
      core::util::network::LookupAddresses::getLookupAddress(*interface, core::util::OS::PLATFORM(), broadcasts);
    }
    for (const auto& address : broadcasts) {
      if (address.isV4()) targets.emplace_back(address, static_cast<std::uint16_t>(kDevicePort));
    }
  }
  println("\nForwarding broadcasts to: ");
  for (const SocketAddress& target : targets) println("  " + target.toString());

  println("\nServer is locally reachable at: ");
  for (const auto& address : core::util::network::InterfaceLookup::getAllHostAddresses(interfaces)) {
    if (address.isV4()) println("  " + address.toString() + ":" + std::to_string(port));
  }
  println("\n" + kDashes + "\n");

  core::io::gateway::GatewayOptions options;
  options.port = port;
  options.forwardAddresses = std::move(targets);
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
  if (arguments.empty()) {
    println("\nYou must specify at least one target address");
    return UdpGateway::kUsageStatus;
  }
  println("\nForwarding broadcasts to: ");
  const auto targets = core::util::SocketAddresses::forStrings(arguments, 0, static_cast<int>(arguments.size()),
                                                               UdpGateway::kDefaultServerPort);
  for (const SocketAddress& target : targets) println("  " + target.toString());

  core::io::gateway::GatewayOptions options;
  options.port = environment.clientPort;
  options.forwardAddresses = targets;
  options.gatewaySubAddress = kClientSubAddress;
  options.interfaces = &interfacesOf(environment);
  core::io::gateway::UdpGateway relay(std::move(options));
  waitForEnd(environment);
  println("Closing");
  return 0;
}

}  // namespace vaxo::gui::tools::gateway
