// The MTL reader: which lines set what, which are ignored, and which fail
// the library, over small files in a temporary folder.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "captured_reports.hpp"
#include "importers/mtl_reader.hpp"
#include "importers/resource_url.hpp"
#include "temp_directory.hpp"

namespace vaxo::importers {
namespace {

// Writes small material libraries into a temporary folder and checks what MtlReader makes of them.
// Most tests go through read(), which stores the text and gives the reader the library's name and
// the URL of a model.obj beside it; that OBJ file is not created, as only its folder matters for
// finding names. failure() takes the same path and turns an exception into its text, which named()
// rebuilds for comparison. Problems that are reported without an exception are looked up in the
// captured error text. The tests about folders and special files construct the reader directly,
// because they need their own layout.
class MtlReaderTest : public ::testing::Test {
 protected:
  MtlReader read(const std::string& text, const std::string& name = "a.mtl") {
    // The stream is a temporary, so it is flushed and closed when this statement ends, before the
    // reader opens the file. A second call with the same name replaces the earlier text.
    std::ofstream(dir.file(name), std::ios::binary) << text;
    return MtlReader(name, fileUrl(dir.file("model.obj")));
  }
  std::string failure(const std::string& text) {
    // Without an exception the result is "no error", which matches no expected message, so a
    // library that is wrongly accepted shows up as a plain mismatch.
    try {
      read(text);
    } catch (const std::exception& e) {
      return e.what();
    }
    return "no error";
  }
  // A failure's words as the reader gives them: the library's name first.
  std::string named(const std::string& words) { return dir.file("a.mtl").string() + ": " + words; }

