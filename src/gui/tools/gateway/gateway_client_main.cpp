// vaxo-gateway-client: the gateway client program.
#include <string>
#include <vector>

#include "gui/tools/exit_hook.hpp"
#include "gui/tools/gateway/gateway_program.hpp"

int main(int argc, char** argv) {
  // Before the relay starts its threads, so that they inherit the mask and
  // an end request reaches the exit hook instead of interrupting one of them.
  vaxo::gui::tools::ExitHook::blockEndSignals();
  return vaxo::gui::tools::gateway::UdpGatewayClient::main(std::vector<std::string>(argv + 1, argv + argc));
}
