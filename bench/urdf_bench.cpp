// `vaxo kinml from-urdf` on a generated URDF of 20,000 links, with branches
// and a mesh on every link, against check_urdf (urdfdom) parsing and
// checking the same file: both run as child processes in the same run,
// standard output to /dev/null, and the ratio is printed at the end. The
// time is the child's wall-clock time; this process only waits. A serial
// chain of 100,000 links is timed as well (ours alone) to show that the
// conversion grows linearly.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/child_process.hpp"
#include "support/ratio_reporter.hpp"

namespace {

const std::filesystem::path& folder() {
  static const std::filesystem::path path = [] {
    auto p = std::filesystem::temp_directory_path() / ("vaxo-urdf-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(p);
    return p;
  }();
  return path;
}

// Link i hangs from link (i - 1) / 3 ... a tree of branching three, or a
// chain when branching is 1; every link has a mesh, an inertial and a limit.
std::filesystem::path generate(const std::string& name, int links, int branching) {
  const auto path = folder() / name;
  std::ofstream out(path);
  out << "<?xml version=\"1.0\"?>\n<robot name=\"" << name << "\">\n";
  for (int i = 0; i < links; ++i) {
    out << "  <link name=\"l" << i << "\"><inertial><origin xyz=\"0 0 0.05\" rpy=\"0 0 0\"/><mass value=\"0.5\"/>"
        << "<inertia ixx=\"0.01\" ixy=\"0\" ixz=\"0\" iyy=\"0.01\" iyz=\"0\" izz=\"0.01\"/></inertial>"
        << "<visual><origin xyz=\"0 0 0\" rpy=\"1.5707963 0 0\"/><geometry><mesh filename=\"package://bench/meshes/l" << i
        << ".stl\"/></geometry></visual></link>\n";
    if (i > 0) {
      const int parent = branching == 1 ? i - 1 : (i - 1) / branching;
      out << "  <joint name=\"j" << i << "\" type=\"revolute\"><parent link=\"l" << parent << "\"/><child link=\"l" << i
          << "\"/><origin xyz=\"0 0.1 0.2\" rpy=\"0 0.3 0\"/><axis xyz=\"0 0 1\"/>"
          << "<limit effort=\"10\" velocity=\"1\" lower=\"-1\" upper=\"1\"/></joint>\n";
    }
  }
  out << "</robot>\n";
  return path;
}

using vaxo::bench::runChild;

const std::filesystem::path& tree() {
  static const auto path = generate("tree.urdf", 20000, 3);
  return path;
}

void BM_urdf_ours(benchmark::State& state) {
  runChild(state, {VAXO_BINARY, "kinml", "from-urdf", "-i", tree().string(), "-o", (folder() / "tree.kinml").string()});
}
void BM_urdf_peer(benchmark::State& state) { runChild(state, {"/usr/bin/check_urdf", tree().string()}); }

void BM_urdf_chain(benchmark::State& state) {
  const auto path = generate("chain" + std::to_string(state.range(0)) + ".urdf", static_cast<int>(state.range(0)), 1);
  runChild(state, {VAXO_BINARY, "kinml", "from-urdf", "-i", path.string(), "-o", (folder() / "chain.kinml").string()});
}

}  // namespace

BENCHMARK(BM_urdf_ours)->Name("urdf/ours")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_urdf_peer)->Name("urdf/peer")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_urdf_chain)->Name("urdf_chain")->Arg(20000)->Arg(100000)->Repetitions(3)->UseRealTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  const int result = vaxo::bench::runWithRatios(argc, argv);
  std::error_code ignored;
  std::filesystem::remove_all(folder(), ignored);
  return result;
}
