// Replaying a group log against the width of its address map. A map-only
// log (no entry at all) of 1,024 to 32,767 modules, and one where every
// module sends one feedback packet (one full group), each replayed by the
// group log reader as `log convert` does. The growth table printed first
// gives, per width, the time and the peak memory of a child process that
// replays the log, and their ratios to the width before: the map-only log
// should stay flat (trees are made for the modules that send), the full
// group grow with the width (one tree and one record per sender). The
// cases time the replays.

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>

#include "core/io/binary/vaxolog/log_format.hpp"
#include "core/ipc/group/group_log_reader.hpp"
#include "protocol/protos/core/root_message.hpp"
#include "support/temp_files.hpp"

namespace {

namespace vaxolog = vaxo::core::io::binary::vaxolog;
using vaxo::core::ipc::group::GroupLogReader;

constexpr std::int32_t kWidths[] = {1024, 4096, 16384, 32767};

void put(std::string& out, std::uint64_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<char>(value >> (8 * i)));
}

std::uint64_t address(std::int32_t i) {
  return (std::uint64_t{16665} << 32) | ((10U << 24) + 1U + static_cast<std::uint32_t>(i));
}

// The frame of a reply to a feedback poll.
std::string feedbackFrame() {
  vaxo::protocol::protos::core::RootMessage root;
  root.getMutableEcho().setSequenceNumber(1).setTxTime(2);
  root.getMutableFeedback().setVoltage(24.0f);
  const auto bytes = root.toByteArray();
  std::string frame;
  put(frame, bytes.size(), 2);
  frame.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return frame;
}

const std::filesystem::path& logOf(std::int32_t width, bool everyModuleSends) {
  static std::map<std::pair<std::int32_t, bool>, std::filesystem::path> files;
  auto [it, added] = files.try_emplace({width, everyModuleSends});
  if (added) {
    it->second = vaxo::bench::tempFilePath(
        "map-bench", "-" + std::to_string(width) + (everyModuleSends ? "-full" : "-empty") + ".vaxolog");
    vaxo::bench::removeAtExit(it->second);
    std::string bytes;
    put(bytes, static_cast<std::uint32_t>(vaxolog::kAddressMapMagic), 4);
    put(bytes, 0, 2);
    put(bytes, static_cast<std::uint32_t>(width), 2);
    for (std::int32_t i = 0; i < width; ++i) put(bytes, address(i), 8);
    put(bytes, static_cast<std::uint32_t>(vaxolog::kStartTimeMagic), 4);
    put(bytes, 1, 8);
    if (everyModuleSends) {
      const std::string frame = feedbackFrame();
      for (std::int32_t i = 0; i < width; ++i) {
        put(bytes, static_cast<std::uint32_t>(vaxolog::kFeedbackMagic), 4);
        put(bytes, address(i), 8);
        put(bytes, frame.size(), 4);
        put(bytes, static_cast<std::uint64_t>(10 + i), 8);
        bytes += frame;
      }
    }
    std::ofstream(it->second, std::ios::binary) << bytes;
  }
  return it->second;
}

struct Groups final : GroupLogReader::GroupFeedbackHandler {
  void onGroupFeedback(const GroupLogReader::GroupFeedbackEvent& group, const vaxo::core::ipc::events::LocalStateEvent&,
                       std::int64_t, bool) override {
    count += static_cast<std::int64_t>(group.getFeedbacks().size());
  }
  std::int64_t count = 0;
};

std::int64_t replay(const std::filesystem::path& file) {
  Groups groups;
  GroupLogReader::newReader(file)->readFully(groups);
  return groups.count;
}

void replayLog(benchmark::State& state, bool full) {
  const std::filesystem::path& file = logOf(static_cast<std::int32_t>(state.range(0)), full);
  for (auto _ : state) benchmark::DoNotOptimize(replay(file));
}

BENCHMARK_CAPTURE(replayLog, map_only, false)
    ->Name("log_address_map/map_only")
    ->Arg(1024)->Arg(4096)->Arg(16384)->Arg(32767)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(replayLog, every_module_sends, true)
    ->Name("log_address_map/every_module_sends")
    ->Arg(1024)->Arg(4096)->Arg(16384)->Arg(32767)
    ->Unit(benchmark::kMillisecond);

// Time in ms and peak RSS in KiB of one replay in a child of its own.
std::pair<double, long> measure(const std::filesystem::path& file) {
  std::fflush(stdout);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    benchmark::DoNotOptimize(replay(file));
    ::_exit(0);
  }
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  return {ms, WIFEXITED(status) && WEXITSTATUS(status) == 0 ? usage.ru_maxrss : -1};
}

void printGrowth() {
  for (const bool full : {false, true}) {
    std::pair<double, long> previous{0, 0};
    std::int32_t previousWidth = 0;
    for (const std::int32_t width : kWidths) {
      const auto [ms, kib] = measure(logOf(width, full));
      std::printf("%-18s %6d modules: %8.1f ms %8ld KiB", full ? "every module sends" : "map only", width, ms, kib);
      if (previousWidth > 0) {
        std::printf("  (x%.1f modules: x%.2f time, x%.2f memory)", double(width) / previousWidth, ms / previous.first,
                    double(kib) / double(previous.second));
      }
      std::printf("\n");
      previous = {ms, kib};
      previousWidth = width;
    }
  }
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  printGrowth();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
