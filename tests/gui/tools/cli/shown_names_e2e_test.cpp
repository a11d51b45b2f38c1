// Names with control characters, as a user meets them through the launcher:
// an image and a material library that a mesh names, an output name typed
// with escapes, a link's target, a log's file name and a mistyped option.
// Each line names them with the escapes shown, and no control character
// but the line feed reaches standard output or standard error. A line feed
// inside a name shows as \n too: what follows it never starts a line of
// its own, where it could pass for one of the tool's.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "subprocess.hpp"
#include "temp_directory.hpp"

namespace {

namespace fs = std::filesystem;
using vaxo::testing::ProcessResult;
using vaxo::testing::runProcess;
using vaxo::testing::TempDirectory;

const std::string kVaxo = VAXO_BINARY;
const fs::path kExamples = VAXO_EXAMPLES;

void write(const fs::path& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }

// The sample mesh in dir/meshes, its MTL replaced.
void meshWith(const fs::path& dir, const std::string& mtl) {
  fs::copy(kExamples / "meshes", dir / "meshes");
  write(dir / "meshes" / "base.mtl", mtl);
}

// The offset of the first byte that would act on a terminal: a C0 control
// but tab and line feed, DEL, or a well-formed UTF-8 C1 character.
std::string::size_type firstControl(const std::string& text) {
  for (std::string::size_type i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if ((c < 0x20 && c != '\t' && c != '\n') || c == 0x7f) return i;
    if (c == 0xc2 && i + 1 < text.size()) {
      const auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9f) return i;
    }
  }
  return std::string::npos;
}

// Whether a line of text starts with forged.
bool startsALine(const std::string& text, const std::string& forged) {
  for (std::string::size_type at = 0;; ++at) {
    if (text.compare(at, forged.size(), forged) == 0) return true;
    at = text.find('\n', at);
    if (at == std::string::npos) return false;
  }
}

enum class Stream { Err, Out };

struct Case {
  const char* what;
  std::function<void(const fs::path&)> make;  // prepares the work folder
  std::vector<std::string> arguments;         // after the launcher
  std::string shows;                          // in standard error, or where says
  Stream where = Stream::Err;
  std::string forged = {};                    // the text after a name's line feed, which starts no line
};

// What a name holding a line feed would have a line say.
const std::string kForged = "Successfully converted b";

