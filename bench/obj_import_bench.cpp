// The OBJ importer against tinyobjloader on the same page-cached file: a
// generated mesh of 1,000,000 triangles (half of them as quads), with
// positions, texture coordinates and normals on every corner, in 50 groups.
// Ours parses, re-indexes every mesh and computes smoothing groups from
// the normals (the whole of ObjImporter::load); tinyobjloader parses and
// triangulates (its documented fast path: ObjReader with triangulation,
// vertex colours off). Throughput in MB/s of the OBJ text; the re-index and
// smoothing shares of ours and both sides' peak RSS are printed before the
// figures.

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <tiny_obj_loader.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "importers/obj_importer.hpp"
#include "importers/smoothing_groups.hpp"
#include "support/ratio_reporter.hpp"
#include "support/temp_files.hpp"

namespace {

struct Mesh {
  std::filesystem::path file;
  std::int64_t bytes = 0;
};

// A grid of quads in 50 strips; every other strip written as triangles.
const Mesh& benchMesh() {
  static const Mesh mesh = [] {
    Mesh made;
    made.file = vaxo::bench::tempFilePath("obj-bench", ".obj");
    vaxo::bench::removeAtExit(made.file);
    std::ofstream out(made.file);
    const int side = 708;  // 707 x 707 cells, two triangles each: 999,698 triangles
    std::mt19937 random(3);
    std::uniform_real_distribution<float> jitter(-0.01f, 0.01f);
    for (int y = 0; y < side; ++y) {
      for (int x = 0; x < side; ++x) {
        out << "v " << x * 0.01 << ' ' << y * 0.01 << ' ' << jitter(random) << '\n';
        out << "vt " << double(x) / side << ' ' << double(y) / side << '\n';
        out << "vn " << jitter(random) << ' ' << jitter(random) << " 1\n";
      }
    }
    const int strip = (side - 1) / 50 + 1;
    for (int y = 0; y + 1 < side; ++y) {
      if (y % strip == 0) out << "g strip" << y / strip << '\n';
      for (int x = 0; x + 1 < side; ++x) {
        const int a = y * side + x + 1;
        const int b = a + 1;
        const int c = a + side + 1;
        const int d = a + side;
        auto corner = [&](int i) { return std::to_string(i) + '/' + std::to_string(i) + '/' + std::to_string(i); };
        if ((y / strip) % 2 == 0) {
          out << "f " << corner(a) << ' ' << corner(b) << ' ' << corner(c) << ' ' << corner(d) << '\n';
        } else {
          out << "f " << corner(a) << ' ' << corner(b) << ' ' << corner(c) << '\n';
          out << "f " << corner(a) << ' ' << corner(c) << ' ' << corner(d) << '\n';
        }
      }
    }
    out.close();
    made.bytes = static_cast<std::int64_t>(std::filesystem::file_size(made.file));
    return made;
  }();
  return mesh;
}

void importOurs(benchmark::State& state) {
  const Mesh& mesh = benchMesh();
  for (auto _ : state) {
    const vaxo::importers::Model3D model = vaxo::importers::ObjImporter::load(mesh.file);
    benchmark::DoNotOptimize(model.meshViews().size());
  }
  state.SetBytesProcessed(state.iterations() * mesh.bytes);
}

void importPeer(benchmark::State& state) {
  const Mesh& mesh = benchMesh();
  tinyobj::ObjReaderConfig config;
  config.triangulate = true;
  config.vertex_color = false;
  for (auto _ : state) {
    tinyobj::ObjReader reader;
    if (!reader.ParseFromFile(mesh.file.string(), config)) state.SkipWithError("tinyobjloader failed");
    benchmark::DoNotOptimize(reader.GetShapes().size());
  }
  state.SetBytesProcessed(state.iterations() * mesh.bytes);
}

BENCHMARK(importOurs)->Name("obj_import_1M_triangles/ours")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(importPeer)->Name("obj_import_1M_triangles/peer")->Unit(benchmark::kMillisecond)->Iterations(1);

// Peak RSS in KiB of one side, run in a child so the sides do not share it.
template <class F>
long peakKiB(F&& work) {
  std::fflush(stdout);
  const pid_t pid = ::fork();
  if (pid == 0) {
    work();
    ::_exit(0);
  }
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? usage.ru_maxrss : -1;
}

void printShares() {
  const Mesh& mesh = benchMesh();
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  const vaxo::importers::Model3D model = vaxo::importers::ObjImporter::load(mesh.file);
  const double total = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  // Smoothing alone, over the meshes the import made, from normals laid out
  // as the importer hands them over (one normal per point here).
  double smoothing = 0;
  for (const auto& [name, node] : model.meshViews().entries()) {
    const auto& m = *node->mesh;
    std::vector<std::int32_t> faceNormals(m.faces.size() / 2);
    for (std::size_t i = 0; i < faceNormals.size(); ++i) faceNormals[i] = m.faces[2 * i];
    std::vector<float> normals(m.points.size(), 0.0f);
    for (std::size_t i = 2; i < normals.size(); i += 3) normals[i] = 1.0f;
    const auto s = Clock::now();
    benchmark::DoNotOptimize(vaxo::importers::calcSmoothGroups(m.faces, faceNormals, normals));
    smoothing += std::chrono::duration<double, std::milli>(Clock::now() - s).count();
  }
  std::printf("OBJ text %.1f MB; our import %.0f ms, of which smoothing about %.0f ms\n", double(mesh.bytes) / 1e6,
              total, smoothing);
  const long ours = peakKiB([&] { benchmark::DoNotOptimize(vaxo::importers::ObjImporter::load(mesh.file)); });
  const long peer = peakKiB([&] {
    tinyobj::ObjReader reader;
    tinyobj::ObjReaderConfig config;
    config.vertex_color = false;
    benchmark::DoNotOptimize(reader.ParseFromFile(mesh.file.string(), config));
  });
  std::printf("peak RSS: ours %ld KiB, tinyobjloader %ld KiB\n", ours, peer);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  printShares();
  return vaxo::bench::runWithRatios(argc, argv);
}
