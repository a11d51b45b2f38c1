// A textured model through the OBJ importer, against tinyobjloader with
// stb_image, its usual companion for the textures: a mesh of 100,000
// triangles with texture coordinates whose material names a 4096 x 4096
// JPEG photo (4:2:0, quality 90) and a 1024 x 1024 PNG relief. Ours is the
// whole of ObjImporter::load, the images checked, decoded and packed into
// ARGB words; the peer parses the OBJ and decodes both images from memory
// to RGBA (stb_image's documented call, four channels asked for).
//
// The JPEG alone is a case too: our loader (libjpeg-turbo with its default,
// accurate decoding) against stb_image's JPEG reader, the decoder it
// replaced, with the same packing into ARGB words, so the ratio is what the
// change costs or gains on a photo texture.
//
// And the same model, once imported, written out as compile-mesh writes it
// (into VAXO_BENCH_DIR, default /dev/shm, so storage speed is left out):
// ours as it is made, the pixels straight from the model (FxModelWriter),
// against the former way, the whole message converted, encoded into one
// buffer and that written; the same bytes either way.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <tiny_obj_loader.h>

#include "gui/scene3d/fx_model_writer.hpp"
#include "gui/scene3d/fx_protos.hpp"
#include "importers/image_loader.hpp"
#include "importers/obj_importer.hpp"
#include "support/ratio_reporter.hpp"
#include "support/stb_peer.h"
#include "support/temp_files.hpp"
#include "util/atomic_file.hpp"
#include "util/output_place.hpp"

namespace {

namespace fs = std::filesystem;

struct Textured {
  fs::path obj;
  std::vector<fs::path> images;
  std::string photo;  // the JPEG's bytes
};

std::string bytesOf(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A photo-like picture: smooth gradients under fine noise, as a camera's.
std::vector<unsigned char> picture(int side, int channels, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> grain(-12, 12);
  std::vector<unsigned char> pixels(static_cast<std::size_t>(side * side * channels));
  std::size_t at = 0;
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      for (int c = 0; c < channels; ++c) {
        const int base = c == 3 ? 255 : (x * (c + 1) * 97 / side + y * (3 - c) * 61 / side) % 256;
        pixels[at++] = static_cast<unsigned char>(std::clamp(base + (c == 3 ? 0 : grain(random)), 0, 255));
      }
    }
  }
  return pixels;
}

const Textured& texturedModel() {
  static const Textured model = [] {
    Textured made;
    const fs::path folder = vaxo::bench::tempFilePath("texture-bench", "");
    fs::create_directories(folder);
    made.obj = folder / "model.obj";
    const fs::path mtl = folder / "model.mtl";
    const fs::path jpeg = folder / "photo.jpg";
    const fs::path png = folder / "relief.png";
    made.images = {jpeg, png};
    for (const fs::path& file : {made.obj, mtl, jpeg, png}) vaxo::bench::removeAtExit(file);
    vaxo::bench::removeAtExit(folder);  // removed after its files, in the order listed

    const std::vector<unsigned char> photo = picture(4096, 3, 7);
    const std::vector<unsigned char> relief = picture(1024, 4, 9);
    if (stbPeerWriteJpeg(jpeg.c_str(), 4096, 4096, 3, photo.data(), 90) == 0 ||
        stbPeerWritePng(png.c_str(), 1024, 1024, 4, relief.data()) == 0) {
      std::abort();
    }
    made.photo = bytesOf(jpeg);
    std::ofstream(mtl) << "newmtl skin\nKd 1 1 1\nmap_Kd photo.jpg\nbump relief.png\n";
    std::ofstream out(made.obj);
    out << "mtllib model.mtl\nusemtl skin\n";
    const int side = 225;  // 224 x 224 cells, two triangles each: 100,352 triangles
    for (int y = 0; y < side; ++y) {
      for (int x = 0; x < side; ++x) {
        out << "v " << x * 0.01 << ' ' << y * 0.01 << " 0\nvt " << double(x) / side << ' ' << double(y) / side << '\n';
      }
    }
    for (int y = 0; y + 1 < side; ++y) {
      for (int x = 0; x + 1 < side; ++x) {
        const int a = y * side + x + 1;
        const int b = a + 1;
        const int c = a + side + 1;
        const int d = a + side;
        out << "f " << a << '/' << a << ' ' << b << '/' << b << ' ' << c << '/' << c << '\n';
        out << "f " << a << '/' << a << ' ' << c << '/' << c << ' ' << d << '/' << d << '\n';
      }
    }
    return made;
  }();
  return model;
}

