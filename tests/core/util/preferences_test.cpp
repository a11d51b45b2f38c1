/*
 * Points XDG_CONFIG_HOME at a fresh temporary directory before each test, so the files behind
 * Preferences::forPackage land there and not in the user's own configuration. The tests then check
 * the path derived from a dotted package name, values passed from one instance to another through
 * the file, and the default returned for text that is no int.
 */
#include "core/util/prefs/preferences.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

namespace vaxo::core::util::prefs {
namespace {

namespace fs = std::filesystem;

class PreferencesTest : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the X's in place, so this must be a writable array.
    char pattern[] = "/tmp/vaxo-prefs-XXXXXX";
    dir_ = mkdtemp(pattern);
    setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("XDG_CONFIG_HOME");
    fs::remove_all(dir_);
  }
  fs::path dir_;
};

TEST_F(PreferencesTest, NodeFollowsThePackage) {
  EXPECT_EQ(Preferences::forPackage("vaxo.gui.tools.cli.imitation").file(),
            dir_ / "vaxo/prefs/vaxo/gui/tools/cli/imitation/prefs.properties");
}

TEST_F(PreferencesTest, ValuePersistsAcrossInstances) {
  auto prefs = Preferences::forPackage("vaxo.gui.tools.cli.imitation");
  EXPECT_EQ(prefs.getInt("UNIQUE_SENDER_ID", -1), -1);
  prefs.putInt("UNIQUE_SENDER_ID", 123456);
  prefs.putInt("OTHER", -7);
  prefs.putInt("UNIQUE_SENDER_ID", 654321);
  auto again = Preferences::forPackage("vaxo.gui.tools.cli.imitation");
  EXPECT_EQ(again.getInt("UNIQUE_SENDER_ID", -1), 654321);
  EXPECT_EQ(again.getInt("OTHER", 0), -7);
  // No temporary file is left beside the store.
  int files = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(again.file().parent_path())) ++files;
  EXPECT_EQ(files, 1);
}

TEST_F(PreferencesTest, NonDecimalTextReadsAsDefault) {
  auto prefs = Preferences::forPackage("p");
  fs::create_directories(prefs.file().parent_path());
  // A numeric prefix is not enough (12x), 99999999999 exceeds a 32-bit int, and a leading plus
  // sign is accepted.
  std::ofstream(prefs.file()) << "a=12x\nb=\nc=99999999999\nd=+5\n";
  EXPECT_EQ(prefs.getInt("a", 3), 3);
  EXPECT_EQ(prefs.getInt("b", 3), 3);
  EXPECT_EQ(prefs.getInt("c", 3), 3);
  EXPECT_EQ(prefs.getInt("d", 3), 5);
}

}  // namespace
}  // namespace vaxo::core::util::prefs
