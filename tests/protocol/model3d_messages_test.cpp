// The compiled model messages of the ".fxobj" files: exact bytes and JSON of
// the examples, the reader's runs and drops, reuse after clearing, and
// Google's protobuf over the same schema as the peer.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "message_cases.hpp"
#include "proto_oracle.hpp"
#include "protocol/ui/model3d.hpp"

namespace vaxo::protocol::ui {
namespace {

using vaxo::testing::encodeHex;
using vaxo::testing::errorCase;
using vaxo::testing::mergeHex;
using vaxo::testing::readCase;
using vaxo::testing::wireCase;
using vaxo::testing::writeOnlyCase;
using VertexFormat = FxTriangleMesh::VertexFormat;

TEST(Model3dMessagesTest, WireAndJsonExamples) {
  vaxo::testing::expectWireCases({
      wireCase<FxImage>("image: new", nullptr, "", "{}"),
      writeOnlyCase<FxImage>(
          "image: every field present and empty",
          [](FxImage& m) {
            m.setWidth(0).setHeight(0).setSmooth(false).setPreserveRatio(false);
            m.getMutablePixelsArgb();
          },
          "08 00 10 00 18 00 20 00 2A 00",
          R"({"width":0,"height":0,"smooth":false,"preserveRatio":false,"pixelsArgb":[]})"),
      wireCase<FxImage>("image: width 300", [](FxImage& m) { m.setWidth(300); }, "08 AC 02", R"({"width":300})"),
      wireCase<FxImage>(
          "image: width 2^31 takes five bytes and prints signed", [](FxImage& m) { m.setWidth(0x80000000u); },
          "08 80 80 80 80 08", R"({"width":-2147483648})"),
      wireCase<FxImage>(
          "image: one opaque black pixel", [](FxImage& m) { m.addPixelsArgb(static_cast<std::int32_t>(0xFF000000u)); },
          "2A 04 00 00 00 FF", R"({"pixelsArgb":[-16777216]})"),
      wireCase<FxPhongMaterial>(
          "material: specular power 0.0", [](FxPhongMaterial& m) { m.setSpecularPower(0.0); },
          "21 00 00 00 00 00 00 00 00", R"({"specularPower":0})"),
      wireCase<FxPhongMaterial>(
          "material: the colour before the name",
          [](FxPhongMaterial& m) { m.setName("m").setDiffuseColor(-1); }, "15 FF FF FF FF 0A 01 6D",
          R"({"diffuseColor":-1,"name":"m"})"),
      wireCase<FxPhongMaterial>(
          "material: every field in presence order",
          [](FxPhongMaterial& m) {
            m.setName("n");
            m.getMutableSelfIlluminationMap().setWidth(4);
            m.getMutableSpecularMap().setWidth(3);
            m.getMutableDiffuseMap().setWidth(2);
            m.getMutableBumpMap().setWidth(1);
            m.setSpecularColor(2).setDiffuseColor(1).setSpecularPower(1.0);
          },
          "21 00 00 00 00 00 00 F0 3F 15 01 00 00 00 1D 02 00 00 00 2A 02 08 01 32 02 08 02 3A 02 08 03 42 02 08 04 "
          "0A 01 6E",
          R"({"specularPower":1,"diffuseColor":1,"specularColor":2,"bumpMap":{"width":1},"diffuseMap":{"width":2},)"
          R"("specularMap":{"width":3},"selfIlluminationMap":{"width":4},"name":"n"})"),
      wireCase<FxTriangleMesh>(
          "mesh: format and one point",
          [](FxTriangleMesh& m) {
            m.setVertexFormat(VertexFormat::POINT_TEXCOORD);
            m.addPoints(1.0f);
          },
          "08 01 1A 04 00 00 80 3F", R"({"vertexFormat":"POINT_TEXCOORD","points":[1]})"),
      writeOnlyCase<FxTriangleMesh>(
          "mesh: present empty normals still write", [](FxTriangleMesh& m) { m.getMutableNormals(); }, "12 00",
          R"({"normals":[]})"),
      writeOnlyCase<FxTriangleMesh>(
          "mesh: a negative format takes ten bytes and prints as a number",
          [](FxTriangleMesh& m) { m.setVertexFormat(-1); }, "08 FF FF FF FF FF FF FF FF FF 01",
          R"({"vertexFormat":-1})"),
      wireCase<FxTriangleMesh>(
          "mesh: every array in field order",
          [](FxTriangleMesh& m) {
            m.addFaceSmoothingGroups(static_cast<std::int32_t>(0x80000000u));
            m.addFaces(7);
            m.addTexCoords(0.5f);
            m.addPoints(-2.0f);
            m.addNormals(1.0f);
            m.setVertexFormat(VertexFormat::POINT_NORMAL_TEXCOORD);
          },
          "08 02 12 04 00 00 80 3F 1A 04 00 00 00 C0 22 04 00 00 00 3F 2A 04 07 00 00 00 32 04 00 00 00 80",
          R"({"vertexFormat":"POINT_NORMAL_TEXCOORD","normals":[1],"points":[-2],"texCoords":[0.5],)"
          R"("faces":[7],"faceSmoothingGroups":[-2147483648]})"),
      wireCase<FxModel3D>("model: empty is zero bytes", nullptr, "", "{}"),
      writeOnlyCase<FxModel3D>(
          "model: the mesh comes before the name",
          [](FxModel3D& m) {
            FxMeshView& view = m.getMutableMeshViews().next();
            view.setName("a");
            view.getMutableMesh();
          },
          "12 05 1A 00 0A 01 61", R"({"meshViews":[{"mesh":{},"name":"a"}]})"),
      wireCase<FxModel3D>(
          "model: materials before mesh views",
          [](FxModel3D& m) {
            m.getMutableMeshViews().next().setMaterialName("m");
            m.getMutableMaterials().next().setName("m");
            m.getMutableMaterials().next().setSpecularColor(0);
          },
          "0A 03 0A 01 6D 0A 05 1D 00 00 00 00 12 03 12 01 6D",
          R"({"materials":[{"name":"m"},{"specularColor":0}],"meshViews":[{"materialName":"m"}]})"),
  });
}

TEST(Model3dMessagesTest, ReadCases) {
  vaxo::testing::expectReadCases({
      readCase<FxTriangleMesh>("mesh: format 0 is dropped", nullptr, "08 00", nullptr, ""),
      readCase<FxTriangleMesh>("mesh: format 3 is dropped", nullptr, "08 03", nullptr, ""),
      readCase<FxTriangleMesh>(
          "mesh: format 3 keeps an earlier format",
          [](FxTriangleMesh& m) { m.setVertexFormat(VertexFormat::POINT_NORMAL_TEXCOORD); }, "08 03",
          [](FxTriangleMesh& m) { m.setVertexFormat(VertexFormat::POINT_NORMAL_TEXCOORD); }, "08 02"),
      readCase<FxTriangleMesh>(
          "mesh: packed, single and packed points append in order", nullptr,
          "1A 04 00 00 80 3F 1D 00 00 00 40 1D 00 00 40 40 1A 04 00 00 80 40",
          [](FxTriangleMesh& m) {
            for (const float v : {1.0f, 2.0f, 3.0f, 4.0f}) m.addPoints(v);
          },
          "1A 10 00 00 80 3F 00 00 00 40 00 00 40 40 00 00 80 40"),
      readCase<FxImage>(
          "image: packed and single pixels append in order", nullptr, "2A 04 01 00 00 00 2D 02 00 00 00",
          [](FxImage& m) { m.addPixelsArgb(1).addPixelsArgb(2); }, "2A 08 01 00 00 00 02 00 00 00"),
      readCase<FxImage>(
          "image: a two-byte flag varint is true", nullptr, "18 80 01", [](FxImage& m) { m.setSmooth(true); },
          "18 01"),
      readCase<FxPhongMaterial>(
          "material: a colour sent as a varint is skipped", nullptr, "10 05", nullptr, ""),
      readCase<FxPhongMaterial>(
          "material: a diffuse image twice is merged", nullptr, "32 06 2A 04 01 00 00 00 32 08 08 02 2A 04 02 00 00 00",
          [](FxPhongMaterial& m) { m.getMutableDiffuseMap().setWidth(2).addPixelsArgb(1).addPixelsArgb(2); },
          "32 0C 08 02 2A 08 01 00 00 00 02 00 00 00"),
      readCase<FxMeshView>(
          "mesh view: a name sent as a varint is skipped", [](FxMeshView& m) { m.setName("x"); }, "08 01",
          [](FxMeshView& m) { m.setName("x"); }, "0A 01 78"),
      readCase<FxMeshView>(
          "mesh view: the second name wins", nullptr, "0A 01 61 0A 01 62", [](FxMeshView& m) { m.setName("b"); },
          "0A 01 62"),
      readCase<FxModel3D>(
          "model: reading appends after existing views",
          [](FxModel3D& m) { m.getMutableMeshViews().next().setName("a"); }, "12 03 0A 01 62",
          [](FxModel3D& m) {
            m.getMutableMeshViews().next().setName("a");
            m.getMutableMeshViews().next().setName("b");
          },
          "12 03 0A 01 61 12 03 0A 01 62"),
  });
}

TEST(Model3dMessagesTest, ErrorCases) {
  vaxo::testing::expectErrorCases({
      errorCase<FxTriangleMesh>("mesh: a packed body of 6 bytes", "1A 06 00 00 00 00 00 00", vaxo::testing::kTruncated),
      errorCase<FxMeshView>("mesh view: wire type 6", "0E", vaxo::testing::kInvalidWireType),
      errorCase<FxMeshView>("mesh view: wire type 7", "0F", vaxo::testing::kInvalidWireType),
      errorCase<FxModel3D>("model: a zero tag", "00", vaxo::testing::kInvalidTag),
  });
}

TEST(Model3dMessagesTest, ClearQuickKeepsValuesBehindClearedBits) {
  FxImage image;
  image.setWidth(5);
  image.clearQuick();
  EXPECT_EQ(image.getWidth(), 5u);
  EXPECT_FALSE(image.hasWidth());
  EXPECT_TRUE(image.equals(FxImage()));

  FxPhongMaterial material;
  material.setDiffuseColor(7).setSpecularColor(9).setName("m");
  material.clearQuick();
  EXPECT_EQ(material.getDiffuseColor(), 7);
  EXPECT_EQ(material.computeSerializedSize(), 0);
  EXPECT_EQ(vaxo::testing::compactJson(material), "{}");
  EXPECT_TRUE(material.equals(FxPhongMaterial()));
  EXPECT_EQ(material.getName().getString(), "");

  FxTriangleMesh mesh;
  EXPECT_EQ(mesh.getVertexFormat(), 0);
  mesh.setVertexFormat(VertexFormat::POINT_TEXCOORD);
  mesh.clear();
  EXPECT_EQ(mesh.getVertexFormat(), 0);
}

TEST(Model3dMessagesTest, EqualityOfNaNAndSignedZeroPowers) {
  FxPhongMaterial a;
  FxPhongMaterial b;
  a.setSpecularPower(std::numeric_limits<double>::quiet_NaN());
  b.setSpecularPower(-std::numeric_limits<double>::quiet_NaN());
  EXPECT_TRUE(a.equals(b));
  a.setSpecularPower(0.0);
  b.setSpecularPower(-0.0);
  EXPECT_FALSE(a.equals(b));
}

TEST(Model3dMessagesTest, CloneSharesNothing) {
  FxModel3D model;
  model.getMutableMeshViews().next().setName("a").getMutableMesh().addPoints(1.0f);
  model.getMutableMeshViews().next().setName("b");
  std::unique_ptr<wirelet::ProtoMessage> copy(model.clone());
  auto& cloned = dynamic_cast<FxModel3D&>(*copy);
  EXPECT_TRUE(cloned.equals(model));
  cloned.getMutableMeshViews().get(0).getMutableMesh().getMutablePoints().array()[0] = 2.0f;
  EXPECT_EQ(model.getMeshViews().get(0).getMesh().getPoints().get(0), 1.0f);
  EXPECT_EQ(encodeHex(model), "12 0B 1A 06 1A 04 00 00 80 3F 0A 01 61 12 03 0A 01 62");
}

TEST(Model3dMessagesTest, NonAsciiNameCountsBytes) {
  FxMeshView view;
  view.setName("\xC3\xA9");
  EXPECT_EQ(view.computeSerializedSize(), 4);
  FxMeshView read;
  mergeHex(read, encodeHex(view));
  EXPECT_EQ(read.getName().getString(), "\xC3\xA9");
}

TEST(Model3dMessagesTest, AgainstGoogleProtobuf) {
  using vaxo::testing::checkAgainstOracle;
  using vaxo::testing::oracle;
  // An image's size prints signed in our JSON, which Google's parser refuses
  // for a uint32 at 2^31 and above: those types are compared in binary only.
  checkAgainstOracle<FxImage>(oracle(), "vaxo.protocol.ui.FxImage", 64, false);
  checkAgainstOracle<FxPhongMaterial>(oracle(), "vaxo.protocol.ui.FxPhongMaterial", 64, false);
  checkAgainstOracle<FxTriangleMesh>(oracle(), "vaxo.protocol.ui.FxTriangleMesh");
  checkAgainstOracle<FxMeshView>(oracle(), "vaxo.protocol.ui.FxMeshView");
  checkAgainstOracle<FxModel3D>(oracle(), "vaxo.protocol.ui.FxModel3D", 100, false);
}

}  // namespace
}  // namespace vaxo::protocol::ui