void importOurs(benchmark::State& state) {
  const Textured& model = texturedModel();
  for (auto _ : state) {
    const vaxo::importers::Model3D loaded = vaxo::importers::ObjImporter::load(model.obj);
    benchmark::DoNotOptimize(loaded.meshViews().size());
  }
}

void importPeer(benchmark::State& state) {
  const Textured& model = texturedModel();
  tinyobj::ObjReaderConfig config;
  config.triangulate = true;
  config.vertex_color = false;
  for (auto _ : state) {
    tinyobj::ObjReader reader;
    if (!reader.ParseFromFile(model.obj.string(), config)) state.SkipWithError("tinyobjloader failed");
    for (const fs::path& file : model.images) {
      const std::string bytes = bytesOf(file);
      int width = 0;
      int height = 0;
      unsigned char* rgba = stbPeerLoad(reinterpret_cast<const unsigned char*>(bytes.data()),
                                        static_cast<int>(bytes.size()), &width, &height);
      if (rgba == nullptr) state.SkipWithError("stb_image failed");
      benchmark::DoNotOptimize(rgba);
      stbPeerFree(rgba);
    }
    benchmark::DoNotOptimize(reader.GetShapes().size());
  }
}

void jpegOurs(benchmark::State& state) {
  const Textured& model = texturedModel();
  for (auto _ : state) {
    const auto image = vaxo::importers::decodeImage(model.photo, "photo.jpg");
    if (image->width != 4096) state.SkipWithError("not decoded");
    benchmark::DoNotOptimize(image->pixelsArgb.data());
  }
}

// The former path: stb_image's RGBA, then packed as the loader packed it.
void jpegPeer(benchmark::State& state) {
  const Textured& model = texturedModel();
  for (auto _ : state) {
    int width = 0;
    int height = 0;
    unsigned char* rgba = stbPeerLoad(reinterpret_cast<const unsigned char*>(model.photo.data()),
                                      static_cast<int>(model.photo.size()), &width, &height);
    if (rgba == nullptr) {
      state.SkipWithError("stb_image failed");
      break;
    }
    std::vector<std::uint32_t> argb(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (std::size_t i = 0; i < argb.size(); ++i) {
      const unsigned char* p = rgba + 4 * i;
      argb[i] = (std::uint32_t{p[3]} << 24) | (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) |
                std::uint32_t{p[2]};
    }
    stbPeerFree(rgba);
    benchmark::DoNotOptimize(argb.data());
  }
}

fs::path writtenModel() {
  const char* dir = std::getenv("VAXO_BENCH_DIR");
  static const fs::path file = [dir] {
    const fs::path made = (dir != nullptr ? fs::path(dir) : fs::path("/dev/shm")) /
                          ("vaxo-texture-bench-" + std::to_string(::getpid()) + ".fxobj");
    vaxo::bench::removeAtExit(made);
    return made;
  }();
  return file;
}

const vaxo::importers::Model3D& importedModel() {
  static const vaxo::importers::Model3D model = vaxo::importers::ObjImporter::load(texturedModel().obj);
  return model;
}

void writeOurs(benchmark::State& state) {
  const vaxo::importers::Model3D& model = importedModel();
  const fs::path file = writtenModel();
  for (auto _ : state) {
    vaxo::util::writeFileAtomically(vaxo::util::locateOutput(file), file,
                                          [&model](const std::function<void(std::string_view)>& write) {
                                            vaxo::gui::scene3d::FxModelWriter::write(model, write);
                                          });
  }
}

void writePeer(benchmark::State& state) {
  const vaxo::importers::Model3D& model = importedModel();
  const fs::path file = writtenModel();
  for (auto _ : state) {
    const auto message = vaxo::gui::scene3d::FxProtos::convertModelToProto(model);
    const std::vector<std::byte> bytes = message.toByteArray();
    vaxo::util::writeFileAtomically(vaxo::util::locateOutput(file), file,
                                          std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  }
}

BENCHMARK(importOurs)->Name("textured_model_100k_triangles/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(importPeer)->Name("textured_model_100k_triangles/peer")->Unit(benchmark::kMillisecond);
BENCHMARK(jpegOurs)->Name("jpeg_texture_4096/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(jpegPeer)->Name("jpeg_texture_4096/peer")->Unit(benchmark::kMillisecond);
BENCHMARK(writeOurs)->Name("textured_model_written/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(writePeer)->Name("textured_model_written/peer")->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return vaxo::bench::runWithRatios(argc, argv); }
