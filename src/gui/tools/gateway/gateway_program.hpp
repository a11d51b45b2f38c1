#pragma once
// The two UDP gateway programs, each a console program of its own beside
// vaxo: the gateway server (UdpGateway) runs in the modules' network and
// looks to remote clients like one module endpoint with many sub-addresses;
// the gateway client (UdpGatewayClient) runs far from the modules, listens
// on the module port 16665 and relays what local tools send there to one or
// more gateway servers.
//
// Both read their arguments by position, print plain text on standard
// output, relay until SIGINT or SIGTERM (noticed at once, at most one
// second later), print "Closing" and end with status 0. The client without
// a target prints its usage and ends with status 2 (kUsageStatus), as a
// usage error. main() catches every error, prints its message on standard
// error and returns 1; run() lets it through and returns the status. What run() takes from the outside (interfaces, the
// client's port, the wait) is injectable, so tests relay on 127.0.0.1 only.
//
//   vaxo-gateway 16660 127.0.0.1:17001        # server on 16660, one module endpoint
//   vaxo-gateway-client 10.0.0.7               # client, server at 10.0.0.7:16660

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vaxo::util::network {
class InterfaceEnumerator;
}

namespace vaxo::gui::tools::gateway {

struct GatewayProgramEnvironment {
  // The interfaces whose broadcast and host addresses the server prints and
  // uses; nullptr: the host's own.
  const vaxo::util::network::InterfaceEnumerator* interfaces = nullptr;
  // The client's listening port.
  std::int32_t clientPort = 16665;
  // Blocks until the program is to end; empty: UdpGateway::waitUntilCtrlC.
  std::function<void()> waitForEnd;
};

class UdpGateway {
 public:
  static constexpr std::int32_t kDefaultServerPort = 16660;
  static constexpr std::int32_t kDevicePort = 16665;
  static constexpr std::int32_t kServerSubAddress = 16382;
  // The exit status of a program told nothing to relay to.
  static constexpr int kUsageStatus = 2;

  // Arguments: [server-port] [ip(:port)]...; targets default to port 16665,
  // and without targets to the lookup target of every network of the host
  // but the loopback one (util::network::HostNetwork), followed as the
  // networks change. A target's port is 1 to 65535; "--help" or "-h"
  // prints the usage and returns 0.
  static int main(const std::vector<std::string>& arguments);
  // Returns the exit status, 0 once it has relayed until the end.
  static int run(const std::vector<std::string>& arguments, const GatewayProgramEnvironment& environment);

  // Blocks until SIGINT or SIGTERM clears the process's running flag.
  static void waitUntilCtrlC();
};

class UdpGatewayClient {
 public:
  static constexpr std::int32_t kClientSubAddress = 16381;

  // Arguments: ip(:port)...; ports default to 16660. Without arguments it
  // prints its usage and returns UdpGateway::kUsageStatus at once; with
  // "--help" or "-h" it prints its usage and returns 0. It relays no
  // broadcast another gateway forwarded (GatewayRelay).
  static int main(const std::vector<std::string>& arguments);
  // Returns the exit status: 0 once it has relayed until the end,
  // UdpGateway::kUsageStatus without a target.
  static int run(const std::vector<std::string>& arguments, const GatewayProgramEnvironment& environment);
};

}  // namespace vaxo::gui::tools::gateway
