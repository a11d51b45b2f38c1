#pragma once
// The library side of the launcher interface: lumetra_create_runtime turns
// the launcher's "-D" options into process properties and hands out one
// environment whose operations build string arrays and call the static
// entries registered by the library.
//
// Handles are heap objects owned by the runtime; release frees strings and
// arrays (an array keeps copies of its strings) and ignores type handles.
// An exception escaping an entry is kept as the pending failure. One thread.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "launcher/abi/lumetra_abi.h"

namespace vaxo::runtime {

// A static entry taking the argument strings; it may end the process itself.
using EntryFunction = void (*)(const std::vector<std::string>& arguments);

struct EntryPoint {
  std::string_view type;       // slashed type name, "vaxo/gui/tools/cli/VaxoCLI"
  std::string_view name;       // "main"
  std::string_view signature;  // LUMETRA_MAIN_SIGNATURE
  EntryFunction function;
};

// Returns 0 and stores the handles on success; non-zero on a record of
// another version or an option it does not understand.
std::int32_t createRuntime(void** runtime, lumetra_env** env, const lumetra_create_record* record,
                           std::span<const EntryPoint> entries);

}  // namespace vaxo::runtime
