// The compiled model written as it is made against the message that
// FxProtos converts, encoded whole by the generated writer: the same bytes
// for every kind of model, the pixels handed over from the model's own
// storage, and the refusals before the bytes they concern.

#include <gtest/gtest.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "gui/scene3d/fx_model_writer.hpp"
#include "gui/scene3d/fx_protos.hpp"
#include "util/errors.hpp"

namespace vaxo::gui::scene3d {
namespace {

using importers::Color;
using importers::Image;
using importers::MeshView;
using importers::Model3D;
using importers::PhongMaterial;
using importers::TriangleMesh;

// Builds an image whose preserveRatio is the opposite of smooth, so that a writer mixing up the
// two flags would give different bytes.
std::shared_ptr<const Image> image(std::uint32_t width, std::uint32_t height, bool smooth = false) {
  auto made = std::make_shared<Image>();
  made->width = width;
  made->height = height;
  made->smooth = smooth;
  made->preserveRatio = !smooth;
  // Widened before the multiplication, so the pixel count is not cut to 32 bits.
  made->pixelsArgb.resize(std::size_t{width} * height);
  for (std::size_t i = 0; i < made->pixelsArgb.size(); ++i) {
    // The product is cut to 32 bits. The odd factor keeps the pixels distinct, and pixel 1 already
    // has its top bit set, so words that are negative as signed numbers occur too.
    made->pixelsArgb[i] = static_cast<std::uint32_t>(i * 2654435761u);
  }
  return made;
}

// Builds a mesh in which no two triangles share a vertex: each corner adds three point coordinates
// and two texture coordinates. A null material is allowed and stays null in the view.
std::shared_ptr<MeshView> meshView(std::string id, std::shared_ptr<PhongMaterial> material, int triangles) {
  auto mesh = std::make_shared<TriangleMesh>();
  for (int i = 0; i < 3 * triangles; ++i) {
    mesh->points.insert(mesh->points.end(), {float(i), 0.5f * float(i), -1.0f});
    mesh->texCoords.insert(mesh->texCoords.end(), {0.25f, 1.0f - 0.01f * float(i)});
  }
  for (int t = 0; t < triangles; ++t) {
    // Each corner is a pair, point index then texture index, both the same here: triangle 1 gives
    // 3, 3, 4, 4, 5, 5.
    for (int c = 0; c < 3; ++c) mesh->faces.insert(mesh->faces.end(), {3 * t + c, 3 * t + c});
    // Mixes zero with single bits: triangles 0 to 4 get 0, 2, 4, 0, 16.
    mesh->faceSmoothingGroups.push_back(t % 3 == 0 ? 0 : 1 << (t % 5));
  }
  auto view = std::make_shared<MeshView>();
  view->id = std::move(id);
  view->mesh = std::move(mesh);
  view->material = std::move(material);
  return view;
}

struct Case {
  const char* what;
  Model3D model;
};

// Later tests take the image model as cases()[2], so a new case belongs at the end. Each call
// builds fresh models, which a test may therefore move from.
std::vector<Case> cases() {
  std::vector<Case> made;
  made.push_back({"no materials and no meshes", Model3D()});
  {
    Model3D model;
    auto plain = std::make_shared<PhongMaterial>();
    model.addMaterial("", plain);
    auto coloured = std::make_shared<PhongMaterial>();
    coloured->diffuseColor.reset();
    coloured->specularColor = Color{0.2f, 0.4f, 0.6f, 1.0f};
    // Zero is a set value here, which has to be written like any other power.
    coloured->specularPower = 0.0;
    model.addMaterial("coloured", coloured);
    made.push_back({"materials without images, one of them unnamed", std::move(model)});
  }
  {
    Model3D model;
    auto all = std::make_shared<PhongMaterial>();
    all->bumpMap = image(0, 0);
    all->diffuseMap = image(31, 1, true);     // 124 bytes of pixels: a one-byte length
    all->specularMap = image(32, 1);          // 128: two bytes
    // A length prefix carries 7 bits a byte, so two bytes reach 16383 and 64 * 64 * 4 = 16384 is
    // the first length to need three.
    all->selfIlluminationMap = image(64, 64); // 16384: three bytes
    model.addMaterial("all four maps", all);
    auto shared = std::make_shared<PhongMaterial>();
    // The same Image object now stands in three fields of two materials, and each of them must
    // carry the whole image.
    shared->diffuseMap = all->specularMap;
    shared->specularMap = all->specularMap;
    model.addMaterial("one image twice", shared);
    auto one = std::make_shared<PhongMaterial>();
    one->specularMap = image(300, 200);
    // The 200-character name needs a two-byte length of its own.
    model.addMaterial(std::string(200, 'n'), one);
    made.push_back({"images of every length class, empty and shared", std::move(model)});
  }
  {
    Model3D model;
    auto skin = std::make_shared<PhongMaterial>();
    skin->diffuseMap = image(5, 3);
    model.addMaterial("skin", skin);
    model.addMeshView("default", meshView("default", skin, 4));
    model.addMeshView("bare", meshView("bare", nullptr, 1));
    // This material is never added to the model, so no name leads to it. The 40 triangles give
    // longer arrays than the other views have.
    model.addMeshView("foreign", meshView("foreign", std::make_shared<PhongMaterial>(), 40));
    auto empty = std::make_shared<MeshView>();
    empty->mesh = std::make_shared<TriangleMesh>();
    model.addMeshView("empty", empty);
    made.push_back({"materials and mesh views, one of their materials not in the model", std::move(model)});
  }
  return made;
}

TEST(FxModelWriterTest, WritesTheBytesOfTheConvertedMessage) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.what);
    const std::vector<std::byte> whole = FxProtos::convertModelToProto(c.model).toByteArray();
    std::string written;
    FxModelWriter::write(c.model, [&](std::string_view bytes) { written.append(bytes); });
    // A wrong length ends the test here, before the next check would print both byte strings in
    // full.
    ASSERT_EQ(written.size(), whole.size());
    EXPECT_EQ(written, std::string_view(reinterpret_cast<const char*>(whole.data()), whole.size()));
  }
}

