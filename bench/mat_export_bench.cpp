// Writing the MAT file of a Full-view export (92 variables of 100,000 rows
// by 8 modules, about 0.5 GB of doubles staged in the export's mapped
// buffer pool), in MB/s of uncompressed data, beside two peers on the very
// same column buffers:
//   mat_export/peer        zlib's compress2 at level 1, one variable after
//                          the other on one thread, its time divided by
//                          min(cores, variables): the ideal of a perfectly
//                          parallel compressor with nothing else to do
//   mat_export_scipy/peer  scipy.io.savemat(do_compression=True) of the same
//                          columns (numpy arrays read from a file), timed
//                          inside Python around savemat alone
// Ours and compress2 run at the same nice value (the writer pool's, 19);
// the file and the temporary storage live in VAXO_BENCH_DIR (default
// /dev/shm). The binary prints the peak resident memory, the temporary
// disk use and the most compression buffers that were in flight at once.
// A short run (--benchmark_min_time below 0.1 s, as bench/run --quick
// passes) stages 5,000 rows instead, so the quick table stays quick.

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/io/mat/abstract_group_feedback_mat_writer.hpp"
#include "core/io/mat/mapped_buffer_pool.hpp"
#include "core/io/mat/unsafe_double_matrix.hpp"
#include "matlab/mat/format/mat5_file.hpp"
#include "matlab/mat/format/mat5_writer.hpp"
#include "matlab/mat/types/sinks.hpp"
#include "support/priority.hpp"
#include "support/ratio_reporter.hpp"

namespace {

using vaxo::core::io::mat::AbstractGroupFeedbackMatWriter;
using vaxo::core::io::mat::MappedBufferPool;
using vaxo::core::io::mat::UnsafeDoubleMatrix;
namespace format = vaxo::matlab::mat::format;

constexpr int kVariables = 92;
int kRows = 100000;  // fewer in a short run
constexpr int kModules = 8;

std::filesystem::path benchDir() {
  const char* dir = std::getenv("VAXO_BENCH_DIR");
  return dir != nullptr ? std::filesystem::path(dir) : std::filesystem::path("/dev/shm");
}

// The columns of one export, filled once, as the converter would leave them:
// smooth signals with sensor noise, counters, a few constant or NaN columns.
struct Columns {
  Columns() : folder(benchDir() / ("vaxo-mat-bench-" + std::to_string(::getpid()))), pool(folder, ".out.mat-tmp.") {
    std::filesystem::create_directories(folder);
    std::mt19937_64 random(42);
    std::normal_distribution<double> noise(0.0, 1e-3);
    for (int v = 0; v < kVariables; ++v) {
      const int cols = v == 0 ? 1 : kModules;
      auto matrix = std::make_shared<UnsafeDoubleMatrix>(kRows, cols, pool);
      for (int r = 0; r < kRows; ++r) {
        for (int c = 0; c < cols; ++c) {
          double value;
          switch (v % 6) {
            case 0: value = r * 1e-3; break;                                          // times
            case 1: value = std::sin(r * 1e-3 * (c + 1)) + noise(random); break;      // sensors
            case 2: value = static_cast<double>(r); break;                            // counters
            case 3: value = std::nan(""); break;                                      // absent fields
            case 4: value = 24.0 + std::round(noise(random) * 1e3) / 1e3; break;      // quantised
            default: value = std::cos(r * 2e-4) * 100.0 + noise(random); break;
          }
          matrix->addValue(value);
        }
      }
      matrices.push_back(matrix);
      bytes += static_cast<std::int64_t>(kRows) * cols * 8;
    }
  }
  ~Columns() {
    for (auto& m : matrices) m->close();
    pool.close();
    std::filesystem::remove_all(folder);
  }
  std::filesystem::path folder;
  MappedBufferPool pool;
  std::vector<std::shared_ptr<UnsafeDoubleMatrix>> matrices;
  std::int64_t bytes = 0;
};

Columns& columns() {
  static Columns c;
  return c;
}

// Each variable's uncompressed matrix element, captured once: what the
// writer's tasks deflate.
const std::vector<std::vector<std::byte>>& plainElements() {
  static const std::vector<std::vector<std::byte>> elements = [] {
    std::vector<std::vector<std::byte>> out;
    for (int v = 0; v < kVariables; ++v) {
      auto& m = *columns().matrices[static_cast<std::size_t>(v)];
      const std::string name = "v" + std::to_string(v);
      auto buffer = vaxo::matlab::mat::util::ByteBuffer::allocateNative(m.getMat5Size(name));
      buffer->order(vaxo::matlab::mat::util::ByteOrder::LittleEndian);
      auto sink = vaxo::matlab::mat::types::Sinks::wrap(buffer);
      m.writeMat5(name, false, *sink);
      out.emplace_back(buffer->data(), buffer->data() + buffer->position());
    }
    return out;
  }();
  return elements;
}

std::size_t peakInFlight = 0;

void exportOurs(benchmark::State& state) {
  Columns& c = columns();
  const auto path = c.folder / "out.mat";
  for (auto _ : state) {
    format::Mat5File file;
    for (int v = 0; v < kVariables; ++v) {
      file.addArray(v == 0 ? "time" : "v" + std::to_string(v), false, c.matrices[static_cast<std::size_t>(v)]);
    }
    auto sink = vaxo::matlab::mat::types::Sinks::newStreamingFile(path);
    format::Mat5Writer writer(*sink);
    writer.enableConcurrentCompression(&AbstractGroupFeedbackMatWriter::WRITER_POOL(), &c.pool);
    writer.writeMat(&file);
    sink->close();
    peakInFlight = std::max(peakInFlight, writer.peakInFlight());
  }
  vaxo::bench::reportNice(state);
  state.SetBytesProcessed(state.iterations() * c.bytes);
}

void compressPeer(benchmark::State& state) {
  const auto& elements = plainElements();
  // Same priority as the writer pool's threads.
  ::setpriority(PRIO_PROCESS, 0, 19);
  const auto workers = static_cast<double>(
      std::min<std::size_t>(vaxo::matlab::mat::util::availableProcessors(), static_cast<std::size_t>(kVariables)));
  std::vector<Bytef> out;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    for (const auto& element : elements) {
      uLongf size = compressBound(element.size());
      out.resize(size);
      if (compress2(out.data(), &size, reinterpret_cast<const Bytef*>(element.data()), element.size(), 1) != Z_OK) {
        state.SkipWithError("compress2 failed");
      }
      benchmark::DoNotOptimize(out.data());
    }
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    state.SetIterationTime(spent.count() / workers);
  }
  vaxo::bench::reportNice(state);
  state.SetBytesProcessed(state.iterations() * columns().bytes);
}

