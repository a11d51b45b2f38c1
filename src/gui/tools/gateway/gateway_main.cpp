#include "gui/tools/gateway/gateway_main.hpp"

#include <cstdlib>

#include "gui/tools/exit_hook.hpp"
#include "gui/tools/gateway/gateway_program.hpp"
#include "util/console.hpp"

namespace vaxo::gui::tools::gateway {
namespace {

[[noreturn]] void runToTheEnd(int (*program)(const std::vector<std::string>&),
                              const std::vector<std::string>& arguments) {
  // Before the relay starts its threads, so that they inherit the mask and
  // an end request reaches the exit hook instead of interrupting one of them.
  ExitHook::blockEndSignals();
  std::exit(vaxo::util::console::finishStandardOutput(program(arguments)));
}

}  // namespace

void gatewayMain(const std::vector<std::string>& arguments) { runToTheEnd(&UdpGateway::main, arguments); }

void gatewayClientMain(const std::vector<std::string>& arguments) {
  runToTheEnd(&UdpGatewayClient::main, arguments);
}

}  // namespace vaxo::gui::tools::gateway
