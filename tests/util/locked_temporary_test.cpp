// Locked temporaries and the removal of leftovers: a fresh one is exclusive,
// tagged and held, only unheld tagged entries of exactly the pattern go, an
// input held by a run is never taken for one, a name too long for the tag
// gets the short form, and a replaced output's temporary is held until it
// is committed.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "temp_directory.hpp"
#include "util/errors.hpp"
#include "util/locked_temporary.hpp"
#include "util/replacing_file.hpp"
#include "util/run_inputs.hpp"

namespace {

using vaxo::util::RunInputs;
using vaxo::util::LockedTemporary;
using vaxo::util::removeLeftovers;
using vaxo::util::ReplacingFile;
using Kind = LockedTemporary::Kind;

std::set<std::string> namesIn(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

// Whether another run could take the entry's lock now.
bool lockable(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  const bool free = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  if (fd >= 0) ::close(fd);
  return free;
}

TEST(LockedTemporaryTest, AFreshEntryIsUniqueAndHeldUntilUnlocked) {
  const vaxo::testing::TempDirectory dir;
  LockedTemporary a = LockedTemporary::create(Kind::File, dir.path(), ".out.", ".tmp");
  LockedTemporary b = LockedTemporary::create(Kind::File, dir.path(), ".out.", ".tmp");
  LockedTemporary f = LockedTemporary::create(Kind::Folder, dir.path(), ".out.mat-tmp.", "");
  EXPECT_NE(a.path(), b.path());
  EXPECT_TRUE(std::filesystem::is_regular_file(a.path()));
  EXPECT_TRUE(std::filesystem::is_directory(f.path()));
  EXPECT_TRUE(a.path().filename().string().starts_with(".out.vaxo~"));
  EXPECT_EQ(a.path().filename().string().size(), std::string(".out.vaxo~XXXXXX.tmp").size());
  EXPECT_TRUE(f.path().filename().string().starts_with(".out.mat-tmp.vaxo~"));
  EXPECT_FALSE(lockable(a.path()));
  EXPECT_FALSE(lockable(f.path()));
  removeLeftovers(Kind::File, dir.path(), ".out.", ".tmp");
  removeLeftovers(Kind::Folder, dir.path(), ".out.mat-tmp.", "");
  EXPECT_EQ(namesIn(dir.path()).size(), 3u);
  a.unlock();
  EXPECT_TRUE(lockable(a.path()));
  removeLeftovers(Kind::File, dir.path(), ".out.", ".tmp");
  EXPECT_FALSE(std::filesystem::exists(a.path()));
  EXPECT_TRUE(std::filesystem::exists(b.path()));
  try {
    LockedTemporary::create(Kind::File, dir.file("missing"), ".out.", ".tmp", "out");
    FAIL();
  } catch (const vaxo::util::IoError& e) {
    EXPECT_STREQ(e.what(), "Could not create out (No such file or directory)");
  }
}

TEST(LockedTemporaryTest, OnlyUnheldTaggedEntriesOfExactlyThePatternAreRemoved) {
  const vaxo::testing::TempDirectory dir;
  const std::set<std::string> gone = {".run.csv.vaxo~Abc123.tmp", ".run.csv.vaxo~000000.tmp"};
  // A person's names, older leftovers without the tag, near misses, a link and a folder.
  const std::set<std::string> kept = {".run.csv.Abc123.tmp",        ".run.csv.backup.tmp",       ".run.csv.vaxo~.tmp",
                                      ".run.csv.vaxo~Abc12.tmp",    ".run.csv.vaxo~Abc1234.tmp", ".run.csv.vaxo~Ab-123.tmp",
                                      ".run.csv.vaxo~Abc123.tmp.x", "run.csv.vaxo~Abc123.tmp",   ".run.csvX.vaxo~Abc123.tmp",
                                      ".run.csv.vaxo~Linked.tmp",   ".run.csv.vaxo~Folder.tmp",  ".run.csv.vaxo~InputA.tmp"};
  for (const auto& name : gone) std::ofstream(dir.file(name)) << "x";
  for (const auto& name : kept) {
    if (name == ".run.csv.vaxo~Linked.tmp") {
      std::ofstream(dir.file("target")) << "the link's target";
      std::filesystem::create_symlink(dir.file("target"), dir.file(name));
    } else if (name == ".run.csv.vaxo~Folder.tmp") {
      std::filesystem::create_directory(dir.file(name));
    } else {
      std::ofstream(dir.file(name)) << "x";
    }
  }
  // An input of the run that carries a leftover's name, given back to salvage it.
  RunInputs inputs;
  inputs.add(dir.file(".run.csv.vaxo~InputA.tmp"));
  removeLeftovers(Kind::File, dir.path(), ".run.csv.", ".tmp");
  std::set<std::string> left = kept;
  left.insert("target");
  EXPECT_EQ(namesIn(dir.path()), left);
}

TEST(LockedTemporaryTest, OfAFolderOnlyTheOwnersFreeEntriesGo) {
  const vaxo::testing::TempDirectory dir;
  const auto own = [](std::string_view name) { return name.starts_with("vaxo~"); };
  for (const char* folder : {".x.mat-tmp.vaxo~Killed", ".x.mat-tmp.vaxo~Shared", ".x.mat-tmp.vaxo~Inputs"}) {
    std::filesystem::create_directory(dir.file(folder));
    std::ofstream(dir.file(std::string(folder) + "/vaxo~0.tmp")) << "column";
  }
  std::ofstream(dir.file(".x.mat-tmp.vaxo~Shared/notes.txt")) << "a person's";
  RunInputs inputs;
  inputs.add(dir.file(".x.mat-tmp.vaxo~Inputs/vaxo~0.tmp"));
  removeLeftovers(Kind::Folder, dir.path(), ".x.mat-tmp.", "", +own);
  EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{".x.mat-tmp.vaxo~Shared", ".x.mat-tmp.vaxo~Inputs"}));
  EXPECT_EQ(namesIn(dir.file(".x.mat-tmp.vaxo~Shared")), std::set<std::string>{"notes.txt"});
  EXPECT_EQ(namesIn(dir.file(".x.mat-tmp.vaxo~Inputs")), std::set<std::string>{"vaxo~0.tmp"});
}