void exportScipyOurs(benchmark::State& state) { exportOurs(state); }

void scipyPeer(benchmark::State& state) {
  Columns& c = columns();
  const auto raw = c.folder / "columns.bin";
  {
    std::ofstream out(raw, std::ios::binary);
    for (int v = 0; v < kVariables; ++v) {
      const auto& element = plainElements()[static_cast<std::size_t>(v)];
      const std::size_t n = static_cast<std::size_t>(kRows) * (v == 0 ? 1 : kModules) * 8;
      out.write(reinterpret_cast<const char*>(element.data() + element.size() - n), static_cast<std::streamsize>(n));
    }
  }
  const std::string script =
      "import sys, time, numpy as np, scipy.io\n"
      "raw = np.fromfile(sys.argv[1], dtype='<f8'); rows = " + std::to_string(kRows) + "; d = {}; pos = 0\n"
      "for v in range(" + std::to_string(kVariables) + "):\n"
      "    cols = 1 if v == 0 else " + std::to_string(kModules) + "\n"
      "    d['time' if v == 0 else 'v%d' % v] = raw[pos:pos + rows * cols].reshape((rows, cols), order='F')\n"
      "    pos += rows * cols\n"
      "t = time.perf_counter(); scipy.io.savemat(sys.argv[2], d, do_compression=True)\n"
      "print(time.perf_counter() - t)\n";
  const auto scriptPath = c.folder / "savemat.py";
  std::ofstream(scriptPath) << script;
  for (auto _ : state) {
    const std::string command = "nice -n 19 /usr/bin/python3 " + scriptPath.string() + " " + raw.string() + " " +
                                (c.folder / "scipy.mat").string();
    FILE* p = ::popen(command.c_str(), "r");
    double seconds = -1;
    if (p == nullptr || std::fscanf(p, "%lf", &seconds) != 1) state.SkipWithError("savemat did not run");
    if (p != nullptr) ::pclose(p);
    state.SetIterationTime(seconds);
  }
  state.SetBytesProcessed(state.iterations() * c.bytes);
  std::filesystem::remove(raw);
}

BENCHMARK(exportOurs)->Name("mat_export/ours")->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(compressPeer)->Name("mat_export/peer")->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
BENCHMARK(exportScipyOurs)->Name("mat_export_scipy/ours")->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(scipyPeer)->Name("mat_export_scipy/peer")->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

std::int64_t directoryBytes(const std::filesystem::path& folder) {
  std::int64_t total = 0;
  std::error_code error;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, error)) {
    if (entry.is_regular_file(error)) total += static_cast<std::int64_t>(entry.file_size(error));
  }
  return total;
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--benchmark_min_time=", 0) == 0 && std::atof(arg.c_str() + 21) < 0.1) kRows = 5000;
  }
  Columns& c = columns();
  const std::int64_t staged = directoryBytes(c.pool.folder());
  const int result = vaxo::bench::runWithRatios(argc, argv);
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  std::printf("columns %lld MB in %d variables; temporary files %lld MB; peak RSS %ld MiB; "
              "compression buffers in flight at most %zu (window %zu)\n",
              static_cast<long long>(c.bytes / 1000000), kVariables, static_cast<long long>(staged / 1000000),
              usage.ru_maxrss / 1024, peakInFlight, 2 * AbstractGroupFeedbackMatWriter::WRITER_POOL().size());
  return result;
}
