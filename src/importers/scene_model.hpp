#pragma once
// The in-memory mesh model between the OBJ importer and the compiled model
// conversion: colours, images, Phong materials, triangle meshes as flat
// arrays, mesh nodes and the imported model that names them.
//
// Model3D keeps both of its tables in insertion order, so the same OBJ file
// always compiles to the same bytes; replacing an entry keeps its place.
// Materials and meshes are shared (shared_ptr): a mesh node refers to the
// very material object its model holds, and the conversion finds the
// material's name by that identity. Plain values, no locking: one thread
// builds a model and then only reads it.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vaxo::importers {

// Red, green, blue and opacity, each from 0.0 to 1.0.
struct Color {
  float red = 0.0f;
  float green = 0.0f;
  float blue = 0.0f;
  float opacity = 1.0f;

  static constexpr Color white() noexcept { return {1.0f, 1.0f, 1.0f, 1.0f}; }
};

// A texture image: its size in pixels, two display flags and one packed ARGB
// word per pixel, row by row from the top-left, not premultiplied. An image
// without pixel data (missing or undecodable file) is 0 × 0.
struct Image {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool smooth = false;
  bool preserveRatio = false;
  std::vector<std::uint32_t> pixelsArgb;
};

struct PhongMaterial {
  std::optional<Color> diffuseColor = Color::white();
  std::optional<Color> specularColor;
  double specularPower = 32.0;
  std::shared_ptr<const Image> bumpMap;
  std::shared_ptr<const Image> diffuseMap;
  std::shared_ptr<const Image> specularMap;
  std::shared_ptr<const Image> selfIlluminationMap;
};

// Flat arrays: 3 floats per point and per normal, 2 per texture coordinate,
// 6 ints per triangle (point index, then texture-coordinate index, of each
// corner in turn) and one smoothing mask per triangle.
struct TriangleMesh {
  std::vector<float> points;
  std::vector<float> texCoords;
  std::vector<float> normals;
  std::vector<std::int32_t> faces;
  std::vector<std::int32_t> faceSmoothingGroups;
};

struct MeshView {
  std::string id;
  std::shared_ptr<TriangleMesh> mesh;
  std::shared_ptr<PhongMaterial> material;
  // Both sides are drawn.
  bool cullNone = true;
};

// A table from name to shared object in insertion order.
template <class T>
class NamedTable {
 public:
  // Inserts, or replaces the object of an existing name in its place.
  void put(std::string_view name, std::shared_ptr<T> value) {
    const auto [it, added] = index_.try_emplace(std::string(name), entries_.size());
    if (added) {
      entries_.emplace_back(std::string(name), std::move(value));
    } else {
      entries_[it->second].second = std::move(value);
    }
  }
  // The object under the name, or nullptr.
  const std::shared_ptr<T>& get(std::string_view name) const {
    static const std::shared_ptr<T> none;
    const auto it = index_.find(std::string(name));
    return it == index_.end() ? none : entries_[it->second].second;
  }
  const std::vector<std::pair<std::string, std::shared_ptr<T>>>& entries() const noexcept { return entries_; }
  std::size_t size() const noexcept { return entries_.size(); }

 private:
  std::vector<std::pair<std::string, std::shared_ptr<T>>> entries_;
  std::unordered_map<std::string, std::size_t> index_;
};

class Model3D {
 public:
  const std::shared_ptr<PhongMaterial>& getMaterial(std::string_view name) const { return materials_.get(name); }
  const std::shared_ptr<MeshView>& getMeshView(std::string_view name) const { return meshViews_.get(name); }
  std::vector<std::string> getMaterialNames() const;
  std::vector<std::string> getMeshViewNames() const;
  void addMaterial(std::string_view name, std::shared_ptr<PhongMaterial> material) {
    materials_.put(name, std::move(material));
  }
  void addMeshView(std::string_view name, std::shared_ptr<MeshView> node) { meshViews_.put(name, std::move(node)); }
  const NamedTable<PhongMaterial>& materials() const noexcept { return materials_; }
  const NamedTable<MeshView>& meshViews() const noexcept { return meshViews_; }

 private:
  NamedTable<PhongMaterial> materials_;
  NamedTable<MeshView> meshViews_;
};

}  // namespace vaxo::importers
