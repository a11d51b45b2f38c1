// vaxo-gateway-client: the gateway client program.
#include <string>
#include <vector>

#include "gui/tools/gateway_program.hpp"

int main(int argc, char** argv) {
  return vaxo::gui::tools::UdpGatewayClient::main(std::vector<std::string>(argv + 1, argv + argc));
}