// Each image's pixels come as one piece that is the model's own storage,
// not a copy of it (on a little-endian machine, where the words are the
// bytes of the field).
TEST(FxModelWriterTest, HandsThePixelsOverFromTheModelsStorage) {
  if constexpr (std::endian::native != std::endian::little) GTEST_SKIP();
  // The model shares ownership of its images, so they outlive the temporary vector, and the raw
  // pointers below hold as long as this model does.
  const Model3D model = std::move(cases()[2].model);
  std::vector<const Image*> images;
  for (const auto& entry : model.materials().entries()) {
    for (const auto* map : {entry.second->bumpMap.get(), entry.second->diffuseMap.get(),
                            entry.second->specularMap.get(), entry.second->selfIlluminationMap.get()}) {
      // Leaves six entries: three from the first material, whose bump map is empty, the shared
      // image twice from the second, and one from the third.
      if (map != nullptr && !map->pixelsArgb.empty()) images.push_back(map);
    }
  }
  // One piece for each map that has pixels, a shared image once a map.
  std::size_t handedOver = 0;
  FxModelWriter::write(model, [&](std::string_view bytes) {
    for (const Image* map : images) {
      // Address and length must both match, so a copied, split or merged piece is not counted.
      if (bytes.data() == reinterpret_cast<const char*>(map->pixelsArgb.data()) &&
          bytes.size() == 4 * map->pixelsArgb.size()) {
        ++handedOver;
        // The shared image is listed three times; without the break, each of its pieces would
        // count three times.
        break;
      }
    }
  });
  EXPECT_EQ(handedOver, images.size());
}

TEST(FxModelWriterTest, RefusesBeforeTheBytesOfWhatIsRefused) {
  Model3D model;
  model.addMaterial("fine", std::make_shared<PhongMaterial>());
  model.addMaterial("missing", nullptr);
  std::string written;
  try {
    FxModelWriter::write(model, [&](std::string_view bytes) { written.append(bytes); });
    ADD_FAILURE() << "no error";
  } catch (const vaxo::util::UnsupportedOperationError& e) {
    EXPECT_STREQ(e.what(), "Material support is limited to PhongMaterial");
  }
  Model3D fine;
  fine.addMaterial("fine", std::make_shared<PhongMaterial>());
  const std::vector<std::byte> first = FxProtos::convertModelToProto(fine).toByteArray();
  // The material before the refused one is already out and stays out. The bytes written are as
  // long as a model holding only that material, so nothing of the second, not even its name, was
  // handed over.
  EXPECT_EQ(written.size(), first.size());

  Model3D noMesh;
  noMesh.addMeshView("x", std::make_shared<MeshView>());
  EXPECT_THROW(FxModelWriter::write(noMesh, [](std::string_view) {}), vaxo::util::UnsupportedOperationError);

  // What the output throws ends the writing.
  Model3D textured = std::move(cases()[2].model);
  int calls = 0;
  EXPECT_THROW(FxModelWriter::write(textured,
                                    [&](std::string_view) {
                                      if (++calls == 3) throw std::runtime_error("disk full");
                                    }),
               std::runtime_error);
  // Still 3 after the throw: the writer neither swallowed the error nor called the output again.
  EXPECT_EQ(calls, 3);
}

}  // namespace
}  // namespace vaxo::gui::scene3d