  vaxo::testing::TempDirectory dir;
  vaxo::testing::CapturedReports reports;
};

void expectColor(const std::optional<Color>& c, float r, float g, float b) {
  // A fatal assertion leaves only this helper: it keeps the lines below from reading an empty
  // optional, while the calling test goes on.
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
  // The second "newmtl A" does not go back to A, and B stays current. So "Ks 1 1 1" lands on B,
  // and the last Kd is ignored because B already has 0 1 0.
  const MtlReader reader = read("newmtl A\nKd 1 0 0\nKd 0 0 1\nnewmtl B\nKd 0 1 0\nnewmtl A\nKs 1 1 1\nKd 0 0 1\n");
  expectColor(reader.materials().at("A")->diffuseColor, 1, 0, 0);
  EXPECT_FALSE(reader.materials().at("A")->specularColor.has_value());
  expectColor(reader.materials().at("B")->diffuseColor, 0, 1, 0);
  expectColor(reader.materials().at("B")->specularColor, 1, 1, 1);
}

TEST_F(MtlReaderTest, NamesAndSeparators) {
  // One separator is taken after the keyword, so the second space stays in the name " Red", and a
  // trailing "# shiny" is part of a name too. Kd uses its first three values and ignores what
  // follows, here 0.5 or "# red". The unusable Ka and Tr values do not fail the library.
  const MtlReader reader =
      read("newmtl  Red\nKd 1   0  0 0.5\nnewmtl\nkd 0 1 0\nnewmtl Red # shiny\nKd 1 0 0 # red\nNs -5\n"
           "newmtl T\nKd\t0 1\t0\nKa garbage\nd 0.5\nTr x\nillum 2\n");
  EXPECT_EQ(reader.materials().count(" Red"), 1u);
  expectColor(reader.materials().at(" Red")->diffuseColor, 1, 0, 0);
  expectColor(reader.materials().at("Red # shiny")->diffuseColor, 1, 0, 0);
  EXPECT_EQ(reader.materials().at("Red # shiny")->specularPower, -5.0);
  // A tab separates like a space.
  expectColor(reader.materials().at("T")->diffuseColor, 0, 1, 0);
  // The comparison is exact, so Ns has to be kept as a double. The temporary reader lives until
  // the end of the full expression, long enough for the value to be read.
  EXPECT_EQ(read("newmtl X\nNs 96.078431\n").materials().at("X")->specularPower, 96.078431);
  // NaN passes the range check that refuses 1.1.
  EXPECT_TRUE(std::isnan(read("newmtl X\nKd NaN 0 0\n").materials().at("X")->diffuseColor->red));
}

TEST_F(MtlReaderTest, ContentFailures) {
  // The value is read as a float and printed with a double's digits, hence 1.100000023841858 for
  // 1.1.
  EXPECT_EQ(failure("newmtl X\nKd 1.1 0 0\n"), named("Color's red value (1.100000023841858) must be in the range 0.0-1.0"));
  // Blue is out of range as well, but the channels are checked in order and the first bad one is
  // named.
  EXPECT_EQ(failure("newmtl X\nKd 0 2 -1\n"), named("Color's green value (2.0) must be in the range 0.0-1.0"));
  // No material is open here either, yet the range error is the one that is reported.
  EXPECT_EQ(failure("Kd 2 0 0\n"), named("Color's red value (2.0) must be in the range 0.0-1.0"));
  EXPECT_EQ(failure("newmtl X\nKd 0 0 1e10\n"), named("Color's blue value (1.0E10) must be in the range 0.0-1.0"));
  // Ns refuses anything after its number, even a "#", unlike Kd. A valid Kd or a map line fails
  // when no material has been started.
  for (const char* text : {"newmtl X\nKd 1 0\n", "newmtl X\nKd spectral file.rfl\n", "newmtl X\nKd xyz 1 1 1\n",
                           "newmtl X\nNs 10 # shiny\n", "newmtl X\nNs 1 2\n", "Kd 1 0 0\n", "map_Kd t.png\n"}) {
    SCOPED_TRACE(text);
    // Searching backwards from position 0 can match only at the start, so this tests for the
    // prefix "path: " and leaves the rest of the message open.
    EXPECT_EQ(failure(text).rfind(named(""), 0), 0u) << failure(text);
  }
}

TEST_F(MtlReaderTest, ALeadingByteOrderMarkIsDropped) {
  // If the three mark bytes stayed, the first line would not begin with newmtl and the Kd line
  // would have no material.
  const MtlReader reader = read("\xEF\xBB\xBFnewmtl X\nKd 0 1 0\n");
  expectColor(reader.materials().at("X")->diffuseColor, 0, 1, 0);
}

TEST_F(MtlReaderTest, AMissingLibraryIsReportedAndEmpty) {
  const MtlReader missing("none.mtl", fileUrl(dir.file("model.obj")));
  EXPECT_TRUE(missing.materials().empty());
  EXPECT_TRUE(missing.filesRead().empty());
  EXPECT_NE(reports.err().find("none.mtl"), std::string::npos);
}

TEST_F(MtlReaderTest, LibraryNamesAreAppendedToTheObjFolderAsWritten) {
  std::filesystem::create_directories(dir.file("meshes/sub"));
  std::filesystem::create_directories(dir.file("mtl"));
  std::ofstream(dir.file("mtl/up.mtl")) << "newmtl Up\n";
  std::ofstream(dir.file("meshes/in.mtl")) << "newmtl In\n";
  struct Case {
    std::string name;  // as the mtllib line gives it, the OBJ file in meshes/
    std::string read;  // the material found, or "" for none
  };
  // The last name is a full path to a file that exists. It is still appended to meshes/, where
  // nothing lies under it, so no material is found.
  const Case cases[] = {
      {"../mtl/up.mtl", "Up"},
      {"sub/../../mtl/up.mtl", "Up"},
      {"./in.mtl", "In"},
      // A leading "/" stays in the OBJ file's folder.
      {"/in.mtl", "In"},
      {dir.file("mtl/up.mtl").string(), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const MtlReader reader(c.name, fileUrl(dir.file("meshes/model.obj")));
    if (c.read.empty()) {
      EXPECT_TRUE(reader.materials().empty());
      EXPECT_TRUE(reader.filesRead().empty());
    } else {
      // Paths compare element by element: the double slash from "/in.mtl" counts as one, but the
      // ".." parts must still be there.
      EXPECT_EQ(reader.materials().count(c.read), 1u);
      // The path the name gave, which the file system resolved.
      EXPECT_EQ(reader.filesRead(), std::vector<std::filesystem::path>{dir.file("meshes").string() + "/" + c.name});
    }
  }
  // Only the missing one is reported, and not as a refusal.
  EXPECT_EQ(reports.err().find("material library not read"), reports.err().rfind("material library not read"));
  // Equal first and last positions mean the words occur at most once; this line shows that a
  // report was made.
  EXPECT_NE(reports.err().find("No such file"), std::string::npos);
}

TEST_F(MtlReaderTest, AFifoIsRefusedWithoutBlocking) {
  // Opening a FIFO for reading normally waits for a writer, and there is none here, so a reader
  // that just opened it would hang the test.
  ASSERT_EQ(::mkfifo(dir.file("pipe.mtl").c_str(), 0600), 0);
  const MtlReader reader("pipe.mtl", fileUrl(dir.file("model.obj")));
  EXPECT_TRUE(reader.materials().empty());
  EXPECT_NE(reports.err().find("not a regular file"), std::string::npos);
}

TEST_F(MtlReaderTest, ImagesResolveAgainstTheObjFolderWhereverTheLibraryLies) {
  // The layout of many robot packages: meshes/ beside mtl/ and textures/.
  for (const char* folder : {"meshes", "mtl", "textures"}) std::filesystem::create_directories(dir.file(folder));
  const std::filesystem::path png = std::filesystem::path(VAXO_IMPORTERS_TESTS) / "../../examples/meshes/base.png";
  std::filesystem::copy_file(png, dir.file("meshes/beside.png"));
  std::filesystem::copy_file(png, dir.file("textures/shared.png"));
  std::filesystem::copy_file(png, dir.file("mtl/only-here.png"));
  // M names one image beside the OBJ file, one through "../" and one with a leading "/", and all
  // three should load. Both names in N should fail.
  std::ofstream(dir.file("mtl/a.mtl")) << "newmtl M\nmap_Kd beside.png\nmap_Ks ../textures/shared.png\nbump /beside.png\n"
                                          "newmtl N\nmap_Kd only-here.png\nmap_Ks /etc/passwd\n";
  const MtlReader reader("../mtl/a.mtl", fileUrl(dir.file("meshes/model.obj")));
  const PhongMaterial& m = *reader.materials().at("M");
  for (const auto& image : {m.diffuseMap, m.specularMap, m.bumpMap}) {
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 8u);
    EXPECT_EQ(image->height, 8u);
  }
  // Beside the library is not beside the OBJ file; and a leading "/" does
  // not leave the OBJ file's folder.
  const PhongMaterial& n = *reader.materials().at("N");
  // An image that cannot be read still gives an object, with width 0, rather than a null pointer.
  ASSERT_NE(n.diffuseMap, nullptr);
  EXPECT_EQ(n.diffuseMap->width, 0u);
  ASSERT_NE(n.specularMap, nullptr);
  EXPECT_EQ(n.specularMap->width, 0u);
  const std::string warnings = reports.err();
  EXPECT_NE(warnings.find(dir.file("meshes").string() + "/only-here.png"), std::string::npos) << warnings;
  // This is a text search, so the double slash counts: it shows the name was appended to the
  // folder as written.
  EXPECT_NE(warnings.find(dir.file("meshes").string() + "//etc/passwd"), std::string::npos) << warnings;
  const std::string folder = dir.file("meshes").string() + "/";
  // The library comes first, then its images in the order of their lines. The two that failed are
  // left out.
  EXPECT_EQ(reader.filesRead(),
            (std::vector<std::filesystem::path>{folder + "../mtl/a.mtl", folder + "beside.png",
                                                folder + "../textures/shared.png", folder + "/beside.png"}));
}

}  // namespace
}  // namespace vaxo::importers
