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

#include <cfenv>
#include <cmath>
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

using Unary = double (*)(double);
using Binary = double (*)(double, double);

}  // namespace

extern "C" {

double acos(double x) noexcept {
  static const Unary f = bind<Unary>("acos");
  return f(x);
}
double asin(double x) noexcept {
  static const Unary f = bind<Unary>("asin");
  return f(x);
}
double atan(double x) noexcept {
  static const Unary f = bind<Unary>("atan");
  return f(x);
}
double atan2(double y, double x) noexcept {
  static const Binary f = bind<Binary>("atan2");
  return f(y, x);
}
double cos(double x) noexcept {
  static const Unary f = bind<Unary>("cos");
  return f(x);
}
double cosh(double x) noexcept {
  static const Unary f = bind<Unary>("cosh");
  return f(x);
}
double exp(double x) noexcept {
  static const Unary f = bind<Unary>("exp");
  return f(x);
}
int fegetround() noexcept {
  using Get = int (*)();
  static const Get f = bind<Get>("fegetround");
  return f();
}
int fesetround(int mode) noexcept {
  using Set = int (*)(int);
  static const Set f = bind<Set>("fesetround");
  return f(mode);
}
double fmax(double x, double y) noexcept {
  static const Binary f = bind<Binary>("fmax");
  return f(x, y);
}
double fmin(double x, double y) noexcept {
  static const Binary f = bind<Binary>("fmin");
  return f(x, y);
}
double fmod(double x, double y) noexcept {
  static const Binary f = bind<Binary>("fmod");
  return f(x, y);
}
double ldexp(double x, int exponent) noexcept {
  using Scale = double (*)(double, int);
  static const Scale f = bind<Scale>("ldexp");
  return f(x, exponent);
}
double log(double x) noexcept {
  static const Unary f = bind<Unary>("log");
  return f(x);
}
double log10(double x) noexcept {
  static const Unary f = bind<Unary>("log10");
  return f(x);
}
double pow(double x, double y) noexcept {
  static const Binary f = bind<Binary>("pow");
  return f(x, y);
}
double round(double x) noexcept {
  static const Unary f = bind<Unary>("round");
  return f(x);
}
double sin(double x) noexcept {
  static const Unary f = bind<Unary>("sin");
  return f(x);
}
void sincos(double x, double* sine, double* cosine) noexcept {
  using SinCos = void (*)(double, double*, double*);
  static const SinCos f = bind<SinCos>("sincos");
  f(x, sine, cosine);
}
double sinh(double x) noexcept {
  static const Unary f = bind<Unary>("sinh");
  return f(x);
}
double sqrt(double x) noexcept {
  static const Unary f = bind<Unary>("sqrt");
  return f(x);
}
float sqrtf(float x) noexcept {
  using UnaryFloat = float (*)(float);
  static const UnaryFloat f = bind<UnaryFloat>("sqrtf");
  return f(x);
}
double tan(double x) noexcept {
  static const Unary f = bind<Unary>("tan");
  return f(x);
}
double tanh(double x) noexcept {
  static const Unary f = bind<Unary>("tanh");
  return f(x);
}

}  // extern "C"
