/*
 * Runs Conveyor::loadProperties on installation trees made for the purpose and checks the process
 * properties it leaves behind. Those belong to the whole process, so the fixture removes the keys
 * of kKeys before and after each of its tests. A test arranges files and properties, loads, and
 * reads the outcome through prop. The table test at the end needs properties only and cleans up by
 * itself.
 */
#include "util/conveyor.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "util/process_properties.hpp"

namespace vaxo::util {
namespace {

namespace fs = std::filesystem;

// A key that a fixture test sets or loads has to be listed here, or its value would reach the next
// test.
constexpr const char* kKeys[] = {"app.dir",     "app.binDir",   "launcher.executablePath", "launcher.displayName",
                                 "app.version", "app.revision", "app.displayName",         "extra.key"};

// An installation prefix P with P/bin and, on request, P/lib/app/app.properties.
class ConveyorTest : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/vaxo-conveyor-XXXXXX";
    prefix_ = mkdtemp(pattern);
    fs::create_directories(prefix_ / "bin");
    for (const char* key : kKeys) ProcessProperties::remove(key);
    // No such file is created; the path alone leads to the prefix.
    ProcessProperties::set("launcher.executablePath", (prefix_ / "bin" / "vaxo").string());
    ProcessProperties::set("launcher.displayName", "vaxo");
  }
  void TearDown() override {
    for (const char* key : kKeys) ProcessProperties::remove(key);
    fs::permissions(prefix_, fs::perms::owner_all, fs::perm_options::add);
    // Removing a file needs access to its directory and not to the file, so one left without
    // permissions is no obstacle.
    fs::remove_all(prefix_);
  }
  void writeProperties(const std::string& text) {
    fs::create_directories(appDir());
    // The temporary stream closes at the end of the statement, so the text is in the file before
    // anything loads it.
    std::ofstream(appDir() / "app.properties", std::ios::binary) << text;
  }
  fs::path appDir() const { return prefix_ / "lib" / "app"; }
  static std::string prop(const char* key) { return ProcessProperties::get(key, "<unset>"); }

  fs::path prefix_;
};

TEST_F(ConveyorTest, ReadsTheInstallationProperties) {
  writeProperties("app.version=2.5.1\napp.revision=0\n");
  Conveyor::loadProperties();
  EXPECT_EQ(prop("app.binDir"), (prefix_ / "bin").string());
  EXPECT_EQ(prop("app.dir"), appDir().string());
  // Revision 0 adds no suffix, so the version stands alone.
  EXPECT_EQ(Conveyor::getVersionWithRevision(), "2.5.1");
  EXPECT_EQ(Conveyor::getRevisionSuffix(), "");
  EXPECT_EQ(prop("app.displayName"), "vaxo");
}

TEST_F(ConveyorTest, FileEntriesReplaceExistingProperties) {
  ProcessProperties::set("app.version", "old");
  writeProperties("app.version=new\nlauncher.displayName=Other\n");
  Conveyor::loadProperties();
  EXPECT_EQ(prop("app.version"), "new");
  // The display name is derived after the file's entries are in, hence Other and not the vaxo of
  // SetUp.
  EXPECT_EQ(prop("app.displayName"), "Other");
  EXPECT_EQ(Conveyor::getVersionWithRevision(), "new-SNAPSHOT");
}

TEST_F(ConveyorTest, MissingFileOrDirectory) {
  // First the directory exists without a file, which still sets app.dir; then the directory is
  // gone too.
  fs::create_directories(appDir());
  Conveyor::loadProperties();
  EXPECT_EQ(prop("app.dir"), appDir().string());
  EXPECT_EQ(Conveyor::getVersionWithRevision(), "SNAPSHOT");
  EXPECT_EQ(Conveyor::getRevisionSuffix(), "-SNAPSHOT");

  fs::remove_all(prefix_ / "lib");
  // The first load has set app.dir, and a value already present would be used as given.
  ProcessProperties::remove("app.dir");
  Conveyor::loadProperties();
  EXPECT_EQ(prop("app.dir"), "<unset>");
  EXPECT_EQ(prop("app.binDir"), (prefix_ / "bin").string());
}

TEST_F(ConveyorTest, BadFilesAreReportedAndLoadingStops) {
  struct Case {
    const char* text;
    const char* report;
  };
  const Case cases[] = {
      {"app.version=1\nbad=\\u12x4\n", "[0] Malformed \\uxxxx encoding.\n\n"},
  };
  for (const auto& c : cases) {
    writeProperties(c.text);
    testing::internal::CaptureStderr();
    Conveyor::loadProperties();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.report);
    EXPECT_EQ(prop("app.version"), "<unset>");  // nothing was copied
  }
  if (geteuid() != 0) {  // root reads any file
    writeProperties("app.version=1\n");
    fs::permissions(appDir() / "app.properties", fs::perms::none);
    testing::internal::CaptureStderr();
    Conveyor::loadProperties();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[0] " + (appDir() / "app.properties").string() + " (Permission denied)\n\n");
  }
}

