/*
 * vaxo: the launcher. It holds none of the program's logic: it finds its own
 * path, loads lumetra.so through the dynamic loader, creates the library's
 * runtime with the fixed options below and calls the root command's static
 * main with the arguments. Everything it reports goes to standard error as
 * one "[ERROR] " line. Links the C library and the dynamic loader only.
 *
 * The gateway programs are this launcher bound to another entry of the
 * library: the build compiles it again with VAXO_LAUNCHER_MAIN_CLASS,
 * VAXO_LAUNCHER_NATIVE_METHOD and VAXO_LAUNCHER_DISPLAY_NAME set, so the
 * program's code exists once, in lumetra.so.
 */
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "launcher/abi/lumetra_abi.h"

enum { kPathBufferSize = 4096, kClassNameBufferSize = 512, kOptionCount = 11 };

#ifndef VAXO_LAUNCHER_MAIN_CLASS
#define VAXO_LAUNCHER_MAIN_CLASS "vaxo.gui.tools.cli.VaxoCLI"
#define VAXO_LAUNCHER_NATIVE_METHOD "run_vaxo_gui_tools_cli_VaxoCLI_main"
#define VAXO_LAUNCHER_DISPLAY_NAME "vaxo"
#endif

static const char kMainClass[] = VAXO_LAUNCHER_MAIN_CLASS;

static void report(const char* message) { fprintf(stderr, "[ERROR] %s\n", message); }

/* Ends the process when the dynamic loader gave no handle. */
static void* checkNotNull(void* handle) {
  if (handle == NULL) {
    const char* why = dlerror();
    fprintf(stderr, "[ERROR] %s\n", why != NULL ? why : "unknown dynamic loader error");
    exit(1);
  }
  return handle;
}

/* A new text of a followed by b; an absent part counts as empty. */
static char* concat(const char* a, const char* b) {
  if (a == NULL) a = "";
  if (b == NULL) b = "";
  size_t la = strlen(a);
  size_t lb = strlen(b);
  char* out = malloc(la + lb + 1);
  if (out == NULL) return NULL;
  memcpy(out, a, la);
  memcpy(out + la, b, lb + 1);
  return out;
}

/* The executable's own path, newly allocated, or NULL. */
static char* getExecutablePath(void) {
  char buffer[kPathBufferSize];
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer);
  if (n < 0 || n > kPathBufferSize - 1) return NULL;
  buffer[n] = '\0';
  return strdup(buffer);
}

static int main_entry_point(int argc, char** argv) {
  char* path = getExecutablePath();
  if (path == NULL) report("Could not determine executable path.");
  char* executableOption = concat("-Dlauncher.executablePath=", path);
  free(path);

  lumetra_option options[kOptionCount] = {
      {"-Dpicocli.ansi=tty", NULL},
      {"-Dfile.encoding=UTF-8", NULL},
      {"-Dnative.encoding=UTF-8", NULL},
      {"-Dsun.jnu.encoding=UTF-8", NULL},
      {executableOption, NULL},
      {"-Dlauncher.mainClass=" VAXO_LAUNCHER_MAIN_CLASS, NULL},
      {"-Dlauncher.displayName=" VAXO_LAUNCHER_DISPLAY_NAME, NULL},
      {"-Dlauncher.imageName=lumetra", NULL},
      {"-Dlauncher.nativeMethod=" VAXO_LAUNCHER_NATIVE_METHOD, NULL},
      {"-Dvaxo.gc.eden=32m", NULL},
      {"-Dvaxo.gc.survivor=8m", NULL},
  };
  lumetra_create_record record = {LUMETRA_RUNTIME_VERSION, kOptionCount, options, 0};

  void* library = checkNotNull(dlopen("lumetra.so", RTLD_LAZY));
  void* symbol = checkNotNull(dlsym(library, LUMETRA_CREATE_RUNTIME_SYMBOL));
  lumetra_create_runtime_fn create;
  memcpy(&create, &symbol, sizeof create); /* object to function pointer, as dlsym requires */

  void* runtime = NULL;
  lumetra_env* env = NULL;
  if (create(&runtime, &env, &record) != 0) {
    report("Failed to create the lumetra runtime.");
    return 1;
  }
  free(executableOption);
  const struct lumetra_env_ops* ops = env->ops;

  lumetra_ref stringType = ops->find_type(env, LUMETRA_STRING_TYPE);
  if (stringType == NULL) {
    report("Failed to find " LUMETRA_STRING_TYPE " class");
    return 1;
  }
  int count = argc < 1 ? 0 : argc - 1;
  lumetra_ref array = ops->new_array(env, count, stringType, NULL);
  if (array == NULL) {
    report("Failed to create String array");
    ops->release(env, stringType);
    return 1;
  }
  for (int i = 0; i < count; ++i) {
    lumetra_ref arg = ops->new_string(env, argv[i + 1]);
    if (arg == NULL) {
      fprintf(stderr, "[ERROR] Failed to create string for argument %d\n", i);
      ops->release(env, array);
      ops->release(env, stringType);
      return 1;
    }
    ops->set_element(env, array, i, arg);
    ops->release(env, arg);
  }
  ops->release(env, stringType);

  char className[kClassNameBufferSize];
  snprintf(className, sizeof className, "%s", kMainClass);
  for (char* c = className; *c != '\0'; ++c) {
    if (*c == '.') *c = '/';
  }
  lumetra_ref mainClass = ops->find_type(env, className);
  if (mainClass == NULL) {
    fprintf(stderr, "[ERROR] Failed to find main class: %s\n", className);
    ops->release(env, array);
    return 1;
  }
  lumetra_entry_id mainEntry = ops->find_static_entry(env, mainClass, "main", LUMETRA_MAIN_SIGNATURE);
  if (mainEntry == NULL) {
    report("Failed to find main method in " VAXO_LAUNCHER_MAIN_CLASS ". Ensure the signature matches "
           "public static void main(String[] args)");
    if (ops->failure_pending(env)) {
      ops->describe_failure(env);
      ops->clear_failure(env);
    }
    ops->release(env, array);
    ops->release(env, mainClass);
    return 1;
  }
  ops->call_static(env, mainClass, mainEntry, array);
  int result = 0;
  if (ops->failure_pending(env)) {
    report("Exception occurred during main method execution");
    ops->describe_failure(env);
    ops->clear_failure(env);
    result = 1;
  }
  ops->release(env, array);
  ops->release(env, mainClass);
  return result;
}

int main(int argc, char** argv) { return main_entry_point(argc, argv); }
