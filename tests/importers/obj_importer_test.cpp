// The OBJ reader over small files: meshes cut at groups and materials,
// their own indices, texture coordinates, smoothing numbers and the
// refusals; the comparison with tinyobjloader is in obj_peer_test.cpp.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "captured_reports.hpp"
#include "importers/obj_importer.hpp"
#include "temp_directory.hpp"

namespace vaxo::importers {
namespace {

class ObjImporterTest : public ::testing::Test {
 protected:
  Model3D load(const std::string& text) {
    std::ofstream(dir.file("m.obj"), std::ios::binary) << text;
    return ObjImporter::load(dir.file("m.obj"));
  }
  std::string failure(const std::string& text) {
    try {
      load(text);
    } catch (const std::exception& e) {
      return e.what();
    }
    return "no error";
  }
  static const TriangleMesh& mesh(const Model3D& model, const std::string& name) {
    const auto& node = model.getMeshView(name);
    if (node == nullptr) throw std::runtime_error("no mesh " + name);
    return *node->mesh;
  }

  vaxo::testing::TempDirectory dir;
  vaxo::testing::CapturedReports reports;
};

const char* const kSquare = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n";

TEST_F(ObjImporterTest, EmptyFilesGiveAnEmptyModel) {
  for (const char* text : {"", "\n\n# only a comment\n   \n", "v 1 2 3\nvt 0 0\n", "g a\nusemtl x\ng b\n"}) {
    const Model3D model = load(text);
    EXPECT_TRUE(model.getMaterialNames().empty());
    EXPECT_TRUE(model.getMeshViewNames().empty());
  }
}

TEST_F(ObjImporterTest, FacesWithoutGroupOrMaterialMakeTheDefaultMesh) {
  const Model3D model = load(std::string(kSquare) + "f 1 2 3 4\n");
  EXPECT_EQ(model.getMeshViewNames(), std::vector<std::string>{"default"});
  EXPECT_EQ(model.getMaterialNames(), std::vector<std::string>{"default"});
  const TriangleMesh& m = mesh(model, "default");
  // Fan: (1, 2, 3) and (1, 3, 4); no texture: one (0, 0) coordinate for all.
  EXPECT_EQ(m.faces, (std::vector<std::int32_t>{0, 0, 1, 0, 2, 0, 0, 0, 2, 0, 3, 0}));
  EXPECT_EQ(m.texCoords, (std::vector<float>{0, 0}));
  EXPECT_EQ(m.points.size(), 12u);
  EXPECT_TRUE(m.normals.empty());
  EXPECT_EQ(m.faceSmoothingGroups, (std::vector<std::int32_t>{0, 0}));
  const auto& material = model.getMaterial("default");
  ASSERT_NE(material, nullptr);
  EXPECT_EQ(material->diffuseColor->red, 1.0f);
  EXPECT_EQ(model.getMeshView("default")->material, material);
}

TEST_F(ObjImporterTest, GroupNamesAndUniqueNames) {
  const Model3D model = load(std::string(kSquare) +
                             "g left arm\nf 1 2 3\ngear 1\nf 1 2 3\ng\nf 1 2 3\ng left arm\nf 1 2 3\n"
                             "g left arm\nf 2 3 4\n");
  EXPECT_EQ(model.getMeshViewNames(),
            (std::vector<std::string>{"left arm", "ear 1", "default", "left arm (2)", "left arm (3)"}));
}

// Names that already carry a suffix are skipped wherever they stand, and a
// name taken again after others of its kind goes on from its own last number.
TEST_F(ObjImporterTest, UniqueNamesSkipTakenSuffixesInAnyOrder) {
  const Model3D model = load(std::string(kSquare) +
                             "g a (3)\nf 1 2 3\ng a\nf 1 2 3\nusemtl x\nf 1 2 3\ng a (2) (2)\nf 1 2 3\n"
                             "g a (2)\nf 1 2 3\ng a\nf 1 2 3\nusemtl y\nf 1 2 3\ng b\nf 1 2 3\ng a (5)\nf 1 2 3\n"
                             "g a\nf 1 2 3\n");
  EXPECT_EQ(model.getMeshViewNames(),
            (std::vector<std::string>{"a (3)", "a", "a (2)", "a (2) (2)", "a (2) (3)", "a (4)", "a (5)", "b",
                                      "a (5) (2)", "a (6)"}));
}

TEST_F(ObjImporterTest, IndicesAreTheMeshOwnInOrderOfFirstUse) {
  const Model3D model = load(std::string(kSquare) + "g a\nf -1 -2 -3\ng b\nf 4 3 2\nf 1 2 3 4 1\n");
  // After four points, -1 -2 -3 are points 4, 3, 2.
  const TriangleMesh& a = mesh(model, "a");
  EXPECT_EQ(a.points, (std::vector<float>{0, 1, 0, 1, 1, 0, 1, 0, 0}));
  const TriangleMesh& b = mesh(model, "b");
  // A point used by both meshes is copied into both.
  EXPECT_EQ(b.points.size(), 12u);
  EXPECT_EQ(b.faces.size(), 6u * 4);
}

TEST_F(ObjImporterTest, TextureCoordinatesAreFlipped) {
  const Model3D model = load(std::string(kSquare) + "vt 0.5 0.25\nvt 0.25 NAN\nf 1/1 2/2 3/1\n");
  const TriangleMesh& m = mesh(model, "default");
  ASSERT_EQ(m.texCoords.size(), 4u);
  EXPECT_EQ(m.texCoords[0], 0.5f);
  EXPECT_EQ(m.texCoords[1], 0.75f);
  EXPECT_EQ(m.texCoords[2], 0.25f);
  EXPECT_TRUE(std::isnan(m.texCoords[3]));
  EXPECT_EQ(m.faces, (std::vector<std::int32_t>{0, 0, 1, 1, 2, 0}));
}

TEST_F(ObjImporterTest, OneCornerWithoutTextureDropsThemAll) {
  const Model3D model = load(std::string(kSquare) + "vt 0 0\nvt 1 1\nf 1/1 2 3/2\n");
  const TriangleMesh& m = mesh(model, "default");
  EXPECT_EQ(m.texCoords, (std::vector<float>{0, 0}));
  EXPECT_EQ(m.faces, (std::vector<std::int32_t>{0, 0, 1, 0, 2, 0}));
}

TEST_F(ObjImporterTest, SmoothingFromNormalsOrFromTheFile) {
  // Every corner has a normal: groups from the normals, s ignored.
  const Model3D smooth = load(std::string(kSquare) + "vn 0 0 1\ns 5\nf 1//1 2//1 3//1\nf 1//1 3//1 4//1\n");
  const TriangleMesh& m = mesh(smooth, "default");
  EXPECT_EQ(m.faceSmoothingGroups, (std::vector<std::int32_t>{1, 1}));
  // The single texture coordinate (0, 0) for the 1//1 form.
  EXPECT_EQ(m.texCoords, (std::vector<float>{0, 0}));
  EXPECT_TRUE(m.normals.empty());
  // One corner without a normal: the s numbers, as they are.
  const Model3D numbers =
      load(std::string(kSquare) + "vn 0 0 1\ns 3\nf 1//1 2//1 3//1\ns off\nf 1//1 3 4//1\ns 0\nf 1 2 3\n");
  EXPECT_EQ(mesh(numbers, "default").faceSmoothingGroups, (std::vector<std::int32_t>{3, 0, 0}));
}

TEST_F(ObjImporterTest, MaterialsComeFromTheLibraries) {
  std::ofstream(dir.file("m.mtl")) << "newmtl red\nKd 1 0 0\nnewmtl unused\nKd 0 1 0\n";
  const Model3D model = load(std::string("mtllib m.mtl\n") + kSquare +
                             "usemtl red\nf 1 2 3\nusemtl nowhere\nf 2 3 4\nusemtl default\nf 1 3 4\n");
  EXPECT_EQ(model.getMeshViewNames(), (std::vector<std::string>{"default", "default (2)", "default (3)"}));
  // An unknown name keeps the previous material; a library material no mesh
  // uses is not entered.
  EXPECT_EQ(model.getMaterialNames(), std::vector<std::string>{"red"});
  EXPECT_EQ(model.getMeshView("default (2)")->material, model.getMaterial("red"));
}

TEST_F(ObjImporterTest, TheFilesReadAreTheModelThenEachLibraryWithItsImages) {
  const std::filesystem::path png = std::filesystem::path(VAXO_IMPORTERS_TESTS) / "../../examples/meshes/base.png";
  std::filesystem::copy_file(png, dir.file("t.png"));
  std::filesystem::create_directories(dir.file("up"));
  std::ofstream(dir.file("a.mtl")) << "newmtl a\nmap_Kd t.png\nbump gone.png\n";
  std::ofstream(dir.file("up/b.mtl")) << "newmtl b\nmap_Kd t.png\n";
  std::ofstream(dir.file("m.obj")) << "mtllib a.mtl missing.mtl up/b.mtl\n" << kSquare << "usemtl b\nf 1 2 3\n";
  std::vector<std::filesystem::path> filesRead;
  ObjImporter::load(dir.file("m.obj"), filesRead);
  // Missing files are not there to be read; a file named twice is read twice.
  EXPECT_EQ(filesRead, (std::vector<std::filesystem::path>{dir.file("m.obj"), dir.file("a.mtl"), dir.file("t.png"),
                                                           dir.file("up/b.mtl"), dir.file("t.png")}));
  // A model that fails adds nothing.
  std::ofstream(dir.file("bad.obj")) << "mtllib a.mtl\nv 1 2\n";
  filesRead.clear();
  EXPECT_ANY_THROW(ObjImporter::load(dir.file("bad.obj"), filesRead));
  EXPECT_TRUE(filesRead.empty());
}

TEST_F(ObjImporterTest, LinesReadLikeTheirTrimmedForm) {
  // A byte-order mark, CR LF and CR line ends, indented lines, tabs.
  const Model3D model = load("\xEF\xBB\xBFv 0 0 0\r\n  v\t1 0 0  \rv 1\t1 0\n\t# note\nf 1 2 3");
  EXPECT_EQ(mesh(model, "default").points.size(), 9u);
}

TEST_F(ObjImporterTest, Refusals) {
  for (const char* text :
       {"v 1 2\n", "v nan 0 0\n", "vt 1\n", "vn 1 2\n", "s Off\n", "v 0 0 0\nf 1 1 1 # x\n", "f //\n",
        "v 0 0 0\nf 0 1 1\n", "v 0 0 0\nf 1 2 1\n", "v 0 0 0\nvt 0 0\nf 1/2 1/1 1/1\n", "v 0 0 0\nf -2 1 1\n",
        "f 1 a\n", "v 0 0 0\nf 99999999999 1 1\n"}) {
    SCOPED_TRACE(text);
    EXPECT_NE(failure(text), "no error");
  }
  // A bad index fails when its mesh is closed, not when the line is read:
  // the failing face's mesh is closed by the g line.
  EXPECT_NE(failure("v 0 0 0\nf 5 1 1\ng next\n"), "no error");
}

TEST_F(ObjImporterTest, AMissingFileFails) {
  EXPECT_THROW(ObjImporter::load(dir.file("none.obj")), std::exception);
}

}  // namespace
}  // namespace vaxo::importers
