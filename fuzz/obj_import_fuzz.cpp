// Bytes as an OBJ file with its MTL library and one texture: the importer
// with its numbers, indices, meshes and smoothing groups, the MTL reader,
// the image decoder, then the conversion into the compiled model and its
// bytes. A file that is refused or read is fine; a crash, a hang, a leak or
// undefined behaviour is not. The input is cut at the lines "#--MTL--" and
// "#--IMG--" into the three files, written to a folder of this process.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "gui/scene3d/fx_protos.hpp"
#include "importers/obj_importer.hpp"
#include "scratch_directory.hpp"
#include "util/report.hpp"
#include "wirelet/proto_sink.hpp"

namespace {

class Quiet final : public vaxo::util::report::Sink {
 public:
  void write(vaxo::util::report::Stream, std::string_view) override {}
};

const std::filesystem::path& folder() {
  return vaxo::fuzzing::scratchDirectory("obj_import_fuzz");
}

void put(const std::filesystem::path& file, std::string_view bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Quiet quiet;
  static const vaxo::util::report::ScopedSink silenced(quiet);
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t mtlAt = input.find("#--MTL--");
  const std::string_view obj = input.substr(0, mtlAt);
  std::string_view mtl;
  std::string_view image;
  if (mtlAt != std::string_view::npos) {
    const std::string_view rest = input.substr(mtlAt + 8);
    const std::size_t imageAt = rest.find("#--IMG--");
    mtl = rest.substr(0, imageAt);
    if (imageAt != std::string_view::npos) image = rest.substr(imageAt + 8);
  }
  put(folder() / "m.obj", obj);
  put(folder() / "m.mtl", mtl);
  put(folder() / "t.png", image);
  try {
    std::vector<std::filesystem::path> filesRead;
    const vaxo::importers::Model3D model = vaxo::importers::ObjImporter::load(folder() / "m.obj", filesRead);
    // The model's own file comes first; the names in it add the others.
    if (filesRead.empty() || filesRead.front() != folder() / "m.obj") std::abort();
    vaxo::protocol::ui::FxModel3D message = vaxo::gui::scene3d::FxProtos::convertModelToProto(model);
    const std::int32_t bytes = message.computeSerializedSize();
    std::vector<std::byte> out(static_cast<std::size_t>(bytes));
    vaxo::wirelet::ProtoSink sink(out);
    message.writeTo(sink);
  } catch (const std::exception&) {
  }
  return 0;
}
