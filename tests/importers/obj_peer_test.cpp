// Our OBJ reader against tinyobjloader, an independent reader of the same
// format, on our fixtures and on the OBJ files of assimp's test models:
// the same triangles (positions and texture coordinates, v flipped, within
// 1 ulp, fanned from each polygon's first corner) with the same material
// names. tinyobjloader reads polygons untriangulated; the fan is made here.
//
// Known differences, where our reader follows its own rules:
//  - a polygon with one corner lacking a texture index loses all of them
//    (we give every corner (0, 0), tinyobjloader keeps the others);
//  - "o" lines, texture options and one-value "vt" lines;
//  - malformed UTF-8, which we read with U+FFFD;
//  - files our reader refuses (kRefusedByUs) and files the peer reads
//    otherwise (kPeerDiffers), each with the reason.

#include <gtest/gtest.h>
#include <tiny_obj_loader.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "captured_reports.hpp"
#include "importers/obj_importer.hpp"
#include "temp_directory.hpp"

namespace vaxo::importers {
namespace {

// One triangle corner: x, y, z, u, v.
using Corner = std::array<float, 5>;
// The common form into which ours() and peer() turn their results, so that the two readers can be
// compared without regard to how each stores meshes and indices.
struct Triangle {
  std::array<Corner, 3> corners;
  std::string material;
  // Kd, Ks and Ns of the material; compared where the file sets them all.
  std::array<double, 7> properties{};
};

// Whether the material properties take part in the comparison.
bool gCompareProperties = false;

// Two NaNs count as equal here, although == says otherwise. For other values, b must be a itself
// or the next float from a in b's direction.
bool within1Ulp(float a, float b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return a == b || std::nextafter(a, b) == b;
}

// Corners are compared in order, so the same triangle starting at another corner is a different
// one. That also checks where each fan begins.
bool sameTriangle(const Triangle& a, const Triangle& b, bool compareMaterials) {
  if (compareMaterials && a.material != b.material) return false;
  if (gCompareProperties) {
    for (std::size_t k = 0; k < a.properties.size(); ++k) {
      // Both sides are narrowed to float because our specular power is a double: 0.1 read as a
      // double and as a float would otherwise differ.
      if (static_cast<float>(a.properties[k]) != static_cast<float>(b.properties[k])) return false;
    }
  }
  for (std::size_t c = 0; c < 3; ++c) {
    for (std::size_t k = 0; k < 5; ++k) {
      if (!within1Ulp(a.corners[c][k], b.corners[c][k])) return false;
    }
  }
  return true;
}

// Sorts by material first, if names count, and then by the corners' values in steps of 1/1024. For
// example 0.25 and the float next to it both give 256, so the comparison moves on to the next
// value. compareMaterials must be the same as for sameTriangle, or triangles would be paired by
// names that are then ignored.
bool before(const Triangle& a, const Triangle& b, bool compareMaterials) {
  if (compareMaterials && a.material != b.material) return a.material < b.material;
  for (std::size_t c = 0; c < 3; ++c) {
    for (std::size_t k = 0; k < 5; ++k) {
      // Rounded, so that values 1 ulp apart sort alike.
      const float x = std::round(a.corners[c][k] * 1024.0f);
      const float y = std::round(b.corners[c][k] * 1024.0f);
      if (x != y) return x < y;
    }
  }
  return false;
}

// Values are printed with six decimals, so two that differ by a few ulps can look the same in the
// message.
std::string describe(const Triangle& t) {
  std::string text = t.material + ":";
  for (const Corner& c : t.corners) {
    text += " (";
    for (const float v : c) text += std::to_string(v) + " ";
    text += ")";
  }
  return text;
}

std::vector<Triangle> ours(const std::filesystem::path& path) {
  const Model3D model = ObjImporter::load(path);
  std::vector<Triangle> triangles;
  for (const auto& [name, node] : model.meshViews().entries()) {
    std::string material;
    for (const auto& [materialName, m] : model.materials().entries()) {
      // A mesh view holds its material but not the material's name, so the name is found by
      // looking for the same object among the model's entries. It stays empty if none matches.
      if (m == node->material) {
        material = materialName;
        break;
      }
    }
    const TriangleMesh& mesh = *node->mesh;
    std::array<double, 7> properties{};
    if (node->material != nullptr) {
      const PhongMaterial& m = *node->material;
      // A colour the library did not set counts as black, so that all seven numbers have a value.
      const Color kd = m.diffuseColor.value_or(Color{0, 0, 0, 1});
      const Color ks = m.specularColor.value_or(Color{0, 0, 0, 1});
      properties = {kd.red, kd.green, kd.blue, ks.red, ks.green, ks.blue, m.specularPower};
    }
    // A triangle takes six entries in faces: a point index and a texture index for each corner.
    // For the second triangle t is 6, and its middle corner (c = 1) is read from entries 8 and 9.
    for (std::size_t t = 0; t + 6 <= mesh.faces.size(); t += 6) {
      Triangle triangle{{}, material, properties};
      for (std::size_t c = 0; c < 3; ++c) {
        const auto p = static_cast<std::size_t>(mesh.faces[t + 2 * c]);
        const auto q = static_cast<std::size_t>(mesh.faces[t + 2 * c + 1]);
        // Indices count whole points and whole coordinates, so they are multiplied by 3 and by 2
        // to reach the floats.
        triangle.corners[c] = {mesh.points[3 * p], mesh.points[3 * p + 1],
                                                         mesh.points[3 * p + 2], mesh.texCoords[2 * q],
                                                         mesh.texCoords[2 * q + 1]};
      }
      triangles.push_back(triangle);
    }
  }
  return triangles;
}

std::vector<Triangle> peer(const std::filesystem::path& path, bool* ok) {
  tinyobj::ObjReaderConfig config;
  // Polygons must arrive whole: a triangulation by the library could cut them differently from the
  // fan our reader makes.
  config.triangulate = false;
  config.vertex_color = false;
  // Libraries are looked up from the OBJ file's folder, as our reader does.
  config.mtl_search_path = path.parent_path().string();
  tinyobj::ObjReader reader;
  *ok = reader.ParseFromFile(path.string(), config);
  std::vector<Triangle> triangles;
  if (!*ok) return triangles;
  const tinyobj::attrib_t& attrib = reader.GetAttrib();
  const auto& materials = reader.GetMaterials();
  for (const tinyobj::shape_t& shape : reader.GetShapes()) {
    std::size_t offset = 0;
    for (std::size_t f = 0; f < shape.mesh.num_face_vertices.size(); ++f) {
      const std::size_t n = shape.mesh.num_face_vertices[f];
      // A negative id means that the face has no material. It then gets the name "default" and the
      // values below, white without specular colour and with power 32, to match our default
      // material.
      const int id = shape.mesh.material_ids.empty() ? -1 : shape.mesh.material_ids[f];
      const std::string material = id < 0 ? "default" : materials[static_cast<std::size_t>(id)].name;
      std::array<double, 7> properties{1, 1, 1, 0, 0, 0, 32};
      if (id >= 0) {
        const tinyobj::material_t& m = materials[static_cast<std::size_t>(id)];
        properties = {m.diffuse[0], m.diffuse[1], m.diffuse[2], m.specular[0], m.specular[1], m.specular[2],
                      m.shininess};
      }
      bool allTextured = true;
      // A corner without a texture index has a negative one here. One such corner is enough to
      // clear the flag for the whole polygon.
      for (std::size_t k = 0; k < n; ++k) allTextured &= shape.mesh.indices[offset + k].texcoord_index >= 0;
      auto corner = [&](std::size_t k) {
        const tinyobj::index_t index = shape.mesh.indices[offset + k];
        const auto p = static_cast<std::size_t>(index.vertex_index);
        // Texture coordinates start at (0, 0) and stay so for an untextured polygon. The flip
        // below is not applied to them, since it would turn v into 1.
        Corner c{attrib.vertices[3 * p], attrib.vertices[3 * p + 1], attrib.vertices[3 * p + 2], 0.0f, 0.0f};
        if (allTextured) {
          const auto t = static_cast<std::size_t>(index.texcoord_index);
          c[3] = attrib.texcoords[2 * t];
          // Our reader stores v flipped, so the peer's value is flipped as well: 0.25 becomes
          // 0.75.
          c[4] = 1.0f - attrib.texcoords[2 * t + 1];
        }
        return c;
      };
      // A polygon with five corners gives (0, 1, 2), (0, 2, 3) and (0, 3, 4). Writing k + 1 < n
      // rather than k < n - 1 keeps the unsigned count from wrapping at 0, and fewer than three
      // corners give no triangle.
      for (std::size_t k = 1; k + 1 < n; ++k) {
        triangles.push_back({{corner(0), corner(k), corner(k + 1)}, material, properties});
      }
      // The indices of all faces lie in one flat list, so the offset has to move on by every
      // face's corners, including those of faces that gave no triangle.
      offset += n;
    }
  }
  return triangles;
}

void expectSameTriangles(const std::filesystem::path& path, bool compareMaterials = true) {
  SCOPED_TRACE(path.string());
  bool peerRead = false;
  std::vector<Triangle> theirs = peer(path, &peerRead);
  // A fatal assertion returns from this function only; the calling test goes on with its next
  // statement.
  ASSERT_TRUE(peerRead);
  std::vector<Triangle> mine = ours(path);
  // Must come before the loop, which uses one index for both lists.
  ASSERT_EQ(mine.size(), theirs.size());
  auto order = [&](const Triangle& a, const Triangle& b) { return before(a, b, compareMaterials); };
  // The readers may group faces into meshes in different orders, so both lists are sorted the same
  // way before they are paired.
  std::sort(mine.begin(), mine.end(), order);
  std::sort(theirs.begin(), theirs.end(), order);
  std::size_t differing = 0;
  std::string first;
  for (std::size_t i = 0; i < mine.size(); ++i) {
    if (sameTriangle(mine[i], theirs[i], compareMaterials)) continue;
    // Only the first differing pair is described, while the total is still counted, which keeps
    // the message short for large models.
    if (differing++ == 0) first = describe(mine[i]) + " vs " + describe(theirs[i]);
  }
  EXPECT_EQ(differing, 0u) << "first: " << first;
}

TEST(ObjPeerTest, OurFixtures) {
  vaxo::testing::TempDirectory dir;
  vaxo::testing::CapturedReports reports;
  std::ofstream(dir.file("parts.mtl")) << "newmtl steel\nKd 0.5 0.5 0.5\nKs 1 1 1\nNs 50\n"
                                          "newmtl paint\nKd 0.8 0.1 0.1\nKs 0.2 0.2 0.2\nNs 10\n";
  // Covers the forms of a face: with and without texture and normal indices, a quad, a
  // five-cornered polygon and negative indices. With six points and five texture coordinates,
  // -3/-3 is point 4 with coordinate 3. The fans give nine triangles in all.
  std::ofstream(dir.file("parts.obj")) << "mtllib parts.mtl\n"
                                          "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0.5 1.5 0.25\nv -1e-3 2.5e2 3\n"
                                          "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvt 0.3 0.7\n"
                                          "vn 0 0 1\nvn 0 1 0\n"
                                          "g body\nusemtl steel\nf 1/1/1 2/2/1 3/3/1 4/4/1\nf 3/3/2 4/4/2 5/5/2\n"
                                          "usemtl paint\nf -3/-3 -2/-2 -1/-1\ng arm\nf 1 2 6 5 4\n"
                                          "f 2//1 3//1 6//1\ns 1\nf 1/1 3/3 5/5\n";
  // Switched on only where each material sets Kd, Ks and Ns, because the readers' defaults for
  // missing lines need not agree. The flag is global and must be reset for the tests that follow;
  // a failed assertion in the helper still returns here.
  gCompareProperties = true;
  expectSameTriangles(dir.file("parts.obj"));
  gCompareProperties = false;
}

TEST(ObjPeerTest, ALibraryOutsideTheObjFolder) {
  // meshes/ beside mtl/, as robot packages lay them out: both readers find
  // the materials through "../".
  vaxo::testing::TempDirectory dir;
  vaxo::testing::CapturedReports reports;
  std::filesystem::create_directories(dir.file("meshes"));
  std::filesystem::create_directories(dir.file("mtl"));
  std::ofstream(dir.file("mtl/parts.mtl")) << "newmtl steel\nKd 0.5 0.5 0.5\nKs 1 1 1\nNs 50\n"
                                              "newmtl paint\nKd 0.8 0.1 0.1\nKs 0.2 0.2 0.2\nNs 10\n";
  std::ofstream(dir.file("meshes/parts.obj")) << "mtllib ../mtl/parts.mtl\n"
                                                 "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 1 1\n"
                                                 "usemtl steel\nf 1/1 2/2 3/3\nusemtl paint\nf 1/1 3/3 4/2\n";
  gCompareProperties = true;
  expectSameTriangles(dir.file("meshes/parts.obj"));
  gCompareProperties = false;
  // A library found through "../" must load without any warning.
  EXPECT_EQ(reports.err(), "");
}

TEST(ObjPeerTest, AssimpTestModels) {
  const std::filesystem::path folder = "/usr/share/assimp/models/OBJ";
  // The models are an optional package, so a machine without them skips the test instead of
  // failing it.
  if (!std::filesystem::is_directory(folder)) GTEST_SKIP() << "assimp-testmodels is not installed";
  vaxo::testing::CapturedReports reports;
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() == ".obj") files.push_back(entry.path());
  }
  // A directory is listed in no fixed order; sorting makes the failures come out in the same order
  // on each run.
  std::sort(files.begin(), files.end());
  // Files whose content our reader refuses, and why.
  const std::map<std::string, std::string> kRefusedByUs = {
      {"empty_mat.obj", "its library starts a material without a name, which is no newmtl line, so its Ns line has "
                        "no material"},
      {"number_formats.obj", "a coordinate \"3.1+e2\" is no number"},
  };
  // Files the peer reads otherwise: compared without material names, or not at all.
  const std::map<std::string, std::string> kPeerDiffers = {
      {"box_longline.obj", "skip: tinyobjloader counts a face's corners in 8 bits (this face has 936)"},
      {"box_mat_with_spaces.obj", "geometry: tinyobjloader cuts material names at the first space"},
      {"space_in_material_name.obj", "geometry: tinyobjloader cuts material names at the first space"},
      {"regr01.obj", "geometry: a material name in Latin-1, which we read with U+FFFD and the peer as bytes"},
  };
  int compared = 0;
  for (const auto& file : files) {
    const auto refused = kRefusedByUs.find(file.filename().string());
    if (refused != kRefusedByUs.end()) {
      // The refusal itself is tested: if our reader begins to accept one of these files, the test
      // fails and the entry has to go.
      EXPECT_ANY_THROW(ObjImporter::load(file)) << file;
      continue;
    }
    const auto differs = kPeerDiffers.find(file.filename().string());
    // The first word of the reason decides: "skip" leaves the file out, while other entries are
    // compared without material names. In 8 bits, 936 corners would count as 168.
    if (differs != kPeerDiffers.end() && differs->second.starts_with("skip")) continue;
    bool peerRead = false;
    // Tried first because expectSameTriangles fails when the peer cannot read a file, and such
    // files are to be passed over here.
    peer(file, &peerRead);
    if (!peerRead) continue;
    try {
      expectSameTriangles(file, differs == kPeerDiffers.end());
    } catch (const std::exception& e) {
      // An exception from our reader is recorded as a failure of this file, and the loop goes on
      // with the next one.
      ADD_FAILURE() << file << ": " << e.what();
    }
    ++compared;
  }
  // Files the peer cannot read are passed over silently, so without this check the test could
  // succeed having compared hardly anything.
  EXPECT_GT(compared, 10);
}

}  // namespace
}  // namespace vaxo::importers