const Case kCases[] = {
    {"an image an MTL names",
     [](const fs::path& dir) {
       meshWith(dir, "newmtl painted\nmap_Kd x\x1b]0;pwned\x07\x1b[31mRED.png\n");
     },
     {"kinml", "compile-mesh", "meshes"},
     "/meshes/x\\e]0;pwned\\a\\e[31mRED.png not loaded: "},
    {"a material library an OBJ names",
     [](const fs::path& dir) {
       meshWith(dir, "");
       std::ifstream in(dir / "meshes" / "base.obj", std::ios::binary);
       std::string obj((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
       obj.replace(obj.find("mtllib base.mtl"), 15, "mtllib lib\x1b[2J\xc2\x9b\x7f.mtl");
       write(dir / "meshes" / "base.obj", obj);
     },
     {"kinml", "compile-mesh", "meshes"},
     "lib\\e[2J\\u009b\\x7f.mtl"},
    {"an output name typed with escapes",
     [](const fs::path& dir) { fs::copy(kExamples / "run.vaxolog", dir); },
     {"log", "slice", "-i", "run.vaxolog", "-o", "evil\x1b[2J\r/"},
     "Output evil\\e[2J\\r/ names a folder\n"},
    {"a link's target",
     [](const fs::path& dir) {
       fs::copy(kExamples / "run.vaxolog", dir);
       fs::create_symlink("./evil\x1b[2J\x07/x", dir / "dl");
     },
     {"log", "slice", "-i", "run.vaxolog", "-o", "dl"},
     "Output dl is a link to ././evil\\e[2J\\a/x, whose folder does not exist\n"},
    {"a log's file name",
     [](const fs::path&) {},
     {"internal", "readlog", "-i", "no\x1b[2J\n\x7f.vaxolog"},
     "no\\e[2J\\n\\x7f.vaxolog\n"},
    {"a mistyped option",
     [](const fs::path&) {},
     {"log", "header", "--x\x1b[2J"},
     "Unknown option: '--x\\e[2J'\n"},
    {"an output name with a line feed, for a robot",
     [](const fs::path& dir) { fs::copy(kExamples / "robot.urdf", dir); },
     {"kinml", "from-urdf", "-i", "robot.urdf", "-o", "a\n" + kForged},
     "Successfully converted robot.urdf to a\\n" + kForged + "\n",
     Stream::Out,
     kForged},
    {"an input name with a line feed, for a robot",
     [](const fs::path& dir) { fs::copy(kExamples / "robot.urdf", dir / ("r\n" + kForged + "\r\x1b[2J.urdf")); },
     {"kinml", "from-urdf", "-i", "r\n" + kForged + "\r\x1b[2J.urdf", "-o", "r.kinml"},
     "Successfully converted r\\n" + kForged + "\\r\\e[2J.urdf to r.kinml\n",
     Stream::Out,
     kForged},
    {"an output name with a line feed, for a slice",
     [](const fs::path& dir) {
       fs::copy(kExamples / "run.vaxolog", dir);
       write(dir / ("a\n" + kForged), "");
     },
     {"log", "slice", "-i", "run.vaxolog", "-o", "a\n" + kForged},
     "Replaced existing output file a\\n" + kForged + "\n",
     Stream::Out,
     kForged},
    {"a link's target with a line feed",
     [](const fs::path& dir) {
       fs::copy(kExamples / "run.vaxolog", dir);
       fs::create_symlink("./x\n" + kForged + "\x1b[2J/y", dir / "dl");
     },
     {"log", "slice", "-i", "run.vaxolog", "-o", "dl"},
     "Output dl is a link to ././x\\n" + kForged + "\\e[2J/y, whose folder does not exist\n",
     Stream::Err,
     kForged},
    {"a log's file name with a line feed, converted",
     [](const fs::path& dir) { fs::copy(kExamples / "run.vaxolog", dir / ("l\n" + kForged + ".vaxolog")); },
     {"log", "convert", "-i", "l\n" + kForged + ".vaxolog"},
     "Converted l\\n" + kForged + ".vaxolog to ",
     Stream::Out,
     kForged},
    {"a log's file name with a line feed, its header read",
     [](const fs::path& dir) { fs::copy(kExamples / "run.vaxolog", dir / ("l\n" + kForged + ".vaxolog")); },
     {"log", "header", "--verbose", "-i", "l\n" + kForged + ".vaxolog"},
     "Reading l\\n" + kForged + ".vaxolog ...\n",
     Stream::Out,
     kForged},
    {"a log's file name with a line feed, no log inside",
     [](const fs::path& dir) { write(dir / ("n\n" + kForged + "\x1b[2J.vaxolog"), "hello\n"); },
     {"internal", "readlog", "-i", "n\n" + kForged + "\x1b[2J.vaxolog"},
     "Failed to read log file. Reason: Not a vaxolog file, no log record found: n\\n" + kForged + "\\e[2J.vaxolog\n",
     Stream::Err,
     kForged},
};

TEST(ShownNamesE2eTest, EveryLineShowsTheEscapesAndNoControlCharacterGetsOut) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const TempDirectory work;
    c.make(work.path());
    std::vector<std::string> argv{kVaxo};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    // The child runs in the work folder, started directly (a cross build's
    // emulator is put in front of it): names are relative, as typed.
    const fs::path before = fs::current_path();
    fs::current_path(work.path());
    const ProcessResult result = runProcess(argv, {"NO_COLOR=1"});
    fs::current_path(before);
    const std::string& shown = c.where == Stream::Err ? result.err : result.out;
    EXPECT_NE(shown.find(c.shows), std::string::npos) << shown;
    if (!c.forged.empty()) {
      EXPECT_FALSE(startsALine(result.out, c.forged)) << result.out;
      EXPECT_FALSE(startsALine(result.err, c.forged)) << result.err;
    }
    EXPECT_EQ(firstControl(result.out), std::string::npos) << result.out;
    EXPECT_EQ(firstControl(result.err), std::string::npos) << result.err;
  }
}

}  // namespace
