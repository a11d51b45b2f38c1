#pragma once
// The decoders' libraries, loaded when the first image of their format is
// read rather than with the program (a run that reads none loads them not
// at all), and never closed.

#include <dlfcn.h>

namespace vaxo::importers {

// Sets `function` to the library's symbol `name`; false when it has none.
template <typename F>
bool resolve(void* library, const char* name, F& function) {
  function = reinterpret_cast<F>(dlsym(library, name));
  return function != nullptr;
}

}  // namespace vaxo::importers
