// What a small hostile OBJ costs through `vaxo kinml compile-mesh`: the
// launcher's peak memory (getrusage of the finished child), bound about four
// times what a run measures, and its processor time compared with that of a
// run of a plain model in the same test, so that neither a loaded machine
// nor an emulator moves the outcome; under a sanitizer, whose allocator
// keeps freed memory, the peak is not checked. A group of many material
// changes names its meshes as a handful would, in time linear in the
// changes: twice the changes cost about twice the time; a picture of 16,000
// x 16,000 pixels in a 775 KB PNG is refused from its header with one
// warning and the model compiles without it, and so are four images of a
// few hundred bytes that each declare 8192 x 8192 pixels: each costs about
// what the model without its images costs.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "resource_usage.hpp"
#include "sanitized.hpp"
#include "subprocess.hpp"
#include "temp_directory.hpp"

namespace {

namespace fs = std::filesystem;
using vaxo::testing::ProcessResult;
using vaxo::testing::runProcess;
using vaxo::testing::TempDirectory;

const std::string kVaxo = VAXO_BINARY;

// The largest peak resident set, in KiB, of the children reaped so far.
long childrenPeakKiB() {
  rusage usage{};
  ::getrusage(RUSAGE_CHILDREN, &usage);
  return usage.ru_maxrss;
}

struct Timed {
  ProcessResult result;
  double seconds = 0;  // processor time
};

Timed compileMesh(const fs::path& folder) {
  const double before = vaxo::testing::childrenProcessorSeconds();
  Timed timed;
  timed.result = runProcess({kVaxo, "kinml", "compile-mesh", folder.string()}, {}, std::chrono::seconds(120));
  timed.seconds = vaxo::testing::childrenProcessorSeconds() - before;
  return timed;
}

// The processor time of a run over one plain triangle, the cost of a run
// that does next to nothing: process start and one model.
double plainRunSeconds() {
  const TempDirectory plain;
  std::ofstream(plain.file("plain.obj"), std::ios::binary) << "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nf 1/1 2/1 3/1\n";
  const Timed run = compileMesh(plain.path());
  EXPECT_EQ(run.result.exitCode, 0) << run.result.err;
  return run.seconds;
}

// The model of many material changes in one group.
Timed compileSwitches(const TempDirectory& work, const std::string& name, int switches) {
  const fs::path folder = work.file(name);
  fs::create_directories(folder);
  {
    std::ofstream obj(folder / "switches.obj", std::ios::binary);
    obj << "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
    for (int i = 0; i < switches; ++i) obj << "usemtl m" << i % 2 << "\nf 1 2 3\n";
  }
  return compileMesh(folder);
}

std::uint64_t varint(std::string_view bytes, std::size_t& at) {
  std::uint64_t value = 0;
  for (int shift = 0; at < bytes.size() && shift < 64; shift += 7) {
    const auto byte = static_cast<unsigned char>(bytes[at++]);
    value |= std::uint64_t{byte & 0x7FU} << shift;
    if ((byte & 0x80U) == 0) break;
  }
  return value;
}

// The length-delimited fields numbered `field` at the top of a message.
std::vector<std::string_view> lengthFields(std::string_view message, std::uint64_t field) {
  std::vector<std::string_view> found;
  for (std::size_t at = 0; at < message.size();) {
    const std::uint64_t key = varint(message, at);
    switch (key & 7U) {
      case 0: varint(message, at); break;
      case 1: at += 8; break;
      case 5: at += 4; break;
      case 2: {
        const std::size_t length = varint(message, at);
        if ((key >> 3) == field) found.push_back(message.substr(at, length));
        at += length;
        break;
      }
      default: return found;
    }
  }
  return found;
}

// The mesh view names of a compiled model (FxModel3D.mesh_views = 2,
// FxMeshView.name = 1), in file order.
std::vector<std::string> meshViewNames(const fs::path& fxobj) {
  std::ifstream in(fxobj, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> names;
  for (const std::string_view view : lengthFields(bytes, 2)) {
    const auto name = lengthFields(view, 1);
    names.emplace_back(name.empty() ? std::string_view() : name.front());
  }
  return names;
}

TEST(ImporterBoundsE2eTest, ManyMaterialChangesInOneGroupAreNamedInLinearTime) {
  const TempDirectory work;
  constexpr int kSwitches = 40000;
  const Timed eighth = compileSwitches(work, "eighth", kSwitches / 8);
  ASSERT_EQ(eighth.result.exitCode, 0) << eighth.result.err;
  const Timed run = compileSwitches(work, "whole", kSwitches);
  const long peak = childrenPeakKiB();
  ASSERT_EQ(run.result.exitCode, 0) << run.result.err;
  // About 0.45 s and 51 MB here, eight times what an eighth of the changes
  // costs, give or take the caches; quadratic naming took minutes, 64 times
  // as long for eight times the changes.
  const double eighthSeconds = std::min(
      eighth.seconds, vaxo::testing::leastOf(2, [&] { return compileSwitches(work, "eighth", kSwitches / 8).seconds; }));
  const double wholeSeconds = std::min(
      run.seconds, vaxo::testing::leastOf(2, [&] { return compileSwitches(work, "whole", kSwitches).seconds; }));
  EXPECT_LT(wholeSeconds, 24.0 * eighthSeconds) << wholeSeconds << " s, " << eighthSeconds << " s for an eighth";
  if (!vaxo::testing::kSanitized) {
    EXPECT_LT(peak, 200 * 1024);
  }
  const std::vector<std::string> names = meshViewNames(work.file("whole/switches.fxobj"));
  ASSERT_EQ(names.size(), static_cast<std::size_t>(kSwitches));
  EXPECT_EQ(names.front(), "default");
  for (int k = 2; k <= kSwitches; ++k) {
    ASSERT_EQ(names[static_cast<std::size_t>(k - 1)], "default (" + std::to_string(k) + ")");
  }
}

TEST(ImporterBoundsE2eTest, AHugePictureInASmallPngIsLeftOutWithOneWarning) {
  const TempDirectory work;
  // A real PNG, 16,000 x 16,000 pixels of one colour, 775 KB compressed,
  // written by Python's zlib so our decoder is not the one that made it.
  const ProcessResult made = runProcess(
      {"/usr/bin/python3", "-c",
       "import struct, sys, zlib\n"
       "w = h = 16000\n"
       "def chunk(t, d):\n"
       "    return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d))\n"
       "c = zlib.compressobj(9)\n"
       "row = b'\\x00' + b'\\x80\\x40\\x20' * w\n"
       "data = b''.join(c.compress(row) for _ in range(h)) + c.flush()\n"
       "ihdr = struct.pack('>IIBBBBB', w, h, 8, 2, 0, 0, 0)\n"
       "png = b'\\x89PNG\\r\\n\\x1a\\n' + chunk(b'IHDR', ihdr) + chunk(b'IDAT', data) + chunk(b'IEND', b'')\n"
       "open(sys.argv[1], 'wb').write(png)\n",
       work.file("big.png").string()},
      {}, std::chrono::seconds(120));
  ASSERT_EQ(made.exitCode, 0) << made.err;
  ASSERT_LT(fs::file_size(work.file("big.png")), 1000u * 1000u);
  std::ofstream(work.file("skin.mtl"), std::ios::binary) << "newmtl skin\nKd 1 1 1\nmap_Kd big.png\n";
  std::ofstream(work.file("model.obj"), std::ios::binary)
      << "mtllib skin.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nusemtl skin\nf 1/1 2/1 3/1\n";

  const Timed run = compileMesh(work.path());
  const long peak = childrenPeakKiB();
  ASSERT_EQ(run.result.exitCode, 0) << run.result.err;
  const std::string url = "file:" + work.file("big.png").string();
  EXPECT_EQ(run.result.err,
            "[Warning]: image " + url + " not loaded: 16000 x 16000 pixels: more than 8192 x 8192 pixels\n");
  EXPECT_NE(run.result.out.find("finished " + work.file("model.fxobj").string()), std::string::npos)
      << run.result.out;
  // Decoded it was a 1.02 GB model and a 3 GB peak and took seconds; now
  // some 6 MB and 0.03 s, what a plain model costs.
  EXPECT_LT(fs::file_size(work.file("model.fxobj")), 4096u);
  if (!vaxo::testing::kSanitized) {
    EXPECT_LT(peak, 64 * 1024);
  }
  const double plain = plainRunSeconds();
  EXPECT_LT(run.seconds, 10.0 * plain + 0.05) << run.seconds << " s, a plain model " << plain << " s";
  EXPECT_EQ(meshViewNames(work.file("model.fxobj")), std::vector<std::string>{"default"});
}

TEST(ImporterBoundsE2eTest, SmallImagesDeclaringHugePicturesCostWhatTheirBytesHold) {
  const TempDirectory work;
  const ProcessResult made = runProcess(
      {"/usr/bin/python3", std::string(VAXO_IMPORTERS_TESTS) + "/hostile_images.py", work.path().string(), "four"}, {},
      std::chrono::seconds(60));
  ASSERT_EQ(made.exitCode, 0) << made.err;
  std::uintmax_t folder = 0;
  for (const auto& entry : fs::directory_iterator(work.path())) folder += entry.file_size();
  ASSERT_LT(folder, 6u * 1024u);

  const Timed run = compileMesh(work.path());
  const long peak = childrenPeakKiB();
  ASSERT_EQ(run.result.exitCode, 0) << run.result.err;
  const std::string prefix = "[Warning]: image file:" + work.path().string() + "/";
  EXPECT_EQ(run.result.err,
            prefix + "a.jpg not loaded: its header declares more pixels than its data can hold\n" +  //
                prefix + "b.jpg not loaded: its header declares more pixels than its data can hold\n" +
                // The BMP holds the 100 bytes its file header declares: not cut.
                prefix + "c.bmp not loaded: its header declares more pixels than its data can hold\n" +
                prefix + "d.gif not loaded: its header declares more pixels than its data can hold\n");
  // Decoded as declared they made 3.15 GB of peak memory and a 1.07 GB model.
  EXPECT_LT(fs::file_size(work.file("model.fxobj")), 1024u * 1024u);
  if (!vaxo::testing::kSanitized) {
    EXPECT_LT(peak, 100 * 1024);
  }
  const double plain = plainRunSeconds();
  EXPECT_LT(run.seconds, 10.0 * plain + 0.05) << run.seconds << " s, a plain model " << plain << " s";
}

}  // namespace
