// The minimal JSON float encoders against std::to_chars (shortest form) on
// the same values in the same run: ours append to a RepeatedByte as the JSON
// sink does, the peer writes into a plain character buffer.

#include <benchmark/benchmark.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "support/ratio_reporter.hpp"
#include "wirelet/json_encoding.hpp"

namespace {

using vaxo::wirelet::JsonEncoding;
using vaxo::wirelet::RepeatedByte;

constexpr std::size_t kValues = 4096;

// Random bit patterns taken as floating-point values, so the exponents spread over the whole
// range, from tiny to huge. Infinities and NaNs are dropped and drawn again: about 1 in 2048
// patterns for double, 1 in 256 for float.
template <class F>
std::vector<F> randomBits() {
  std::mt19937_64 random(1);
  std::vector<F> values;
  while (values.size() < kValues) {
    F v;
    if constexpr (sizeof(F) == 8) {
      v = std::bit_cast<F>(random());
    } else {
      // A float takes the low 32 bits of each 64-bit draw.
      v = std::bit_cast<F>(static_cast<std::uint32_t>(random()));
    }
    if (std::isfinite(v)) values.push_back(v);
  }
  return values;
}

// Readings as a module reports them: moderate magnitudes, full precision.
template <class F>
std::vector<F> readings() {
  // Values are drawn as double and then converted, so with the same seed the float list is the
  // double list rounded to float.
  std::mt19937_64 random(2);
  std::uniform_real_distribution<double> value(-1000.0, 1000.0);
  std::vector<F> values;
  while (values.size() < kValues) values.push_back(static_cast<F>(value(random)));
  return values;
}

// Appends all values back to back, without separators, as the peer does.
template <class F>
void ours(benchmark::State& state, const std::vector<F>& values) {
  JsonEncoding::MinimalFloatEncoder encoder;
  RepeatedByte out;
  // Room for 4096 * 26 = 106496 bytes is set aside before the timing, to keep buffer growth out of
  // the loop.
  out.reserve(static_cast<std::int32_t>(kValues * 26));
  for (auto _ : state) {
    // Each iteration starts from empty text; otherwise the output would grow with the number of
    // iterations.
    out.clear();
    for (F v : values) {
      if constexpr (sizeof(F) == 8) {
        encoder.writeDouble(v, out);
      } else {
        encoder.writeFloat(v, out);
      }
    }
    // Hands the buffer's address to the optimizer barrier; the clobber after it then makes the
    // written bytes count as used, so the stores stay.
    benchmark::DoNotOptimize(out.array());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(values.size()));
}

template <class F>
void peer(benchmark::State& state, const std::vector<F>& values) {
  // The longest shortest form of a double, such as -2.2250738585072014e-308, has 24 characters, so
  // 26 per value is enough for the whole list.
  std::vector<char> buffer(kValues * 26);
  for (auto _ : state) {
    char* p = buffer.data();
    char* const end = buffer.data() + buffer.size();
    // Each call continues where the previous one stopped.
    for (F v : values) p = std::to_chars(p, end, v).ptr;
    benchmark::DoNotOptimize(p);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(values.size()));
}

// Filled during static initialization, before main runs a benchmark, and read by both sides, so
// generating the values is never timed.
const std::vector<double> kDoubleBits = randomBits<double>();
const std::vector<float> kFloatBits = randomBits<float>();
const std::vector<double> kDoubleReadings = readings<double>();
const std::vector<float> kFloatReadings = readings<float>();

// BENCHMARK registers a function that takes only the state, so each wrapper binds one template to
// one list.
void doubleBitsOurs(benchmark::State& s) { ours(s, kDoubleBits); }
void doubleBitsPeer(benchmark::State& s) { peer(s, kDoubleBits); }
void floatBitsOurs(benchmark::State& s) { ours(s, kFloatBits); }
void floatBitsPeer(benchmark::State& s) { peer(s, kFloatBits); }
void doubleReadingsOurs(benchmark::State& s) { ours(s, kDoubleReadings); }
void doubleReadingsPeer(benchmark::State& s) { peer(s, kDoubleReadings); }
void floatReadingsOurs(benchmark::State& s) { ours(s, kFloatReadings); }
void floatReadingsPeer(benchmark::State& s) { peer(s, kFloatReadings); }

BENCHMARK(doubleBitsOurs)->Name("double_random_bits/ours");
BENCHMARK(doubleBitsPeer)->Name("double_random_bits/peer");
BENCHMARK(floatBitsOurs)->Name("float_random_bits/ours");
BENCHMARK(floatBitsPeer)->Name("float_random_bits/peer");
BENCHMARK(doubleReadingsOurs)->Name("double_readings/ours");
BENCHMARK(doubleReadingsPeer)->Name("double_readings/peer");
BENCHMARK(floatReadingsOurs)->Name("float_readings/ours");
BENCHMARK(floatReadingsPeer)->Name("float_readings/peer");

}  // namespace

int main(int argc, char** argv) { return vaxo::bench::runWithRatios(argc, argv); }
