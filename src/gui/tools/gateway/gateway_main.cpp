// vaxo-gateway: the gateway server program.
#include <string>
#include <vector>

#include "gui/tools/gateway_program.hpp"

int main(int argc, char** argv) {
  return vaxo::gui::tools::UdpGateway::main(std::vector<std::string>(argv + 1, argv + argc));
}
