/*
 * The C interface between the vaxo launcher and lumetra.so.
 *
 * The launcher loads the library by name, calls lumetra_create_runtime with a
 * creation record, and from then on talks to the runtime only through the
 * environment's table of operations: it builds an array of strings from its
 * arguments, looks up the entry class and its static "main", and calls it.
 * Handles are opaque; the runtime owns every object they name. Failures raised
 * inside an entry stay pending in the environment until described or cleared.
 * One thread: the runtime is created and used on the process's main thread.
 */
#ifndef VAXO_LAUNCHER_LUMETRA_ABI_H
#define VAXO_LAUNCHER_LUMETRA_ABI_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define LUMETRA_RUNTIME_VERSION 0x10008
#define LUMETRA_CREATE_RUNTIME_SYMBOL "lumetra_create_runtime"
#define LUMETRA_STRING_TYPE "vaxo/runtime/String"
#define LUMETRA_MAIN_SIGNATURE "([Lvaxo/runtime/String;)V"

/* The entry classes of lumetra.so, each with a static "main" of the
 * signature above: the root command, which the launcher vaxo binds, the
 * gateway server and client, which the launchers vaxo-gateway and
 * vaxo-gateway-client bind, and the entry for the command lines of the
 * tool's earlier generation, which no shipped launcher binds. Adding an
 * entry leaves the interface and its version as they are. */
#define LUMETRA_VAXO_CLI_CLASS "vaxo/gui/tools/cli/VaxoCLI"
#define LUMETRA_GATEWAY_CLASS "vaxo/gui/tools/UdpGateway"
#define LUMETRA_GATEWAY_CLIENT_CLASS "vaxo/gui/tools/UdpGatewayClient"
#define LUMETRA_VAXO_CONFIG_CLI_CLASS "vaxo/gui/tools/cli/VaxoConfigCLI"

typedef struct lumetra_object* lumetra_ref;
typedef struct lumetra_entry* lumetra_entry_id;

typedef struct {
  char* text;  /* "-D" key "=" value */
  void* extra; /* unused, kept for layout stability */
} lumetra_option;

typedef struct {
  int32_t version;
  int32_t option_count;
  lumetra_option* options;
  uint8_t ignore_unrecognized;
} lumetra_create_record;

struct lumetra_env_ops;
typedef struct {
  const struct lumetra_env_ops* ops;
} lumetra_env;

struct lumetra_env_ops {
  lumetra_ref (*find_type)(lumetra_env* env, const char* slashed_name);
  lumetra_ref (*new_array)(lumetra_env* env, int32_t length, lumetra_ref element_type, lumetra_ref initial);
  lumetra_ref (*new_string)(lumetra_env* env, const char* utf8);
  void (*set_element)(lumetra_env* env, lumetra_ref array, int32_t index, lumetra_ref value);
  void (*release)(lumetra_env* env, lumetra_ref ref);
  lumetra_entry_id (*find_static_entry)(lumetra_env* env, lumetra_ref type, const char* name, const char* signature);
  void (*call_static)(lumetra_env* env, lumetra_ref type, lumetra_entry_id entry, lumetra_ref argument);
  uint8_t (*failure_pending)(lumetra_env* env);
  void (*describe_failure)(lumetra_env* env);
  void (*clear_failure)(lumetra_env* env);
};

typedef int32_t (*lumetra_create_runtime_fn)(void** runtime, lumetra_env** env, lumetra_create_record* record);

#ifdef __cplusplus
}
#endif

#endif
