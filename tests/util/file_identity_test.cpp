// What tells a file from what stood under its inode number before, and from
// its own earlier self: each step done to a file of the test's own, after a
// tick of the clock files are stamped with, and whether the file's identity
// is the one taken before it, as the step is by construction.
#include "util/file_identity.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "temp_directory.hpp"

namespace vaxo::util {
namespace {

FileIdentity identityOf(const std::filesystem::path& path) {
  struct stat status {};
  EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
  return FileIdentity::of(status);
}

void writeFile(const std::filesystem::path& path, const std::string& bytes, std::ios::openmode mode = std::ios::trunc) {
  std::ofstream(path, std::ios::binary | mode) << bytes;
}

struct Step {
  const char* name;
  std::function<void(const std::filesystem::path& file)> apply;
  bool sameFile;  // whether what is there after the step is the file examined before it
};

TEST(FileIdentityTest, EachChangeAndEachOtherFileIsToldFromTheFileExamined) {
  const Step steps[] = {
      {"nothing done", [](const std::filesystem::path&) {}, true},
      {"read whole", [](const std::filesystem::path& file) { std::ifstream(file).get(); }, true},
      {"rewritten in place with its own bytes", [](const std::filesystem::path& file) { writeFile(file, "bytes"); },
       false},
      {"grown by a byte", [](const std::filesystem::path& file) { writeFile(file, "!", std::ios::app); }, false},
      {"its mode changed",
       [](const std::filesystem::path& file) {
         std::filesystem::permissions(file, std::filesystem::perms::owner_read);
       },
       false},
      {"deleted, and another of its bytes made in its place",
       [](const std::filesystem::path& file) {
         std::filesystem::remove(file);
         writeFile(file, "bytes");
       },
       false},
      {"replaced by a rename of another of its bytes",
       [](const std::filesystem::path& file) {
         const std::filesystem::path other = file.string() + ".new";
         writeFile(other, "bytes");
         std::filesystem::rename(other, file);
       },
       false},
  };
  const ::vaxo::testing::TempDirectory work;
  for (const Step& step : steps) {
    const std::filesystem::path file = work.file(std::string("file-") + std::to_string(&step - steps));
    writeFile(file, "bytes");
    const FileIdentity before = identityOf(file);
    // Past a tick of the clock the system stamps files with (at most 10 ms).
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    step.apply(file);
    EXPECT_EQ(identityOf(file) == before, step.sameFile) << step.name;
  }
}

// Another name of the file, a hard or a symbolic link, leads to the very
// identity, as the name examined does.
TEST(FileIdentityTest, EveryNameOfOneFileGivesOneIdentity) {
  const ::vaxo::testing::TempDirectory work;
  const std::filesystem::path file = work.file("file");
  writeFile(file, "bytes");
  std::filesystem::create_hard_link(file, work.file("hard"));
  std::filesystem::create_symlink("file", work.file("soft"));
  const FileIdentity identity = identityOf(file);
  EXPECT_EQ(identityOf(work.file("hard")), identity);
  EXPECT_EQ(identityOf(work.file("soft")), identity);
  EXPECT_EQ(identityOf(work.path() / "." / "file"), identity);
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  struct stat opened {};
  ASSERT_EQ(::fstat(fd, &opened), 0);
  ::close(fd);
  EXPECT_EQ(FileIdentity::of(opened), identity);
}

}  // namespace
}  // namespace vaxo::util
