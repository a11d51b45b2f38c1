#pragma once
// The decoders' libraries, loaded when the first image of their format is
// read rather than with the program (a run that reads none loads them not
// at all), and never closed.

#include <dlfcn.h>

#include <string>

namespace vaxo::importers {

// Sets `function` to the library's symbol `name`; false when it has none.
template <typename F>
bool resolve(void* library, const char* name, F& function) {
  function = reinterpret_cast<F>(dlsym(library, name));
  return function != nullptr;
}

// Why the library that decodes format (its file name) cannot be used, from
// the loader's last error.
inline std::string loadFailure(const char* library, const char* format) {
  const char* why = dlerror();
  return std::string(library) + ", which decodes " + format + " images, cannot be loaded: " +
         (why != nullptr ? why : "unknown error");
}

}  // namespace vaxo::importers
