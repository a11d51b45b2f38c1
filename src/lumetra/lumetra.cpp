// lumetra.so: the whole program behind the launcher. Its one exported
// symbol creates the runtime; the entries below are what the launcher can
// call through it.
#include <array>

#include "gui/tools/cli/vaxo_cli.hpp"
#include "runtime/runtime.hpp"

namespace {

void vaxoCliMain(const std::vector<std::string>& arguments) { vaxo::gui::tools::cli::VaxoCLI::main(arguments); }

constexpr std::array kEntries = {
    vaxo::runtime::EntryPoint{"vaxo/gui/tools/cli/VaxoCLI", "main", LUMETRA_MAIN_SIGNATURE, vaxoCliMain},
};

}  // namespace

extern "C" __attribute__((visibility("default"))) std::int32_t lumetra_create_runtime(void** runtime,
                                                                                     lumetra_env** env,
                                                                                     lumetra_create_record* record) {
  return vaxo::runtime::createRuntime(runtime, env, record, kEntries);
}
