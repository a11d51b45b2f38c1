#include "gui/scene3d/fx_protos.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <string>

#include "util/errors.hpp"

namespace vaxo::gui::scene3d {

namespace {

using protocol::ui::FxImage;
using protocol::ui::FxModel3D;
using protocol::ui::FxPhongMaterial;
using protocol::ui::FxTriangleMesh;

[[noreturn]] void unsupported(const char* message) {
  throw vaxo::util::UnsupportedOperationError(message);
}

// floor(c * 255 + 0.5) in double precision, low 8 bits; NaN packs as 0
// (its conversion to an integer would be undefined).
std::uint32_t channel(float component) {
  const double scaled = std::floor(static_cast<double>(component) * 255.0 + 0.5);
  if (!(scaled >= 0.0 && scaled <= 4294967295.0)) {
    if (std::isnan(scaled)) return 0;
    // Components outside 0..1 cannot come from the MTL reader; keep the low
    // bits of the whole number as an integer of the same value would.
    const double wrapped = std::fmod(scaled, 256.0);
    return static_cast<std::uint32_t>(static_cast<std::int64_t>(wrapped < 0 ? wrapped + 256.0 : wrapped)) & 0xFFu;
  }
  return static_cast<std::uint32_t>(scaled) & 0xFFu;
}

// One length change to exactly n, then one bulk copy.
template <class Field, class T>
void copyArray(Field& field, const std::vector<T>& values) {
  if (values.size() > FxProtos::kMaxModelBytes / sizeof(T)) {
    throw vaxo::util::IllegalArgumentError("A mesh array is too large for a compiled model");
  }
  field.setLength(static_cast<std::int32_t>(values.size()));
  std::copy(values.begin(), values.end(), field.array());
}

std::uint64_t arrayBytes(const importers::Model3D& model) {
  std::uint64_t bytes = 0;
  for (const auto& entry : model.meshViews().entries()) {
    if (entry.second == nullptr || entry.second->mesh == nullptr) continue;
    const importers::TriangleMesh& m = *entry.second->mesh;
    bytes += 4 * (std::uint64_t{m.points.size()} + m.texCoords.size() + m.normals.size() + m.faces.size() +
                  m.faceSmoothingGroups.size());
  }
  for (const auto& entry : model.materials().entries()) {
    const auto& material = entry.second;
    if (material == nullptr) continue;
    for (const auto* image : {material->bumpMap.get(), material->diffuseMap.get(), material->specularMap.get(),
                              material->selfIlluminationMap.get()}) {
      if (image != nullptr) bytes += 4 * std::uint64_t{image->pixelsArgb.size()};
    }
  }
  return bytes;
}

}  // namespace

std::int32_t FxProtos::toArgb(const importers::Color& color) {
  const std::uint32_t argb = (channel(color.opacity) << 24) | (channel(color.red) << 16) |
                             (channel(color.green) << 8) | channel(color.blue);
  return static_cast<std::int32_t>(argb);
}

void FxProtos::failModelTooLarge() {
  throw vaxo::util::IllegalArgumentError("The compiled model would exceed 2147483647 bytes");
}

// A model whose arrays alone would pass the limit is refused before any
// size is computed.
void FxProtos::checkModelSize(const importers::Model3D& model) {
  if (arrayBytes(model) > kMaxModelBytes) failModelTooLarge();
}

FxModel3D FxProtos::convertModelToProto(const importers::Model3D& model) {
  checkModelSize(model);
  FxModel3D message;
  for (const auto& entry : model.materials().entries()) convertMaterialToProto(model, message, entry.first);
  for (const auto& entry : model.meshViews().entries()) convertMeshViewToProto(model, message, entry.first);
  return message;
}

void FxProtos::convertMeshViewToProto(const importers::Model3D& model, FxModel3D& modelMessage,
                                      std::string_view name) {
  const auto& node = model.getMeshView(name);
  if (node == nullptr || node->mesh == nullptr) unsupported("Mesh support is limited to TriangleMesh");
  const importers::TriangleMesh& mesh = *node->mesh;

  // The material's name by identity: the first name that holds this very object.
  std::string_view materialName;
  if (node->material != nullptr) {
    for (const auto& entry : model.materials().entries()) {
      if (entry.second == node->material) {
        materialName = entry.first;
        break;
      }
    }
  }

  auto& view = modelMessage.getMutableMeshViews().next();
  view.setName(name);
  view.setMaterialName(materialName);
  FxTriangleMesh& out = view.getMutableMesh();
  out.setVertexFormat(FxTriangleMesh::VertexFormat::POINT_TEXCOORD);
  if (!mesh.normals.empty()) copyArray(out.getMutableNormals(), mesh.normals);
  if (!mesh.points.empty()) copyArray(out.getMutablePoints(), mesh.points);
  if (!mesh.texCoords.empty()) copyArray(out.getMutableTexCoords(), mesh.texCoords);
  if (!mesh.faces.empty()) copyArray(out.getMutableFaces(), mesh.faces);
  if (!mesh.faceSmoothingGroups.empty()) copyArray(out.getMutableFaceSmoothingGroups(), mesh.faceSmoothingGroups);
}

void FxProtos::convertMaterialToProto(const importers::Model3D& model, FxModel3D& modelMessage,
                                      std::string_view name) {
  const auto& material = model.getMaterial(name);
  if (material == nullptr) unsupported("Material support is limited to PhongMaterial");
  FxPhongMaterial& out = modelMessage.getMutableMaterials().next();
  out.setName(name);
  if (material->diffuseColor) out.setDiffuseColor(toArgb(*material->diffuseColor));
  if (material->specularColor) out.setSpecularColor(toArgb(*material->specularColor));
  out.setSpecularPower(material->specularPower);
  if (material->bumpMap) convertImageToProto(*material->bumpMap, out.getMutableBumpMap());
  if (material->diffuseMap) convertImageToProto(*material->diffuseMap, out.getMutableDiffuseMap());
  if (material->specularMap) convertImageToProto(*material->specularMap, out.getMutableSpecularMap());
  if (material->selfIlluminationMap) {
    convertImageToProto(*material->selfIlluminationMap, out.getMutableSelfIlluminationMap());
  }
}

void FxProtos::convertImageToProto(const importers::Image& image, FxImage& imageMessage) {
  imageMessage.setWidth(image.width);
  imageMessage.setHeight(image.height);
  imageMessage.setPreserveRatio(image.preserveRatio);
  imageMessage.setSmooth(image.smooth);
  auto& pixels = imageMessage.getMutablePixelsArgb();
  pixels.setLength(0);
  if (!image.pixelsArgb.empty()) {
    pixels.setLength(static_cast<std::int32_t>(image.pixelsArgb.size()));
    std::int32_t* out = pixels.array();
    for (const std::uint32_t word : image.pixelsArgb) *out++ = static_cast<std::int32_t>(word);
  }
}

std::filesystem::path FxProtos::getCachedObjPath(const std::filesystem::path& path) {
  const std::string name = path.filename().string();
  std::string renamed;
  renamed.reserve(name.size() + 8);
  constexpr std::string_view kFrom = ".obj";
  std::size_t at = 0;
  for (std::size_t hit; (hit = name.find(kFrom, at)) != std::string::npos; at = hit + kFrom.size()) {
    renamed.append(name, at, hit - at).append(".fxobj");
  }
  renamed.append(name, at, std::string::npos);
  return path.has_parent_path() ? path.parent_path() / renamed : std::filesystem::path(renamed);
}

}  // namespace vaxo::gui::scene3d
