// What doc/files.md says of the URDF, OBJ and MTL readers, as a user sees it
// through the launcher: the checks that refuse a whole URDF file, the number
// spellings each kind of URDF attribute takes, and OBJ and MTL files whose
// words are separated by tabs reading as the same files with spaces.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>

#include "subprocess.hpp"
#include "temp_directory.hpp"

namespace {

namespace fs = std::filesystem;
using vaxo::testing::ProcessResult;
using vaxo::testing::readText;
using vaxo::testing::runProcess;
using vaxo::testing::TempDirectory;

const std::string kVaxo = VAXO_BINARY;
const fs::path kMeshes = fs::path(VAXO_SOURCE_ROOT) / "examples" / "meshes";

void writeText(const fs::path& file, const std::string& text) {
  std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

// A two-link robot whose first link holds `link` and whose joint holds `joint`.
std::string robot(const std::string& link, const std::string& joint, const std::string& type = "revolute") {
  return "<robot name=\"r\">\n"
         "  <link name=\"a\"><inertial><mass value=\"1\"/></inertial>" + link + "</link>\n"
         "  <link name=\"b\"><inertial><mass value=\"1\"/></inertial></link>\n"
         "  <joint name=\"j\" type=\"" + type + "\"><parent link=\"a\"/><child link=\"b\"/>" + joint + "</joint>\n"
         "</robot>\n";
}

struct UrdfCase {
  const char* what;
  std::string urdf;
  const char* message;  // the end of the error line; empty: the file converts
};

void PrintTo(const UrdfCase& c, std::ostream* os) { *os << c.what; }

class UrdfChecksTest : public ::testing::TestWithParam<UrdfCase> {};

TEST_P(UrdfChecksTest, RefuseTheWholeFileOrConvertIt) {
  const UrdfCase& c = GetParam();
  const TempDirectory work;
  writeText(work.file("robot.urdf"), c.urdf);
  const ProcessResult r = runProcess({kVaxo, "kinml", "from-urdf", "-i", work.file("robot.urdf").string()});
  const std::string message = c.message;
  if (message.empty()) {
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(fs::is_regular_file(work.file("robot.kinml")));
    return;
  }
  EXPECT_EQ(r.exitCode, 1) << r.out;
  EXPECT_EQ(r.out, "");
  // The file as given, then the reader's words.
  EXPECT_TRUE(r.err.starts_with("Error: " + work.file("robot.urdf").string() + ": ParseError at [row,col]:[")) << r.err;
  EXPECT_TRUE(r.err.ends_with(" Message: " + message + "\n")) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_EQ(std::distance(fs::directory_iterator(work.path()), fs::directory_iterator()), 1) << "a file was written";
}

INSTANTIATE_TEST_SUITE_P(
    Files, UrdfChecksTest,
    ::testing::Values(
        UrdfCase{"a material without name", robot("<visual><material/></visual>", ""),
                 R"(<material> missing required attribute: "name")"},
        UrdfCase{"an rgba with commas", robot(R"(<visual><material name="m"><color rgba="1,0,0,1"/></material></visual>)", ""),
                 R"(Failed to parse attribute "rgba"="1,0,0,1": For input string: "1,0,0,1")"},
        UrdfCase{"a limit without effort on a fixed joint", robot("", R"(<limit velocity="1"/>)", "fixed"),
                 R"(<limit> missing required attribute: "effort")"},
        UrdfCase{"an effort of nan", robot("", R"(<limit effort="nan" velocity="1"/>)"),
                 R"(<limit> missing required attribute: "effort")"},
        UrdfCase{"a mass of NAN", robot(R"(<inertial><mass value="NAN"/></inertial>)", ""),
                 R"(<mass> missing required attribute: "value")"},
        UrdfCase{"a box without size in a collision", robot("<collision><geometry><box/></geometry></collision>", ""),
                 R"(<box> missing required attribute: "size")"},
        UrdfCase{"a cylinder without length", robot(R"(<visual><geometry><cylinder radius="1"/></geometry></visual>)", ""),
                 R"(<cylinder> missing required attribute: "length")"},
        UrdfCase{"a mesh without filename", robot(R"(<visual><geometry><mesh scale="1 1 1"/></geometry></visual>)", ""),
                 R"(<mesh> missing required attribute: "filename")"},
        UrdfCase{"a joint type in capitals", robot("", "", "Revolute"), R"(<joint> missing required attribute: "type")"},
        UrdfCase{"Inf in an xyz", robot(R"(<visual><origin xyz="Inf 0 0"/></visual>)", ""),
                 R"(Failed to parse attribute "xyz"="Inf 0 0": For input string: "Inf")"},
        UrdfCase{"a formula in an rpy", robot(R"(<visual><origin rpy="pi 0 0"/></visual>)", ""),
                 R"(Failed to parse attribute "rpy"="pi 0 0": For input string: "pi")"},
        UrdfCase{"the words of the three-number attributes",
                 robot(R"(<visual><origin xyz="NaN Infinity -Infinity"/><geometry><box size="1 2 3"/></geometry></visual>)", ""), ""},
        UrdfCase{"the words and formulas of single numbers",
                 robot(R"(<inertial><mass value="INF"/></inertial>)", R"(<limit effort="NaN" velocity="2*3" lower="-pi/2"/>)"), ""},
        UrdfCase{"an rgba of three numbers and words, a texture without filename",
                 robot(R"(<visual><material name="m"><color rgba="nan INF -inf"/><texture/></material></visual>)", ""), ""}),
    [](const ::testing::TestParamInfo<UrdfCase>& info) { return "Case" + std::to_string(info.index); });

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// The lines of a sample file without its comments, so that a byte-order
// mark in front stands before a keyword.
std::string withoutComments(const fs::path& file) {
  std::ifstream in(file);
  std::string text;
  for (std::string line; std::getline(in, line);) {
    if (!line.starts_with("#")) text += line + "\n";
  }
  return text;
}

// The sample mesh with a material name and an image name that hold a space,
// once as it is written and once with every space a tab and a byte-order
// mark in front of each file: both give the same model, image included.
TEST(MeshTextTest, TabsSeparateWordsAsSpacesDoAndAByteOrderMarkIsDropped) {
  const std::string obj = replaced(withoutComments(kMeshes / "base.obj"), "usemtl painted", "usemtl my paint");
  const std::string mtl = replaced(replaced(withoutComments(kMeshes / "base.mtl"), "newmtl painted", "newmtl my paint"),
                                   "map_Kd base.png", "map_Kd my base.png");
  ASSERT_TRUE(obj.starts_with("mtllib base.mtl\n")) << obj;
  ASSERT_TRUE(mtl.starts_with("newmtl my paint\n")) << mtl;
  ASSERT_NE(obj.find("usemtl my paint\n"), std::string::npos);
  ASSERT_NE(mtl.find("map_Kd my base.png\n"), std::string::npos);
  const TempDirectory work;
  for (const bool tabs : {false, true}) {
    const fs::path folder = work.file(tabs ? "tabs" : "spaces");
    fs::create_directories(folder);
    const std::string mark = tabs ? "\xEF\xBB\xBF" : "";
    writeText(folder / "base.obj", mark + (tabs ? replaced(obj, " ", "\t") : obj));
    writeText(folder / "base.mtl", mark + (tabs ? replaced(mtl, " ", "\t") : mtl));
    fs::copy_file(kMeshes / "base.png", folder / "my base.png");
    const ProcessResult r = runProcess({kVaxo, "kinml", "compile-mesh", folder.string()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "") << "a name was not found";
  }
  // The material by its name, once as a material and once as the mesh's.
  const std::string spaces = readText(work.file("spaces") / "base.fxobj");
  EXPECT_NE(spaces.find("my paint"), spaces.rfind("my paint")) << "the mesh has no material of that name";
  EXPECT_EQ(readText(work.file("tabs") / "base.fxobj"), spaces);
}

}  // namespace
