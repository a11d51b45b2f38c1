// The read-only mapping of a whole file: its checks in order, the empty
// file that maps nothing, the size limits on sparse files, release, and the
// guarded reads of a file that shrinks while it is mapped.

#include "core/io/binary/raw/mapped_file.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <vector>

#include <filesystem>
#include <string>

#include "byte_builders.hpp"
#include "temp_directory.hpp"
#include "util/errors.hpp"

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

// A file that shrinks under the mapping: cut to a whole page, the pages
// after it fault; cut inside the first page, the rest of that page reads
// as zeros without a fault, so only the file's length tells.
struct ShrinkCase {
  const char* what;
  std::int64_t cutTo;
  std::int64_t read;  // bytes from the start
  bool faults;
};

TEST(MappedFileTest, AFileThatShrinksUnderAGuardIsAnErrorNotASignal) {
  const auto page = static_cast<std::int64_t>(::sysconf(_SC_PAGESIZE));
  const ShrinkCase cases[] = {
      {"to one page", page, 3 * page, true},
      {"to nothing", 0, 3 * page, true},
      {"inside the first page, read to its end", 100, page, false},
  };
  for (const ShrinkCase& c : cases) {
    SCOPED_TRACE(c.what);
    TempDirectory dir;
    const auto content = vaxo::testing::patternBytes(static_cast<std::size_t>(3 * page));
    vaxo::testing::writeFile(dir.file("f"), content);
    auto mapped = MappedFile::mapReadOnly(dir.file("f"));
    std::filesystem::resize_file(dir.file("f"), static_cast<std::uintmax_t>(c.cutTo));
    std::vector<std::byte> copy(static_cast<std::size_t>(c.read));
    {
      const MappedReadGuard guard(mapped->bytes());
      std::memcpy(copy.data(), mapped->bytes().data(), copy.size());
      EXPECT_EQ(guard.lost(), c.faults);
      try {
        mapped->requireWhole(guard);
        ADD_FAILURE() << "no error";
      } catch (const util::IoError& e) {
        EXPECT_EQ(std::string(e.what()), dir.file("f").string() + " became shorter while it was read");
      }
    }
    // What was left reads as it was, what was lost as zeros.
    const auto kept = static_cast<std::size_t>(c.cutTo);
    EXPECT_TRUE(std::equal(copy.begin(), copy.begin() + static_cast<std::ptrdiff_t>(kept), content.begin()));
    EXPECT_TRUE(std::all_of(copy.begin() + static_cast<std::ptrdiff_t>(kept), copy.end(),
                            [](std::byte b) { return b == std::byte{0}; }));
  }
}

TEST(MappedFileTest, AWholeFileReadUnderAGuardPasses) {
  TempDirectory dir;
  vaxo::testing::writeFile(dir.file("f"), vaxo::testing::patternBytes(10000));
  auto mapped = MappedFile::mapReadOnly(dir.file("f"));
  const MappedReadGuard guard(mapped->bytes());
  std::vector<std::byte> copy(10000);
  std::memcpy(copy.data(), mapped->bytes().data(), copy.size());
  EXPECT_FALSE(guard.lost());
  EXPECT_NO_THROW(mapped->requireWhole(guard));
}

// The handler that was there before the guards': it makes the faulting
// page readable, so the access goes on, and counts its calls.
volatile std::sig_atomic_t gEarlierCalls = 0;
void earlierHandler(int, siginfo_t* info, void*) {
  gEarlierCalls = gEarlierCalls + 1;
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  void* at = reinterpret_cast<void*>(reinterpret_cast<std::uintptr_t>(info->si_addr) / page * page);
  ::mmap(at, page, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
}

TEST(MappedFileTest, BusErrorsOutsideTheGuardedRangeReachTheEarlierHandler) {
  struct sigaction earlier {};
  earlier.sa_sigaction = &earlierHandler;
  earlier.sa_flags = SA_SIGINFO;
  sigemptyset(&earlier.sa_mask);
  struct sigaction saved {};
  ASSERT_EQ(::sigaction(SIGBUS, &earlier, &saved), 0);
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  TempDirectory dir;
  vaxo::testing::writeFile(dir.file("guarded"), vaxo::testing::patternBytes(2 * page));
  vaxo::testing::writeFile(dir.file("other"), vaxo::testing::patternBytes(2 * page));
  auto guarded = MappedFile::mapReadOnly(dir.file("guarded"));
  auto other = MappedFile::mapReadOnly(dir.file("other"));
  std::filesystem::resize_file(dir.file("other"), 0);
  gEarlierCalls = 0;
  {
    const MappedReadGuard guard(guarded->bytes());
    const volatile std::byte* lost = other->bytes().data() + page;
    const std::byte read = *lost;
    EXPECT_EQ(read, std::byte{0});
    EXPECT_EQ(gEarlierCalls, 1);
    EXPECT_FALSE(guard.lost());
  }
  // The last guard puts the earlier handler back.
  struct sigaction now {};
  ASSERT_EQ(::sigaction(SIGBUS, nullptr, &now), 0);
  EXPECT_EQ(now.sa_sigaction, &earlierHandler);
  ::sigaction(SIGBUS, &saved, nullptr);
}

}  // namespace
}  // namespace vaxo::core::io::binary::raw