TEST_F(ConveyorTest, ExecutableWithoutDirectoryLoadsNothing) {
  // An empty path, a bare name and a file right under the root: none has a bin directory with a
  // prefix above it.
  for (const char* path : {"", "vaxo", "/vaxo"}) {
    ProcessProperties::remove("app.binDir");
    ProcessProperties::set("launcher.executablePath", path);
    EXPECT_NO_THROW(Conveyor::loadProperties()) << path;
    EXPECT_EQ(prop("app.dir"), "<unset>") << path;
  }
}

// A relative executable path would name the working directory's lib/app/.
TEST_F(ConveyorTest, RelativeExecutablePathLoadsNothing) {
  writeProperties("app.revision=0\nextra.key=loaded\n");
  const fs::path before = fs::current_path();
  // From here the relative paths do lead to the installation just written, so loading nothing is a
  // decision and not a failed search.
  fs::current_path(prefix_);
  for (const char* path : {"bin/vaxo", "./bin/vaxo", "bin/../bin/vaxo"}) {
    ProcessProperties::remove("app.binDir");
    ProcessProperties::set("launcher.executablePath", path);
    EXPECT_NO_THROW(Conveyor::loadProperties()) << path;
    EXPECT_EQ(prop("app.binDir"), "<unset>") << path;
    EXPECT_EQ(prop("app.dir"), "<unset>") << path;
    EXPECT_EQ(prop("extra.key"), "<unset>") << path;
    // The file's revision 0 would give an empty suffix, so this one shows that the file was not
    // read.
    EXPECT_EQ(Conveyor::getRevisionSuffix(), "-SNAPSHOT") << path;
  }
  // The working directory belongs to the whole process and must be left before TearDown removes
  // it. The checks above are EXPECT, so a failed one does not skip this line.
  fs::current_path(before);
  // The same installation named by its absolute path is read.
  ProcessProperties::set("launcher.executablePath", (prefix_ / "bin" / "vaxo").string());
  Conveyor::loadProperties();
  EXPECT_EQ(prop("extra.key"), "loaded");
}

TEST_F(ConveyorTest, AppDirGivesTheBinDirectory) {
  // The bin directory lies beside lib, two levels up from app.dir: P/lib/app gives P/bin.
  ProcessProperties::set("app.dir", (prefix_ / "lib" / "app").string());
  Conveyor::loadProperties();
  EXPECT_EQ(prop("app.binDir"), (prefix_ / "bin").string());

  // A relative app.dir is resolved against the working directory, and the app.binDir of the first
  // load is replaced.
  ProcessProperties::set("app.dir", "rel/lib/app");
  Conveyor::loadProperties();
  EXPECT_EQ(prop("app.binDir"), (fs::current_path() / "rel" / "bin").string());
}

TEST(RevisionSuffixTest, Table) {
  struct Case {
    std::optional<std::string> version, revision;
    const char* suffix;
    const char* text;
  };
  // Only the exact text 0 gives an empty suffix; 00 and a 0 after a space are appended as they
  // stand. Without a version the text is SNAPSHOT, even with revision 7.
  const Case cases[] = {
      {std::nullopt, std::nullopt, "-SNAPSHOT", "SNAPSHOT"},
      {std::nullopt, "7", "-7", "SNAPSHOT"},
      {"1.2", std::nullopt, "-SNAPSHOT", "1.2-SNAPSHOT"},
      {"1.2", "0", "", "1.2"},
      {"1.2", "", "-", "1.2-"},
      {"1.2", "00", "-00", "1.2-00"},
      {"1.2", " 0", "- 0", "1.2- 0"},
      {"1.2", "abc", "-abc", "1.2-abc"},
  };
  for (const auto& c : cases) {
    for (auto [key, value] : {std::pair{"app.version", c.version}, std::pair{"app.revision", c.revision}}) {
      // An unset value must remove the key, or the one from the row before would remain.
      if (value) ProcessProperties::set(key, *value); else ProcessProperties::remove(key);
    }
    EXPECT_EQ(Conveyor::getRevisionSuffix(), c.suffix);
    EXPECT_EQ(Conveyor::getVersionWithRevision(), c.text);
  }
  ProcessProperties::remove("app.version");
  ProcessProperties::remove("app.revision");
}

}  // namespace
}  // namespace vaxo::util
