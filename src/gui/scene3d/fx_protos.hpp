#pragma once
// The imported mesh model turned into the compiled model message of a
// ".fxobj" file (doc/fxobj_format.md), and the name of that file.
//
// convertModelToProto converts every material first, then every mesh node,
// each table in its order; a material that is absent fails with "Material
// support is limited to PhongMaterial", a node without a mesh with "Mesh
// support is limited to TriangleMesh" (UnsupportedOperationError), before
// anything is appended for it. Arrays are copied as they are, in one bulk
// copy each; colours are packed ARGB, each channel floor(c * 255 + 0.5) in
// double precision (NaN packs as 0). Stateless; any thread.

#include <cstdint>
#include <filesystem>
#include <limits>
#include <string_view>

#include "importers/scene_model.hpp"
#include "protocol/ui/model3d.hpp"

namespace vaxo::gui::scene3d {

class FxProtos {
 public:
  FxProtos() = delete;

  // A message's sizes are 32-bit: no compiled model is larger.
  static constexpr std::uint64_t kMaxModelBytes = std::numeric_limits<std::int32_t>::max();
  // IllegalArgumentError "The compiled model would exceed 2147483647 bytes".
  [[noreturn]] static void failModelTooLarge();

  static protocol::ui::FxModel3D convertModelToProto(const importers::Model3D& model);
  // IllegalArgumentError "The compiled model would exceed 2147483647 bytes"
  // when the model's arrays alone pass what a message can hold, as
  // convertModelToProto checks first.
  static void checkModelSize(const importers::Model3D& model);
  static void convertMeshViewToProto(const importers::Model3D& model, protocol::ui::FxModel3D& modelMessage,
                                     std::string_view name);
  static void convertMaterialToProto(const importers::Model3D& model, protocol::ui::FxModel3D& modelMessage,
                                     std::string_view name);
  static void convertImageToProto(const importers::Image& image, protocol::ui::FxImage& imageMessage);
  // Packed ARGB of a colour.
  static std::int32_t toArgb(const importers::Color& color);
  // The compiled file beside the source: every ".obj" of the file name
  // replaced by ".fxobj", the folder kept.
  static std::filesystem::path getCachedObjPath(const std::filesystem::path& path);
};

}  // namespace vaxo::gui::scene3d
