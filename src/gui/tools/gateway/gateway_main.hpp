#pragma once
// The entries of lumetra.so that the launchers vaxo-gateway and
// vaxo-gateway-client bind by name: each runs its program with the
// arguments after the program name and ends the process with its status,
// as the root command's entry does. They never return.

#include <string>
#include <vector>

namespace vaxo::gui::tools::gateway {

[[noreturn]] void gatewayMain(const std::vector<std::string>& arguments);
[[noreturn]] void gatewayClientMain(const std::vector<std::string>& arguments);

}  // namespace vaxo::gui::tools::gateway
