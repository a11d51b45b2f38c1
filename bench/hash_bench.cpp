// CityHash64 (ours) against xxHash's XXH64 and XXH3 (64-bit) and against
// std::hash of a string_view, on inputs of 8 bytes to 4 KiB: the text cache
// hashes every string field it is asked for, so short inputs matter most.
// xxHash is compiled into this file (XXH_INLINE_ALL), so the compiler may
// inline it as it may inline ours, instead of calling through the shared
// library.

#include <benchmark/benchmark.h>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include <cstddef>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "hashing/city_hash.hpp"
#include "support/ratio_reporter.hpp"

namespace {

std::vector<std::byte> input(std::size_t size) {
  std::vector<std::byte> bytes(size);
  std::mt19937 random(static_cast<unsigned>(size));
  for (auto& b : bytes) b = static_cast<std::byte>(random());
  return bytes;
}

void city(benchmark::State& state, std::size_t size) {
  const auto bytes = input(size);
  for (auto _ : state) {
    benchmark::DoNotOptimize(bytes.data());
    benchmark::DoNotOptimize(vaxo::hashing::cityHash64(bytes));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(size));
}

void xxh64(benchmark::State& state, std::size_t size) {
  const auto bytes = input(size);
  for (auto _ : state) {
    benchmark::DoNotOptimize(bytes.data());
    benchmark::DoNotOptimize(XXH64(bytes.data(), bytes.size(), 0));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(size));
}

void xxh3(benchmark::State& state, std::size_t size) {
  const auto bytes = input(size);
  for (auto _ : state) {
    benchmark::DoNotOptimize(bytes.data());
    benchmark::DoNotOptimize(XXH3_64bits(bytes.data(), bytes.size()));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(size));
}

void stdHash(benchmark::State& state, std::size_t size) {
  const auto bytes = input(size);
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  for (auto _ : state) {
    benchmark::DoNotOptimize(text.data());
    benchmark::DoNotOptimize(std::hash<std::string_view>{}(text));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(size));
}

const int registered = [] {
  for (const std::size_t size : {8U, 16U, 24U, 32U, 48U, 64U, 128U, 256U, 1024U, 4096U}) {
    const std::string n = std::to_string(size);
    benchmark::RegisterBenchmark(("xxh64/" + n + "B/ours").c_str(), city, size);
    benchmark::RegisterBenchmark(("xxh64/" + n + "B/peer").c_str(), xxh64, size);
    benchmark::RegisterBenchmark(("xxh3/" + n + "B/ours").c_str(), city, size);
    benchmark::RegisterBenchmark(("xxh3/" + n + "B/peer").c_str(), xxh3, size);
    benchmark::RegisterBenchmark(("std_hash/" + n + "B/ours").c_str(), city, size);
    benchmark::RegisterBenchmark(("std_hash/" + n + "B/peer").c_str(), stdHash, size);
  }
  return 0;
}();

}  // namespace

int main(int argc, char** argv) { return vaxo::bench::runWithRatios(argc, argv); }
