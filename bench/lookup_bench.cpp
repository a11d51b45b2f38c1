// The lookup the `lookup` command runs (ten info requests 50 ms apart to
// sub-address 16383, a fresh lookup per run) against N simulated modules
// behind one endpoint: the simulator's own UDP device server on 127.0.0.1,
// the lookup's socket bound to 127.0.0.1 too, so no broadcast leaves the
// machine. Each iteration is one run; its time is how long the registry
// took to hold all N modules. Counters: complete = runs whose final
// snapshot held every module, of runs; lost = modules missing, summed.
//
//   build-bench/bench/lookup_bench --benchmark_counters_tabular=true

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "core/device/imitation_device_wrapper.hpp"
#include "core/device_lookup.hpp"
#include "support/loopback_simulator.hpp"

namespace {

using namespace vaxo::core;
namespace util = vaxo::util;
using Clock = std::chrono::steady_clock;

const util::IpAddress kLocal = util::IpAddress::v4(0x7F000001);

// N modules behind one device server.
vaxo::bench::LoopbackSimulator simulatorOf(int modules) {
  device::ImitationDeviceWrapper::DeviceList devices;
  for (int i = 0; i < modules; ++i) {
    auto module = device::ImitationDevice::forSocketAddress(util::SocketAddress(kLocal, 16665));
    module->setFamily("Bench").setName("M" + std::to_string(i));
    devices.push_back(std::move(module));
  }
  return vaxo::bench::LoopbackSimulator(std::move(devices), 0x1234);
}

void BM_LookupFindsAll(benchmark::State& state) {
  const auto modules = static_cast<std::size_t>(state.range(0));
  const auto simulator = simulatorOf(static_cast<int>(modules));
  DeviceLookup::Options options;
  options.port = simulator.port();
  options.socket.bindAddress = kLocal;
  const util::IpAddress targets[] = {kLocal};
  int runs = 0;
  int complete = 0;
  std::size_t lost = 0;
  for (auto _ : state) {
    DeviceLookup lookup(ipc::network::ConnectionFactory::UDP, options);
    lookup.setAddresses(targets);
    lookup.getChannels().startAll();
    const Clock::time_point start = Clock::now();
    std::optional<Clock::duration> toAll;
    for (int request = 0; request < 10; ++request) {
      lookup.requestInfo();
      const Clock::time_point pauseEnd = Clock::now() + std::chrono::milliseconds(50);
      while (Clock::now() < pauseEnd) {
        if (!toAll && lookup.getRegistry().size() >= modules) toAll = Clock::now() - start;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    }
    const std::size_t found = lookup.getRegistry().getDevicesSorted().size();
    lookup.getChannels().shutdownAll();
    ++runs;
    if (found == modules) ++complete;
    lost += modules - std::min(found, modules);
    state.SetIterationTime(std::chrono::duration<double>(toAll.value_or(Clock::now() - start)).count());
  }
  state.counters["complete"] = complete;
  state.counters["runs"] = runs;
  state.counters["lost"] = static_cast<double>(lost);
}

BENCHMARK(BM_LookupFindsAll)->Arg(200)->Arg(1000)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
