// The launcher and the library together, as the user starts them.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "subprocess.hpp"

namespace {

namespace fs = std::filesystem;
using vaxo::testing::runProcess;

const std::string kVaxo = VAXO_BINARY;

TEST(LauncherTest, PrintsTheVersion) {
  for (const char* option : {"--version", "-V"}) {
    auto r = runProcess({kVaxo, option});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "VAXO CLI v1.22.0-SNAPSHOT\n");
    EXPECT_EQ(r.err, "");
  }
}

TEST(LauncherTest, ArgumentsReachTheLibraryUnchanged) {
  for (std::string arg : {"two words", "gr\xC3\xBC\xC3\x9F" "e", "\xFF\xFE not utf-8", ""}) {
    auto r = runProcess({kVaxo, arg, "second"});
    EXPECT_EQ(r.exitCode, 2) << arg;
    EXPECT_TRUE(r.err.starts_with("Unknown subcommand: '" + arg + "'\nUsage: vaxo ")) << r.err;
  }
}

TEST(LauncherTest, WithoutTheLibraryReportsOneErrorLine) {
  char pattern[] = "/tmp/vaxo-launcher-XXXXXX";
  const fs::path dir = mkdtemp(pattern);
  fs::copy_file(kVaxo, dir / "vaxo");
  auto r = runProcess({(dir / "vaxo").string(), "--version"});
  fs::remove_all(dir);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "");
  ASSERT_TRUE(r.err.starts_with("[ERROR] ")) << r.err;
  EXPECT_NE(r.err.find("lumetra.so"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
}

TEST(LauncherTest, DebugSwitchFromTheEnvironment) {
  auto r = runProcess({kVaxo, "--version"}, {"vaxo.debug=TRUE"});
  EXPECT_EQ(r.exitCode, 0);
  const fs::path bin = fs::path(kVaxo).parent_path();
  EXPECT_TRUE(r.out.starts_with("[debug] Set app.binDir to " + bin.string() + "\n")) << r.out;
  EXPECT_TRUE(r.out.ends_with("VAXO CLI v1.22.0-SNAPSHOT\n")) << r.out;
}

// Only an absolute executable path names an installation: a relative one,
// from a launcher that did not resolve its own, would otherwise load the
// working directory's lib/app/app.properties.
TEST(LauncherTest, RelativeExecutablePathLoadsNoInstallation) {
  char pattern[] = "/tmp/vaxo-launcher-XXXXXX";
  const fs::path dir = mkdtemp(pattern);
  fs::create_directories(dir / "lib" / "app");
  std::ofstream(dir / "lib" / "app" / "app.properties") << "app.revision=0\n";
  const struct {
    std::string executable;
    std::string version;
  } cases[] = {
      {"bin/vaxo", "VAXO CLI v1.22.0-SNAPSHOT\n"},
      {"./bin/vaxo", "VAXO CLI v1.22.0-SNAPSHOT\n"},
      {(dir / "bin" / "vaxo").string(), "VAXO CLI v1.22.0\n"},
  };
  for (const auto& c : cases) {
    auto r = runProcess({VAXO_FOREIGN_LAUNCHER, VAXO_LUMETRA, dir.string(), c.executable, "--version"});
    EXPECT_EQ(r.exitCode, 0) << c.executable << ": " << r.err;
    EXPECT_EQ(r.out, c.version) << c.executable;
  }
  fs::remove_all(dir);
}

}  // namespace
