// The MTL reader: which lines set what, which are ignored, and which fail
// the library, over small files in a temporary folder.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "captured_reports.hpp"
#include "importers/mtl_reader.hpp"
#include "importers/resource_url.hpp"
#include "temp_directory.hpp"

namespace vaxo::importers {
namespace {

class MtlReaderTest : public ::testing::Test {
 protected:
  MtlReader read(const std::string& text, const std::string& name = "a.mtl") {
    std::ofstream(dir.file(name), std::ios::binary) << text;
    return MtlReader(name, fileUrl(dir.file("model.obj")));
  }
  std::string failure(const std::string& text) {
    try {
      read(text);
    } catch (const std::exception& e) {
      return e.what();
    }
    return "no error";
  }

  vaxo::testing::TempDirectory dir;
  vaxo::testing::CapturedReports reports;
};

void expectColor(const std::optional<Color>& c, float r, float g, float b) {
  ASSERT_TRUE(c.has_value());
  EXPECT_EQ(c->red, r);
  EXPECT_EQ(c->green, g);
  EXPECT_EQ(c->blue, b);
  EXPECT_EQ(c->opacity, 1.0f);
}

TEST_F(MtlReaderTest, OneMaterialWithDefaults) {
  const MtlReader reader = read("newmtl Red\nKd 1 0 0\n");
  ASSERT_EQ(reader.materials().size(), 1u);
  const PhongMaterial& red = *reader.materials().at("Red");
  expectColor(red.diffuseColor, 1, 0, 0);
  EXPECT_FALSE(red.specularColor.has_value());
  EXPECT_EQ(red.specularPower, 32.0);
  EXPECT_EQ(red.diffuseMap, nullptr);
}

TEST_F(MtlReaderTest, FirstLineWinsAndRepeatedNamesChangeNothing) {
  const MtlReader reader = read("newmtl A\nKd 1 0 0\nKd 0 0 1\nnewmtl B\nKd 0 1 0\nnewmtl A\nKs 1 1 1\nKd 0 0 1\n");
  expectColor(reader.materials().at("A")->diffuseColor, 1, 0, 0);
  EXPECT_FALSE(reader.materials().at("A")->specularColor.has_value());
  expectColor(reader.materials().at("B")->diffuseColor, 0, 1, 0);
  expectColor(reader.materials().at("B")->specularColor, 1, 1, 1);
}

TEST_F(MtlReaderTest, NamesAndSeparators) {
  const MtlReader reader =
      read("newmtl  Red\nKd 1   0  0 0.5\nnewmtl\nkd 0 1 0\nnewmtl Red # shiny\nKd 1 0 0 # red\nNs -5\n"
           "newmtl T\nKd\t0 1\t0\nKa garbage\nd 0.5\nTr x\nillum 2\n");
  EXPECT_EQ(reader.materials().count(" Red"), 1u);
  expectColor(reader.materials().at(" Red")->diffuseColor, 1, 0, 0);
  expectColor(reader.materials().at("Red # shiny")->diffuseColor, 1, 0, 0);
  EXPECT_EQ(reader.materials().at("Red # shiny")->specularPower, -5.0);
  // A tab separates like a space.
  expectColor(reader.materials().at("T")->diffuseColor, 0, 1, 0);
  EXPECT_EQ(read("newmtl X\nNs 96.078431\n").materials().at("X")->specularPower, 96.078431);
  EXPECT_TRUE(std::isnan(read("newmtl X\nKd NaN 0 0\n").materials().at("X")->diffuseColor->red));
}

TEST_F(MtlReaderTest, ContentFailures) {
  EXPECT_EQ(failure("newmtl X\nKd 1.1 0 0\n"), "Color's red value (1.100000023841858) must be in the range 0.0-1.0");
  EXPECT_EQ(failure("newmtl X\nKd 0 2 -1\n"), "Color's green value (2.0) must be in the range 0.0-1.0");
  EXPECT_EQ(failure("Kd 2 0 0\n"), "Color's red value (2.0) must be in the range 0.0-1.0");
  EXPECT_EQ(failure("newmtl X\nKd 0 0 1e10\n"), "Color's blue value (1.0E10) must be in the range 0.0-1.0");
  for (const char* text : {"newmtl X\nKd 1 0\n", "newmtl X\nKd spectral file.rfl\n", "newmtl X\nKd xyz 1 1 1\n",
                           "newmtl X\nNs 10 # shiny\n", "newmtl X\nNs 1 2\n", "Kd 1 0 0\n", "map_Kd t.png\n"}) {
    SCOPED_TRACE(text);
    EXPECT_NE(failure(text), "no error");
  }
}

TEST_F(MtlReaderTest, ALeadingByteOrderMarkIsDropped) {
  const MtlReader reader = read("\xEF\xBB\xBFnewmtl X\nKd 0 1 0\n");
  expectColor(reader.materials().at("X")->diffuseColor, 0, 1, 0);
}

TEST_F(MtlReaderTest, UnreadableLibrariesAreReportedAndEmpty) {
  const MtlReader missing("none.mtl", fileUrl(dir.file("model.obj")));
  EXPECT_TRUE(missing.materials().empty());
  EXPECT_NE(reports.err().find("none.mtl"), std::string::npos);
  // Names that leave the OBJ file's folder are refused whether or not they exist.
  std::filesystem::create_directories(dir.file("sub"));
  std::ofstream(dir.file("up.mtl")) << "newmtl Up\n";
  const MtlReader up("../up.mtl", fileUrl(dir.file("sub/model.obj")));
  EXPECT_TRUE(up.materials().empty());
  const MtlReader absolute(dir.file("up.mtl").string(), fileUrl(dir.file("model.obj")));
  EXPECT_TRUE(absolute.materials().empty());
  // A name with a folder part inside is read.
  const MtlReader inside("sub/../up.mtl", fileUrl(dir.file("model.obj")));
  EXPECT_EQ(inside.materials().count("Up"), 1u);
}

TEST_F(MtlReaderTest, AFifoIsRefusedWithoutBlocking) {
  ASSERT_EQ(::mkfifo(dir.file("pipe.mtl").c_str(), 0600), 0);
  const MtlReader reader("pipe.mtl", fileUrl(dir.file("model.obj")));
  EXPECT_TRUE(reader.materials().empty());
  EXPECT_NE(reports.err().find("not a regular file"), std::string::npos);
}

TEST_F(MtlReaderTest, ImagesResolveAgainstTheObjFolder) {
  std::filesystem::create_directories(dir.file("mats"));
  std::ofstream(dir.file("mats/a.mtl")) << "newmtl M\nmap_Kd missing.png\nbump /etc/passwd\nmap_Ks ../x.png\n";
  const MtlReader reader("mats/a.mtl", fileUrl(dir.file("model.obj")));
  const PhongMaterial& m = *reader.materials().at("M");
  ASSERT_NE(m.diffuseMap, nullptr);
  EXPECT_EQ(m.diffuseMap->width, 0u);
  ASSERT_NE(m.bumpMap, nullptr);
  EXPECT_EQ(m.bumpMap->width, 0u);
  ASSERT_NE(m.specularMap, nullptr);
  const std::string warnings = reports.err();
  EXPECT_NE(warnings.find(dir.path().string() + "/missing.png"), std::string::npos);
  EXPECT_NE(warnings.find("leaves the folder"), std::string::npos);
}

}  // namespace
}  // namespace vaxo::importers