// The sweep of a folder a run writes in takes every free leftover of the
// tool's, whatever output it was for: a killed MAT export's column folder
// of any log's name with its columns, the short form of one, a temporary
// file; a live run's folder, a person's file in a tagged folder, names
// near the pattern stay.
TEST(LockedTemporaryTest, TheSweepOfAFolderTakesEveryFreeLeftoverOfAnyOutput) {
  const vaxo::testing::TempDirectory dir;
  const std::set<std::string> gone = {".big.mat-tmp.vaxo~Killed", ".vaxo~Short1", ".run.csv.vaxo~Abc123.tmp",
                                      ".a.b.mat-tmp.vaxo~Empty1"};
  const std::set<std::string> kept = {".x.mat-tmp.vaxo~Living", ".y.mat-tmp.vaxo~Shared", "big.mat-tmp.vaxo~Hidden",
                                      ".z.mat-tmp.UF0004",      ".z.mat-tmpvaxo~Nodot1", ".z.mat-tmp.vaxo~Longer1"};
  for (const std::string& folder : gone) {
    if (folder.ends_with(".tmp")) {
      std::ofstream(dir.file(folder)) << "a killed run's";
      continue;
    }
    std::filesystem::create_directory(dir.file(folder));
    if (folder.find("Empty") != std::string::npos) continue;
    for (const char* column : {"vaxo~0.tmp", "vaxo~17.tmp"}) std::ofstream(dir.file(folder + "/" + column)) << "column";
  }
  for (const std::string& folder : kept) {
    std::filesystem::create_directory(dir.file(folder));
    std::ofstream(dir.file(folder + "/vaxo~0.tmp")) << "column";
  }
  std::ofstream(dir.file(".y.mat-tmp.vaxo~Shared/notes.txt")) << "a person's";
  const int living = ::open(dir.file(".x.mat-tmp.vaxo~Living").c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(living, 0);
  ASSERT_EQ(::flock(living, LOCK_EX | LOCK_NB), 0);
  vaxo::util::removeLeftoversIn(dir.path());
  ::close(living);
  EXPECT_EQ(namesIn(dir.path()), kept);
  EXPECT_EQ(namesIn(dir.file(".x.mat-tmp.vaxo~Living")), std::set<std::string>{"vaxo~0.tmp"});
  EXPECT_EQ(namesIn(dir.file(".y.mat-tmp.vaxo~Shared")), std::set<std::string>{"notes.txt"});
}

// Whatever the umask, the run can use what it made: a file gets the mode
// asked, a folder 0700, so that a folder's files can be made in it.
TEST(LockedTemporaryTest, AnEntryGetsItsModeWhateverTheUmask) {
  const vaxo::testing::TempDirectory dir;
  for (const mode_t mask : {mode_t{0277}, mode_t{0377}, mode_t{0777}}) {
    SCOPED_TRACE(mask);
    const mode_t before = ::umask(mask);
    LockedTemporary file = LockedTemporary::create(Kind::File, dir.path(), ".out.", ".tmp");
    LockedTemporary folder = LockedTemporary::create(Kind::Folder, dir.path(), ".out.mat-tmp.", "");
    ::umask(before);
    struct stat status {};
    ASSERT_EQ(::stat(file.path().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    ASSERT_EQ(::stat(folder.path().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0700u);
    std::filesystem::remove(file.path());
    std::filesystem::remove(folder.path());
  }
}

std::size_t openDescriptors() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

// A run's inputs cost no descriptor however many they are, are known by any
// name of theirs, and are kept from the clean-up for as long as some run
// that reads them lives, then no longer.
TEST(LockedTemporaryTest, RunInputsHoldNoDescriptorAndAreKeptOnlyWhileTheirRunLives) {
  const vaxo::testing::TempDirectory dir;
  std::vector<std::filesystem::path> salvaged;
  for (int i = 0; i < 300; ++i) {
    salvaged.push_back(dir.file(".run.csv.vaxo~In" + std::to_string(10000 + i).substr(1) + ".tmp"));
    std::ofstream(salvaged.back()) << "partial " << i;
  }
  std::filesystem::create_directory(dir.file("sub"));
  std::filesystem::create_hard_link(salvaged[0], dir.file("sub/other-name"));
  std::filesystem::create_symlink(salvaged[1], dir.file("sub/link"));
  std::ofstream(dir.file("sub/unrelated")) << "partial 0";
  const std::size_t before = openDescriptors();
  auto run = std::make_unique<RunInputs>();
  for (const auto& file : salvaged) run->add(file);
  EXPECT_EQ(openDescriptors(), before);
  EXPECT_TRUE(run->contains(dir.file("sub/other-name")));
  EXPECT_TRUE(run->contains(dir.file("sub/link")));
  EXPECT_TRUE(run->contains(dir.path() / "sub" / ".." / salvaged[2].filename()));
  EXPECT_FALSE(run->contains(dir.file("sub/unrelated")));
  EXPECT_FALSE(run->contains(dir.file("missing")));
  // A second run reading one of them keeps that one when the first ends.
  auto second = std::make_unique<RunInputs>();
  second->add(salvaged[7]);
  removeLeftovers(Kind::File, dir.path(), ".run.csv.", ".tmp");
  for (const auto& file : salvaged) EXPECT_TRUE(std::filesystem::exists(file)) << file;
  run.reset();
  removeLeftovers(Kind::File, dir.path(), ".run.csv.", ".tmp");
  EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"sub", salvaged[7].filename().string()}));
  second.reset();
  removeLeftovers(Kind::File, dir.path(), ".run.csv.", ".tmp");
  EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"sub"});
}

