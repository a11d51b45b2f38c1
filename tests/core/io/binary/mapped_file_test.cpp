// The read-only mapping of a whole file: its checks in order, the empty
// file that maps nothing, the size limits on sparse files, and release.

#include "core/io/binary/raw/mapped_file.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "byte_builders.hpp"
#include "core/util/errors.hpp"
#include "temp_directory.hpp"

namespace vaxo::core::io::binary::raw {
namespace {

using vaxo::testing::TempDirectory;

// A file of the length without its blocks, so that limits of gigabytes cost
// nothing to test.
void sparse(const std::filesystem::path& file, std::int64_t length) {
  const int fd = ::open(file.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, length), 0);
  ::close(fd);
}

std::string failure(const std::filesystem::path& file) {
  try {
    MappedFile::mapReadOnly(file);
  } catch (const std::exception& e) {
    return e.what();
  }
  return "mapped";
}

TEST(MappedFileTest, MapsTheWholeFileReadOnly) {
  TempDirectory dir;
  const auto content = vaxo::testing::patternBytes(10000);
  vaxo::testing::writeFile(dir.file("f"), content);
  auto mapped = MappedFile::mapReadOnly(dir.file("f"));
  EXPECT_EQ(mapped->capacity(), 10000);
  EXPECT_NE(mapped->address(), 0);
  EXPECT_EQ(mapped->address(), static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(mapped->bytes().data())));
  ASSERT_EQ(mapped->bytes().size(), content.size());
  EXPECT_TRUE(std::equal(content.begin(), content.end(), mapped->bytes().begin()));
  EXPECT_TRUE(mapped->equals(*mapped));
  auto again = MappedFile::mapReadOnly(dir.file("f"));
  EXPECT_FALSE(mapped->equals(*again));  // each holds its own file
  EXPECT_EQ(mapped->hashCode(), mapped->hashCode());
  mapped->close();
  EXPECT_FALSE(mapped->isOpen());
  EXPECT_TRUE(mapped->bytes().empty());
  mapped->close();  // a second close does nothing
}

TEST(MappedFileTest, EmptyFileMapsNothing) {
  TempDirectory dir;
  vaxo::testing::writeFile(dir.file("e"), {});
  auto mapped = MappedFile::mapReadOnly(dir.file("e"));
  EXPECT_EQ(mapped->capacity(), 0);
  EXPECT_EQ(mapped->address(), 0);
  EXPECT_TRUE(mapped->bytes().empty());
  EXPECT_TRUE(mapped->isOpen());
  mapped->close();
  EXPECT_FALSE(mapped->isOpen());
}

TEST(MappedFileTest, TextForm) {
  TempDirectory dir;
  vaxo::testing::writeFile(dir.file("t"), vaxo::testing::patternBytes(100));
  auto mapped = MappedFile::mapReadOnly(dir.file("t"));
  const std::string text = mapped->toString();
  EXPECT_EQ(text.rfind("MappedFile(buffer=DirectByteBufferR[pos=0 lim=100 cap=100], address=", 0), 0u) << text;
  EXPECT_NE(text.find(", capacity=100, channel="), std::string::npos) << text;
}

TEST(MappedFileTest, ChecksComeInOrderBeforeAnythingIsOpened) {
  TempDirectory dir;
  std::filesystem::create_directory(dir.file("d"));
  sparse(dir.file("two-gb"), std::int64_t{1} << 31);
  const struct {
    std::filesystem::path path;
    std::string message;
  } cases[] = {
      {"", "input file must not be null"},
      {dir.file("missing"), "input file does not exist: " + dir.file("missing").string()},
      {dir.file("d"), "input path is not a valid file: " + dir.file("d").string()},
      {"/dev/null", "input path is not a valid file: /dev/null"},
      {dir.file("two-gb"), "cannot map files larger than 2 GB"},
  };
  for (const auto& c : cases) EXPECT_EQ(failure(c.path), c.message) << c.path;
}

TEST(MappedFileTest, MappableBelowTheThresholdOnly) {
  TempDirectory dir;
  sparse(dir.file("below"), MappedFile::kMappingThreshold - 1);
  sparse(dir.file("at"), MappedFile::kMappingThreshold);
  EXPECT_TRUE(MappedFile::isMappable(dir.file("below")));
  EXPECT_FALSE(MappedFile::isMappable(dir.file("at")));
  EXPECT_TRUE(MappedFile::isMappable(dir.file("missing")));  // no length counts as 0
}

TEST(MappedFileTest, UnreadableFileIsAnIoError) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  TempDirectory dir;
  vaxo::testing::writeFile(dir.file("locked"), vaxo::testing::patternBytes(10));
  std::filesystem::permissions(dir.file("locked"), std::filesystem::perms::none);
  EXPECT_THROW(MappedFile::mapReadOnly(dir.file("locked")), util::IoError);
}

}  // namespace
}  // namespace vaxo::core::io::binary::raw
