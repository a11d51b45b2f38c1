// The math functions that lumetra.so calls, bound to libm.so.6 on first use.
//
// Each function below takes the place of libm's for the whole library and
// forwards to the real one, which it looks up the first time it runs; libm
// itself is loaded with the first of them. A start that computes nothing (a
// version answer, usage help, a command that fails on its options) then maps
// and relocates one library fewer. The link asks for libm only where a call
// is not covered here, so a function missing from this list still works: it
// binds to libm as before, and the start pays for loading it again (the
// installed layout test notices).
//
// Any thread may make the first call: the lookup is a function-local static.
// After it a call costs what a call through the PLT did. libm.so.6 comes
// with the C library this process already runs on; if it cannot be loaded
// or lacks a function, the process aborts, as the dynamic loader would have
// refused to start it.
#include <dlfcn.h>
#include <gnu/lib-names.h>

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace {

void* libm() {
  static void* const handle = [] {
    void* loaded = dlopen(LIBM_SO, RTLD_LAZY);
    if (loaded == nullptr) std::abort();
    return loaded;
  }();
  return handle;
}

template <typename Function>
Function bind(const char* name) {
  void* symbol = dlsym(libm(), name);
  if (symbol == nullptr) std::abort();
  Function function;
  std::memcpy(&function, &symbol, sizeof function);  // object to function pointer, as dlsym requires
  return function;
}

// A name known when the code is compiled, as a template argument.
template <std::size_t N>
struct Name {
  // Implicit, so that a string literal can stand as the argument.
  constexpr Name(const char (&text)[N]) { std::copy_n(text, N, chars); }
  char chars[N];
};

// The real function's address, found on the first call from any thread.
template <Name kName, typename Result, typename... Arguments>
Result forward(Arguments... arguments) {
  using Function = Result (*)(Arguments...);
  static const Function function = bind<Function>(kName.chars);
  return function(arguments...);
}

}  // namespace

extern "C" {

double acos(double x) noexcept { return forward<"acos", double>(x); }
double asin(double x) noexcept { return forward<"asin", double>(x); }
double atan(double x) noexcept { return forward<"atan", double>(x); }
double atan2(double y, double x) noexcept { return forward<"atan2", double>(y, x); }
double cos(double x) noexcept { return forward<"cos", double>(x); }
double cosh(double x) noexcept { return forward<"cosh", double>(x); }
double exp(double x) noexcept { return forward<"exp", double>(x); }
int fegetround() noexcept { return forward<"fegetround", int>(); }
int fesetround(int mode) noexcept { return forward<"fesetround", int>(mode); }
double fmax(double x, double y) noexcept { return forward<"fmax", double>(x, y); }
double fmin(double x, double y) noexcept { return forward<"fmin", double>(x, y); }
double fmod(double x, double y) noexcept { return forward<"fmod", double>(x, y); }
double ldexp(double x, int exponent) noexcept { return forward<"ldexp", double>(x, exponent); }
double log(double x) noexcept { return forward<"log", double>(x); }
double log10(double x) noexcept { return forward<"log10", double>(x); }
double pow(double x, double y) noexcept { return forward<"pow", double>(x, y); }
double round(double x) noexcept { return forward<"round", double>(x); }
double sin(double x) noexcept { return forward<"sin", double>(x); }
void sincos(double x, double* sine, double* cosine) noexcept { return forward<"sincos", void>(x, sine, cosine); }
double sinh(double x) noexcept { return forward<"sinh", double>(x); }
double sqrt(double x) noexcept { return forward<"sqrt", double>(x); }
float sqrtf(float x) noexcept { return forward<"sqrtf", float>(x); }
double tan(double x) noexcept { return forward<"tan", double>(x); }
double tanh(double x) noexcept { return forward<"tanh", double>(x); }

}  // extern "C"