TEST(LockedTemporaryTest, ANameTooLongForTheTagGetsTheShortFormAndItsLeftoversGo) {
  const vaxo::testing::TempDirectory dir;
  // 255 bytes is the longest name the file system takes.
  const std::string target(255, 'n');
  const std::string prefix = "." + target + ".";
  EXPECT_EQ(vaxo::util::temporaryPrefix(dir.path(), prefix, ".tmp"), ".vaxo~");
  EXPECT_EQ(vaxo::util::temporaryPrefix(dir.path(), ".short.", ".tmp"), ".short.vaxo~");
  std::ofstream(dir.file(".vaxo~Killed.tmp")) << "a killed run's";
  {
    ReplacingFile file(dir.file(target));
    EXPECT_FALSE(std::filesystem::exists(dir.file(".vaxo~Killed.tmp")));
    EXPECT_EQ(file.temporaryPath().filename().string().size(), std::string(".vaxo~XXXXXX.tmp").size());
    std::ofstream(file.temporaryPath()) << "whole";
    file.commit();
  }
  EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{target});
}

// A folder is swept once a run, and one made in the place of a folder
// swept and deleted since, under the inode number the system gave back, is
// another folder: its leftovers go too. Where the system gives the number
// to no folder in the few tries made, nothing is left to tell.
TEST(ReplacingFileTest, AFolderMadeUnderASweptFoldersInodeNumberIsSweptToo) {
  const vaxo::testing::TempDirectory dir;
  const std::filesystem::path folder = dir.file("out");
  const auto inodeOf = [](const std::filesystem::path& path) {
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0);
    return status.st_ino;
  };
  for (int attempt = 0; attempt < 20; ++attempt) {
    std::filesystem::create_directory(folder);
    const ino_t swept = inodeOf(folder);
    ReplacingFile(folder / "out.csv").commit();
    std::filesystem::remove_all(folder);
    std::filesystem::create_directory(folder);
    if (inodeOf(folder) != swept) {
      std::filesystem::remove_all(folder);
      continue;
    }
    std::ofstream(folder / ".out.csv.vaxo~Killed.tmp") << "a killed run's";
    const ReplacingFile file(folder / "out.csv");
    EXPECT_FALSE(std::filesystem::exists(folder / ".out.csv.vaxo~Killed.tmp"));
    return;
  }
  GTEST_SKIP() << "the system gave no folder a deleted folder's inode number";
}

TEST(ReplacingFileTest, TheTemporaryFileIsHeldUntilCommittedAndLeftoversGo) {
  const vaxo::testing::TempDirectory dir;
  std::ofstream(dir.file(".out.csv.vaxo~Killed.tmp")) << "a killed run's";
  {
    ReplacingFile file(dir.file("out.csv"));
    EXPECT_FALSE(std::filesystem::exists(dir.file(".out.csv.vaxo~Killed.tmp")));
    EXPECT_FALSE(lockable(file.temporaryPath()));
    // A second writer of the same output meanwhile removes nothing of the first's.
    ReplacingFile second(dir.file("out.csv"));
    EXPECT_TRUE(std::filesystem::exists(file.temporaryPath()));
    std::ofstream(file.temporaryPath()) << "new";
    file.commit();
  }
  EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"out.csv"});
  try {
    ReplacingFile blocked(dir.file("out.csv/sub/x"));
    FAIL();
  } catch (const vaxo::util::IoError& e) {
    EXPECT_EQ(std::string(e.what()), "Could not create output directory: " + dir.file("out.csv/sub").string());
  }
}

}  // namespace
