// The mesh model converted into compiled model messages: colour packing,
// materials and images, mesh views, the refusals and the file names.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include "gui/scene3d/fx_protos.hpp"
#include "util/errors.hpp"
#include "wirelet/proto_sink.hpp"

namespace vaxo::gui::scene3d {
namespace {

using importers::Color;
using importers::Image;
using importers::MeshView;
using importers::Model3D;
using importers::PhongMaterial;
using importers::TriangleMesh;

// The packed colour is a signed 32-bit number, negative once alpha reaches 0x80; the cast lets it
// be compared with plain hex constants.
std::uint32_t argb(float r, float g, float b, float a) {
  return static_cast<std::uint32_t>(FxProtos::toArgb(Color{r, g, b, a}));
}

TEST(FxProtosTest, ColourPacking) {
  EXPECT_EQ(argb(1, 0, 0, 1), 0xFFFF0000u);
  // 0.5 * 255 = 127.5 rounds up to 128, which is 0x80.
  EXPECT_EQ(argb(0.5f, 0.5f, 0.5f, 1), 0xFF808080u);
  // The components scale to 51, 102 and 153, that is 0x33, 0x66 and 0x99, below an alpha of 0xFF.
  EXPECT_EQ(argb(0.2f, 0.4f, 0.6f, 1), 0xFF336699u);
  // Alpha 0 leaves the colour bits as they are; they are not multiplied by it.
  EXPECT_EQ(argb(1, 1, 1, 0), 0x00FFFFFFu);
  EXPECT_EQ(argb(1, 1, 1, 1), 0xFFFFFFFFu);
  // The float nearest 207.5 / 255, times 255 in double, lies just below 207.5.
  EXPECT_EQ(argb(207.5f / 255.0f, 0, 0, 1) >> 16 & 0xFF, 0xCFu);
  // A NaN component packs as 0.
  EXPECT_EQ(argb(std::numeric_limits<float>::quiet_NaN(), 0, 0, 1), 0xFF000000u);
}

// Sets the diffuse colour only. The Materials test relies on the rest keeping its defaults: no
// specular colour, a power of 32 and no maps.
std::shared_ptr<PhongMaterial> red() {
  auto m = std::make_shared<PhongMaterial>();
  m->diffuseColor = Color{1, 0, 0, 1};
  return m;
}

TEST(FxProtosTest, Materials) {
  Model3D model;
  model.addMaterial("red", red());
  auto textured = std::make_shared<PhongMaterial>();
  auto image = std::make_shared<Image>();
  image->width = 2;
  image->height = 1;
  // The second pixel has its top bit set, to show that it survives the signed field it is stored
  // in.
  image->pixelsArgb = {0xFF000000u, 0x80FFFFFFu};
  textured->bumpMap = image;
  textured->diffuseMap = image;
  textured->specularPower = 0.0;
  textured->specularColor = Color{0, 0, 1, 1};
  model.addMaterial("textured", textured);
  // The values go in by position: two absent colours, the power, three null maps, and last the
  // self-illumination map, which is present but has no pixels.
  model.addMaterial("blank", std::make_shared<PhongMaterial>(PhongMaterial{std::nullopt, std::nullopt, 32.0, {}, {},
                                                                           {}, std::make_shared<Image>()}));

  const protocol::ui::FxModel3D message = FxProtos::convertModelToProto(model);
  ASSERT_EQ(message.getMaterials().length(), 3);
  const auto& first = message.getMaterials().get(0);
  EXPECT_EQ(first.getName().getString(), "red");
  EXPECT_EQ(static_cast<std::uint32_t>(first.getDiffuseColor()), 0xFFFF0000u);
  EXPECT_FALSE(first.hasSpecularColor());
  EXPECT_EQ(first.getSpecularPower(), 32.0);
  EXPECT_FALSE(first.hasBumpMap());
  EXPECT_FALSE(first.hasSelfIlluminationMap());

  const auto& second = message.getMaterials().get(1);
  // The power was set to 0.0, and presence is tracked apart from the value, so the field must not
  // be dropped as a default.
  EXPECT_TRUE(second.hasSpecularPower());
  EXPECT_EQ(second.getSpecularPower(), 0.0);
  EXPECT_EQ(static_cast<std::uint32_t>(second.getSpecularColor()), 0xFF0000FFu);
  // One Image object in two maps becomes two messages with equal content.
  EXPECT_TRUE(second.getBumpMap().equals(second.getDiffuseMap()));
  EXPECT_EQ(second.getDiffuseMap().getWidth(), 2u);
  EXPECT_EQ(second.getDiffuseMap().getPixelsArgb().length(), 2);
  EXPECT_EQ(second.getDiffuseMap().getPixelsArgb().get(1), static_cast<std::int32_t>(0x80FFFFFFu));
  EXPECT_FALSE(second.hasSpecularMap());

  // An image without pixels: all five fields present.
  const auto& third = message.getMaterials().get(2);
  EXPECT_FALSE(third.hasDiffuseColor());
  const auto& empty = third.getSelfIlluminationMap();
  EXPECT_TRUE(third.hasSelfIlluminationMap());
  EXPECT_TRUE(empty.hasWidth() && empty.hasHeight() && empty.hasSmooth() && empty.hasPreserveRatio() &&
              empty.hasPixelsArgb());
  EXPECT_EQ(empty.getWidth(), 0u);
}

TEST(FxProtosTest, MeshViews) {
  Model3D model;
  auto material = red();
  model.addMaterial("first", material);
  model.addMaterial("second", material);
  auto mesh = std::make_shared<TriangleMesh>();
  mesh->points = {1, 2, 3};
  mesh->texCoords = {0.5f, 0.25f};
  mesh->faces = {0, 0, 0, 0, 0, 0};
  mesh->faceSmoothingGroups = {static_cast<std::int32_t>(0x80000000u)};
  model.addMeshView("body", std::make_shared<MeshView>(MeshView{"body", mesh, material, true}));
  // This view's material is not added to the model and its mesh has no data, so the name lookup
  // finds nothing and the arrays have nothing to carry.
  model.addMeshView("loose", std::make_shared<MeshView>(MeshView{"loose", std::make_shared<TriangleMesh>(),
                                                                 std::make_shared<PhongMaterial>(), true}));

  const protocol::ui::FxModel3D message = FxProtos::convertModelToProto(model);
  ASSERT_EQ(message.getMeshViews().length(), 2);
  const auto& body = message.getMeshViews().get(0);
  EXPECT_EQ(body.getName().getString(), "body");
  // One object under two names: the first name.
  EXPECT_EQ(body.getMaterialName().getString(), "first");
  const auto& out = body.getMesh();
  EXPECT_EQ(out.getVertexFormat(), 1);
  EXPECT_FALSE(out.hasNormals());
  EXPECT_EQ(out.getPoints().length(), 3);
  EXPECT_EQ(out.getPoints().get(2), 3.0f);
  // Bit 31 is a valid smoothing group, so the value must come through as the same negative number.
  EXPECT_EQ(out.getFaceSmoothingGroups().get(0), static_cast<std::int32_t>(0x80000000u));

  // A material no name leads to: present and empty; empty arrays stay absent.
  const auto& loose = message.getMeshViews().get(1);
  EXPECT_TRUE(loose.hasMaterialName());
  EXPECT_EQ(loose.getMaterialName().getString(), "");
  // The vertex format is written even for a mesh without data, unlike the arrays.
  EXPECT_TRUE(loose.getMesh().hasVertexFormat());
  EXPECT_FALSE(loose.getMesh().hasPoints() || loose.getMesh().hasTexCoords() || loose.getMesh().hasFaces());
}

// With no materials and no mesh views no field is set, and a message without fields encodes to
// nothing.
TEST(FxProtosTest, EmptyModelIsZeroBytes) {
  const protocol::ui::FxModel3D message = FxProtos::convertModelToProto(Model3D());
  EXPECT_EQ(const_cast<protocol::ui::FxModel3D&>(message).computeSerializedSize(), 0);
}

TEST(FxProtosTest, Refusals) {
  Model3D noMesh;
  noMesh.addMeshView("x", std::make_shared<MeshView>());
  try {
    FxProtos::convertModelToProto(noMesh);
    ADD_FAILURE() << "no error";
  } catch (const vaxo::util::UnsupportedOperationError& e) {
    EXPECT_STREQ(e.what(), "Mesh support is limited to TriangleMesh");
  }
  // The material fails first, before any mesh view is looked at.
  Model3D both = noMesh;
  // The material is added after the mesh view, yet its error comes first: the order of conversion
  // decides, not the order of adding.
  both.addMaterial("m", nullptr);
  try {
    FxProtos::convertModelToProto(both);
    ADD_FAILURE() << "no error";
  } catch (const vaxo::util::UnsupportedOperationError& e) {
    EXPECT_STREQ(e.what(), "Material support is limited to PhongMaterial");
  }
  protocol::ui::FxModel3D message;
  // The name is not in the empty model, which is refused with the same kind of error as a null
  // material, and the message gains no materials entry.
  EXPECT_THROW(FxProtos::convertMaterialToProto(Model3D(), message, "none"), vaxo::util::UnsupportedOperationError);
  EXPECT_FALSE(message.hasMaterials());
}

// Each ".obj" in the file name becomes ".fxobj", also in the middle of a word, as in
// "part.objects.obj". Directory names stay as they are, so "/lib.obj" is kept.
TEST(FxProtosTest, CachedObjPath) {
  const std::pair<const char*, const char*> cases[] = {
      {"meshes/arm.obj", "meshes/arm.fxobj"},
      {"arm.obj", "arm.fxobj"},
      {"/data/a.obj.obj", "/data/a.fxobj.fxobj"},
      {"/data/part.objects.obj", "/data/part.fxobjects.fxobj"},
      {"/lib.obj/base.obj", "/lib.obj/base.fxobj"},
  };
  for (const auto& [source, compiled] : cases) {
    EXPECT_EQ(FxProtos::getCachedObjPath(source).string(), compiled);
  }
}

}  // namespace
}  // namespace vaxo::gui::scene3d
