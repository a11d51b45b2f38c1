// lumetra.so: the whole program behind the launchers. Its one exported
// symbol creates the runtime; the entries below are what a launcher can
// call through it: the root command (vaxo), the two gateway programs
// (vaxo-gateway, vaxo-gateway-client) and the entry for the command lines
// of the tool's earlier generation, which no shipped launcher calls.
#include <array>

#include "gui/tools/cli/vaxo_cli.hpp"
#include "gui/tools/cli/vaxo_config_cli.hpp"
#include "gui/tools/gateway/gateway_main.hpp"
#include "runtime/runtime.hpp"

namespace {

void vaxoCliMain(const std::vector<std::string>& arguments) { vaxo::gui::tools::cli::VaxoCLI::main(arguments); }
void vaxoConfigCliMain(const std::vector<std::string>& arguments) {
  vaxo::gui::tools::cli::VaxoConfigCLI::main(arguments);
}

constexpr std::array kEntries = {
    vaxo::runtime::EntryPoint{LUMETRA_VAXO_CLI_CLASS, "main", LUMETRA_MAIN_SIGNATURE, vaxoCliMain},
    vaxo::runtime::EntryPoint{LUMETRA_GATEWAY_CLASS, "main", LUMETRA_MAIN_SIGNATURE,
                              vaxo::gui::tools::gateway::gatewayMain},
    vaxo::runtime::EntryPoint{LUMETRA_GATEWAY_CLIENT_CLASS, "main", LUMETRA_MAIN_SIGNATURE,
                              vaxo::gui::tools::gateway::gatewayClientMain},
    vaxo::runtime::EntryPoint{LUMETRA_VAXO_CONFIG_CLI_CLASS, "main", LUMETRA_MAIN_SIGNATURE, vaxoConfigCliMain},
};

}  // namespace

extern "C" __attribute__((visibility("default"))) std::int32_t lumetra_create_runtime(void** runtime,
                                                                                     lumetra_env** env,
                                                                                     lumetra_create_record* record) {
  return vaxo::runtime::createRuntime(runtime, env, record, kEntries);
}
