/*
 * A launcher of someone else's making, for the tests: it loads the given
 * lumetra.so by path, creates the runtime with the executable path it is
 * told (relative ones included), changes into the given directory and runs
 * the root command with the remaining arguments.
 *
 *   foreign_launcher <lumetra.so> <working directory> <executable path> <argument>...
 */
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "launcher/abi/lumetra_abi.h"

int main(int argc, char** argv) {
  if (argc < 4) {
    fprintf(stderr, "usage: %s LUMETRA DIRECTORY EXECUTABLE [ARGUMENT]...\n", argv[0]);
    return 2;
  }
  static char executable[4096];
  snprintf(executable, sizeof executable, "-Dlauncher.executablePath=%s", argv[3]);
  lumetra_option options[] = {{executable, NULL}, {"-Dlauncher.displayName=vaxo", NULL}};
  lumetra_create_record record = {LUMETRA_RUNTIME_VERSION, 2, options, 0};
  void* library = dlopen(argv[1], RTLD_LAZY);
  if (library == NULL || chdir(argv[2]) != 0) {
    fprintf(stderr, "cannot load %s or enter %s\n", argv[1], argv[2]);
    return 2;
  }
  void* symbol = dlsym(library, LUMETRA_CREATE_RUNTIME_SYMBOL);
  lumetra_create_runtime_fn create;
  memcpy(&create, &symbol, sizeof create);
  void* runtime = NULL;
  lumetra_env* env = NULL;
  if (symbol == NULL || create(&runtime, &env, &record) != 0) return 2;
  const struct lumetra_env_ops* ops = env->ops;
  lumetra_ref stringType = ops->find_type(env, LUMETRA_STRING_TYPE);
  lumetra_ref array = ops->new_array(env, argc - 4, stringType, NULL);
  for (int i = 4; i < argc; ++i) ops->set_element(env, array, i - 4, ops->new_string(env, argv[i]));
  lumetra_ref type = ops->find_type(env, LUMETRA_VAXO_CLI_CLASS);
  lumetra_entry_id entry = ops->find_static_entry(env, type, "main", LUMETRA_MAIN_SIGNATURE);
  if (entry == NULL) return 2;
  ops->call_static(env, type, entry, array);
  return 2; /* the entry ends the process itself */
}
