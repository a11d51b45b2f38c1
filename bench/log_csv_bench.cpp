// Converting a group log to CSV, in MB/s of log input, beside the floor of
// the same work without any log logic: fread of the log in 32 KiB blocks,
// std::to_chars(fixed, 3) of as many values as the CSV holds, fwrite of the
// text. The log has 4 modules and at least 256 MiB; it and every output live
// in VAXO_BENCH_DIR (default /dev/shm, so storage speed is left out).
//
// Before the timed cases the binary prints the peak resident memory of
// `vaxo log convert`, `slice` and `reorder` on logs of 16 MiB and of 1 GiB,
// run through the launcher: the two must differ by under 4 MiB, since no
// command holds the log or its output in memory.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/io/binary/vaxolog/log_format.hpp"
#include "core/io/binary/vaxolog/vaxo_log_writer.hpp"
#include "core/io/csv/log_to_csv_converter.hpp"
#include "core/ipc/network/address_map.hpp"
#include "protocol/proto_encoder.hpp"
#include "protocol/protos/core/root_message.hpp"
#include "protocol/sub_header.hpp"
#include "support/child_process.hpp"
#include "support/ratio_reporter.hpp"
#include "support/temp_files.hpp"
#include "wirelet/proto_sink.hpp"

namespace {

namespace vaxolog = vaxo::core::io::binary::vaxolog;
using vaxo::core::ipc::network::AddressMap;
using vaxo::core::ipc::network::DeviceAddress;

constexpr std::int64_t kMiB = 1024 * 1024;
constexpr int kModules = 4;
// Values a Simple line holds besides its three integers.
constexpr int kValuesPerLine = 17;

std::filesystem::path benchDir() {
  const char* dir = std::getenv("VAXO_BENCH_DIR");
  return dir != nullptr ? std::filesystem::path(dir) : std::filesystem::path("/dev/shm");
}

struct Log {
  std::filesystem::path file;
  std::int64_t bytes = 0;
  std::int64_t groups = 0;
};

// A log of kModules modules answering polls round after round, at least
// `bytes` long.
Log writeLog(const std::filesystem::path& file, std::int64_t bytes) {
  std::vector<DeviceAddress> modules;
  for (int m = 0; m < kModules; ++m) modules.push_back(DeviceAddress::forString("10.0.0." + std::to_string(m + 1)));
  auto map = std::make_shared<AddressMap>(AddressMap::newMapping(modules));
  auto writer = vaxolog::VaxoLogWriter::createFile(file);
  writer->writeHeader(vaxolog::LogHeader::newBuilder().setAddressMap(map).setStartTime(1000).build());
  vaxolog::LogEntry entry;
  vaxo::protocol::protos::core::RootMessage root;
  vaxo::protocol::SubHeader header;
  Log log{file, 0, 0};
  std::int64_t written = 0;
  std::int64_t time = 1000;
  while (written < bytes) {
    for (int m = 0; m < kModules; ++m) {
      const float base = static_cast<float>(log.groups % 1000) / 7.0f + static_cast<float>(m);
      root.clear();
      root.getMutableEcho().setSequenceNumber(static_cast<std::uint64_t>(log.groups)).setTxTime(7);
      root.setRxTime(static_cast<std::uint64_t>(time)).setTxTime(static_cast<std::uint64_t>(time + 3));
      root.getMutableFeedback().setVoltage(24.0f + base).setAmbientTemperature(30.0f + base / 3.0f);
      root.getMutableFeedback()
          .getMutableActuatorFeedback()
          .setVelocity(base / 11.0f)
          .setEffort(-base * 1.7f)
          .setMotorCurrent(base / 13.0f)
          .setWindingTemperature(40.0f + base)
          .setDeflection(base * 0.01f);
      vaxo::wirelet::ProtoSink sink(std::span<std::byte>(entry.payload));
      entry.length = static_cast<std::int32_t>(vaxo::protocol::ProtoEncoder::writeDelimitedTo(header, root, sink));
      entry.magic = vaxolog::kFeedbackMagic;
      entry.source = static_cast<std::int64_t>(modules[static_cast<std::size_t>(m)].toLong());
      entry.timestamp = time++;
      writer->writeEntry(entry);
      written += vaxolog::kEntryOverhead + entry.length;
    }
    ++log.groups;
  }
  writer->close();
  log.bytes = static_cast<std::int64_t>(std::filesystem::file_size(file));
  return log;
}

const Log& benchLog() {
  static const Log log = [] {
    const std::filesystem::path file = benchDir() / ("vaxo-log-csv-bench-" + std::to_string(::getpid()) + ".vaxolog");
    vaxo::bench::removeAtExit(file);
    return writeLog(file, 256 * kMiB);
  }();
  return log;
}

void convertOurs(benchmark::State& state) {
  const Log& log = benchLog();
  const auto converter = vaxo::core::io::csv::LogToCsvConverter::createCsvConverter(vaxo::util::FeedbackView::Simple);
  const std::string out = (benchDir() / ("vaxo-log-csv-bench-ours-" + std::to_string(::getpid()))).string();
  for (auto _ : state) benchmark::DoNotOptimize(converter->convert(log.file, out));
  std::filesystem::remove(out + ".csv");
  state.SetBytesProcessed(state.iterations() * log.bytes);
}

void convertFloor(benchmark::State& state) {
  const Log& log = benchLog();
  const std::filesystem::path out = benchDir() / ("vaxo-log-csv-bench-floor-" + std::to_string(::getpid()) + ".csv");
  const std::int64_t values = log.groups * kModules * (kValuesPerLine + 3);
  std::vector<char> block(32768);
  std::vector<char> text(65536);
  for (auto _ : state) {
    std::FILE* in = std::fopen(log.file.c_str(), "rb");
    std::FILE* to = std::fopen(out.c_str(), "wb");
    std::int64_t sum = 0;
    while (const std::size_t got = std::fread(block.data(), 1, block.size(), in)) sum += static_cast<unsigned char>(block[got - 1]);
    std::size_t used = 0;
    double value = 0.125;
    for (std::int64_t i = 0; i < values; ++i) {
      if (text.size() - used < 64) {
        std::fwrite(text.data(), 1, used, to);
        used = 0;
      }
      char* end = std::to_chars(text.data() + used, text.data() + text.size(), value, std::chars_format::fixed, 3).ptr;
      *end++ = ',';
      used = static_cast<std::size_t>(end - text.data());
      // The magnitudes of the log's values: tens, with three digits kept.
      value += 1.0 / 7.0;
      if (value > 150.0) value -= 150.0;
    }
    std::fwrite(text.data(), 1, used, to);
    std::fclose(to);
    std::fclose(in);
    benchmark::DoNotOptimize(sum);
  }
  std::filesystem::remove(out);
  state.SetBytesProcessed(state.iterations() * log.bytes);
}

BENCHMARK(convertOurs)->Name("log_csv_simple/ours")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(convertFloor)->Name("log_csv_simple/peer")->Unit(benchmark::kMillisecond)->Iterations(1);

// Peak resident memory in KiB of one run of the launcher; -1 when it fails.
long peakKiB(const std::vector<std::string>& arguments) {
  const std::optional<rusage> usage = vaxo::bench::usageOfChild(arguments);
  return usage ? usage->ru_maxrss : -1;
}

void printMemory() {
  const std::string vaxo = VAXO_BINARY;
  const std::filesystem::path dir = benchDir() / ("vaxo-log-memory-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  struct Size {
    const char* name;
    std::int64_t bytes;
  };
  std::printf("peak RSS of the log commands (KiB), 16 MiB log against 1 GiB log:\n");
  std::vector<long> peaks[2];
  const Size sizes[] = {{"16MiB", 16 * kMiB}, {"1GiB", 1024 * kMiB}};
  for (int s = 0; s < 2; ++s) {
    const Log log = writeLog(dir / (std::string(sizes[s].name) + ".vaxolog"), sizes[s].bytes);
    const std::string out = (dir / "out").string();
    peaks[s].push_back(peakKiB({vaxo, "log", "convert", "--format", "csv", "-i", log.file.string(), "-o", out}));
    std::filesystem::remove_all(out);
    peaks[s].push_back(peakKiB({vaxo, "log", "slice", "-i", log.file.string(), "-o", (dir / "slice.vaxolog").string()}));
    std::filesystem::remove(dir / "slice.vaxolog");
    peaks[s].push_back(peakKiB({vaxo, "log", "reorder", "--index", "3,1", "-i", log.file.string(), "-o", out}));
    std::filesystem::remove_all(out);
    std::filesystem::remove(log.file);
  }
  const char* commands[] = {"convert", "slice", "reorder"};
  for (int c = 0; c < 3; ++c) {
    const long difference = peaks[1][static_cast<std::size_t>(c)] - peaks[0][static_cast<std::size_t>(c)];
    std::printf("  %-8s %8ld %8ld  difference %6ld KiB  %s\n", commands[c], peaks[0][static_cast<std::size_t>(c)],
                peaks[1][static_cast<std::size_t>(c)], difference,
                difference < 4096 && peaks[0][static_cast<std::size_t>(c)] > 0 ? "under 4 MiB" : "NOT under 4 MiB");
  }
  std::filesystem::remove_all(dir);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (std::getenv("VAXO_BENCH_SKIP_MEMORY") == nullptr) printMemory();
  return vaxo::bench::runWithRatios(argc, argv);
}
