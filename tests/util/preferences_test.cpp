/*
 * Exercises the integer preference store through real files. The fixture points XDG_CONFIG_HOME at
 * a fresh temporary directory, from which Preferences::forPackage derives the path of each node's
 * file, so the variable has to be set before a node is made. Tests then put and get values, or
 * prepare the file system by hand with odd text, links and blocking files. Between them they
 * separate a store that is absent, which reads as the default, from one that is present but
 * unreadable, which throws.
 */
#include "util/prefs/preferences.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "util/errors.hpp"

namespace vaxo::util::prefs {
namespace {

namespace fs = std::filesystem;

// Each test gets its own directory, so no values carry over from one test to the next.
class PreferencesTest : public testing::Test {
 protected:
  void SetUp() override {
    // A writable array, because mkdtemp replaces the X characters in place.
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
  // Each dot of the package name starts a new directory level below vaxo/prefs.
  EXPECT_EQ(Preferences::forPackage("vaxo.gui.tools.cli.imitation").file(),
            dir_ / "vaxo/prefs/vaxo/gui/tools/cli/imitation/prefs.properties");
}

TEST_F(PreferencesTest, ValuePersistsAcrossInstances) {
  auto prefs = Preferences::forPackage("vaxo.gui.tools.cli.imitation");
  EXPECT_EQ(prefs.getInt("UNIQUE_SENDER_ID", -1), -1);
  prefs.putInt("UNIQUE_SENDER_ID", 123456);
  prefs.putInt("OTHER", -7);
  // A second put under the same key replaces the first, and OTHER, written in between, has to
  // survive it.
  prefs.putInt("UNIQUE_SENDER_ID", 654321);
  // A new instance can know the values only from the file, which shows that each put has reached
  // the disk.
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
  // Written past the class to reach texts that putInt would not produce: trailing letters, an
  // empty value, a number above the int maximum of 2147483647, and a plus sign, which is accepted.
  std::ofstream(prefs.file()) << "a=12x\nb=\nc=99999999999\nd=+5\n";
  EXPECT_EQ(prefs.getInt("a", 3), 3);
  EXPECT_EQ(prefs.getInt("b", 3), 3);
  EXPECT_EQ(prefs.getInt("c", 3), 3);
  EXPECT_EQ(prefs.getInt("d", 3), 5);
}

// The store stays in the user's own directories: without one there is none,
// and a node of no store reads as empty and refuses to be written.
TEST_F(PreferencesTest, NoStoreWithoutAHomeOfTheUsersOwn) {
  const char* home = getenv("HOME");
  // Copied before the loop, since setenv and unsetenv may invalidate the text getenv returned.
  // Afterwards the pointer serves only to tell whether HOME was set.
  const std::string savedHome = home != nullptr ? home : "";
  // Unset, empty and relative values all count as no directory. With "relative/config" and
  // "relative/home" neither variable yields a root.
  const struct {
    const char* config;  // nullptr: unset
    const char* home;
  } cases[] = {{nullptr, nullptr}, {"", nullptr}, {"relative/config", "relative/home"}, {nullptr, ""}};
  for (const auto& c : cases) {
    c.config != nullptr ? setenv("XDG_CONFIG_HOME", c.config, 1) : unsetenv("XDG_CONFIG_HOME");
    c.home != nullptr ? setenv("HOME", c.home, 1) : unsetenv("HOME");
    EXPECT_FALSE(Preferences::root().has_value()) << (c.home != nullptr ? c.home : "unset");
    auto prefs = Preferences::forPackage("vaxo.gui.tools.cli.imitation");
    EXPECT_TRUE(prefs.file().empty()) << prefs.file();
    EXPECT_EQ(prefs.getInt("UNIQUE_SENDER_ID", -1), -1);
    EXPECT_THROW(prefs.putInt("UNIQUE_SENDER_ID", 5), IoError);
  }
  // With XDG_CONFIG_HOME unset the root falls back to .config below HOME. The directory need not
  // exist, as only the path is compared.
  setenv("HOME", "/home/someone", 1);
  unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(Preferences::root(), fs::path("/home/someone/.config/vaxo/prefs"));
  home != nullptr ? setenv("HOME", savedHome.c_str(), 1) : unsetenv("HOME");
}

// A store that is there and cannot be read is not written over: the put
// refuses as the get does, and the entry stays as it was.
TEST_F(PreferencesTest, AStoreThatCannotBeReadIsNeitherReadNorWritten) {
  auto prefs = Preferences::forPackage("vaxo.looped");
  fs::create_directories(prefs.file().parent_path());
  // The link names itself, so opening it fails with a loop error, for root too, which removed read
  // permissions would not ensure.
  fs::create_symlink(prefs.file().filename(), prefs.file());
  EXPECT_THROW(prefs.getInt("UNIQUE_SENDER_ID", -1), UnreadableStoreError);
  EXPECT_THROW(prefs.putInt("UNIQUE_SENDER_ID", 5), UnreadableStoreError);
  // read_symlink looks at the link without following it, so it works on the loop and shows that
  // the put did not replace it.
  EXPECT_EQ(fs::read_symlink(prefs.file()), prefs.file().filename());
}

TEST_F(PreferencesTest, AStoreThatCannotBeMadeRefusesThePut) {
  std::ofstream(dir_ / "vaxo") << "a file where the store's directory belongs\n";
  auto prefs = Preferences::forPackage("vaxo.gui.tools.cli.imitation");
  // A regular file in the middle of the path means no store can exist there, so the get yields the
  // default where the looped link above throws.
  EXPECT_EQ(prefs.getInt("UNIQUE_SENDER_ID", -1), -1);
  try {
    prefs.putInt("UNIQUE_SENDER_ID", 5);
    ADD_FAILURE() << "the put went through";
  } catch (const IoError& e) {
    EXPECT_NE(std::string(e.what()).find("(Not a directory)"), std::string::npos) << e.what();
  }
  EXPECT_TRUE(fs::is_regular_file(dir_ / "vaxo"));
}

}  // namespace
// A store kept in a dotfiles folder and linked into place stays linked: the
// put reaches the linked file, which keeps its mode.
TEST_F(PreferencesTest, ALinkedStoreIsWrittenThroughItsLink) {
  auto prefs = Preferences::forPackage("vaxo.linked");
  fs::create_directories(prefs.file().parent_path());
  fs::create_directories(dir_ / "dotfiles");
  const fs::path linked = dir_ / "dotfiles/prefs.properties";
  std::ofstream(linked) << "UNIQUE_SENDER_ID=1\n";
  fs::permissions(linked, fs::perms::owner_read | fs::perms::owner_write);
  fs::create_symlink(linked, prefs.file());
  prefs.putInt("UNIQUE_SENDER_ID", 42);
  // Renaming a new file over the link's own name would have left a regular file here.
  EXPECT_TRUE(fs::is_symlink(prefs.file()));
  EXPECT_EQ(Preferences::forPackage("vaxo.linked").getInt("UNIQUE_SENDER_ID", -1), 42);
  // fs::status reports the mode of the target. A file newly made under a common umask such as 022
  // would show 0644 instead of 0600.
  EXPECT_EQ(fs::status(linked).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

}  // namespace vaxo::util::prefs
