// What stands at an output name decides how it is written: links are
// followed and kept, a replaced file keeps its mode, a FIFO or a descriptor
// is written into, and what no output may go to is refused with a message
// that names the output, leaving nothing behind.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "temp_directory.hpp"
#include "util/atomic_file.hpp"
#include "util/errors.hpp"
#include "util/output_place.hpp"
#include "util/replacing_file.hpp"
#include "util/run_inputs.hpp"

namespace {

namespace fs = std::filesystem;
using vaxo::util::IoError;
using vaxo::util::locateOutput;
using vaxo::util::OutputAccess;
using vaxo::util::writeFileAtomically;
using vaxo::testing::TempDirectory;

std::string contentOf(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

mode_t modeOf(const fs::path& file) {
  struct stat status {};
  ::stat(file.c_str(), &status);
  return status.st_mode & 07777;
}

// Every entry below folder, so that a refusal can be shown to leave nothing.
std::string listing(const fs::path& folder) {
  std::string names;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) names += entry.path().filename().string() + " ";
  return names;
}

void makeSocket(const fs::path& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ::close(fd);
}

TEST(ReplacingFileTest, ALinkIsFollowedToItsTargetAndKept) {
  const TempDirectory dir;
  fs::create_directory(dir.file("sub"));
  std::ofstream(dir.file("target")) << "old";
  fs::create_symlink("sub/hop", dir.file("link"));
  fs::create_symlink("../target", dir.file("sub/hop"));
  writeFileAtomically(dir.file("link"), "new");
  EXPECT_EQ(contentOf(dir.file("target")), "new");
  EXPECT_TRUE(fs::is_symlink(dir.file("link")));
  EXPECT_TRUE(fs::is_symlink(dir.file("sub/hop")));

  // A dangling link's target is made where the link points.
  fs::create_symlink("sub/made", dir.file("dangling"));
  writeFileAtomically(dir.file("dangling"), "made");
  EXPECT_TRUE(fs::is_symlink(dir.file("dangling")));
  EXPECT_EQ(contentOf(dir.file("sub/made")), "made");
  EXPECT_EQ(listing(dir.path()).find("vaxo~"), std::string::npos);
}

TEST(ReplacingFileTest, AReplacedFileKeepsItsModeAndANewOneGetsTheUmasks) {
  const TempDirectory dir;
  for (const mode_t mode : {mode_t{0600}, mode_t{0640}, mode_t{0444}}) {
    const fs::path file = dir.file("out" + std::to_string(mode));
    std::ofstream(file) << "old";
    ::chmod(file.c_str(), mode);
    writeFileAtomically(file, "new");
    EXPECT_EQ(modeOf(file), mode);
    EXPECT_EQ(contentOf(file), "new");
  }
  const mode_t previous = ::umask(027);
  writeFileAtomically(dir.file("fresh"), "x");
  ::umask(previous);
  EXPECT_EQ(modeOf(dir.file("fresh")), 0640u);
}

// Content handed over piece by piece arrives whole and in order, small
// pieces and large ones mixed; a producer that fails keeps the earlier
// file and leaves no temporary.
TEST(ReplacingFileTest, ContentMadeAsItIsWrittenArrivesWholeOrNotAtAll) {
  const TempDirectory dir;
  const fs::path file = dir.file("out");
  std::string expected;
  const auto produce = [&](const std::function<void(std::string_view)>& write) {
    for (std::size_t size : {std::size_t{1}, std::size_t{70000}, std::size_t{3}, std::size_t{65536},
                             std::size_t{65535}, std::size_t{0}, std::size_t{200000}, std::size_t{5}}) {
      const std::string piece(size, static_cast<char>('a' + expected.size() % 26));
      expected += piece;
      write(piece);
    }
  };
  writeFileAtomically(locateOutput(file), file, produce);
  EXPECT_EQ(contentOf(file), expected);
  try {
    writeFileAtomically(locateOutput(file), file, [](const std::function<void(std::string_view)>& write) {
      write(std::string(100000, 'x'));
      throw std::runtime_error("the model failed");
    });
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "the model failed");
  }
  EXPECT_EQ(contentOf(file), expected);
  EXPECT_EQ(listing(dir.path()).find("vaxo~"), std::string::npos);
}

TEST(ReplacingFileTest, OnlyTheWritersThatMayMakeTheFolderMakeIt) {
  const TempDirectory dir;
  const fs::path file = dir.file("missing/out");
  try {
    writeFileAtomically(file, "x");
    ADD_FAILURE() << "written without its folder";
  } catch (const IoError& e) {
    EXPECT_EQ(e.what(), "Could not write " + file.string() + " (No such file or directory)");
  }
  EXPECT_FALSE(fs::exists(dir.file("missing")));
  vaxo::util::ReplacingFile made(file);
  EXPECT_TRUE(made.madeFolder());
  EXPECT_TRUE(fs::is_directory(dir.file("missing")));
}

TEST(ReplacingFileTest, AHardLinkedFileIsReplacedByANewOne) {
  const TempDirectory dir;
  std::ofstream(dir.file("out")) << "old";
  fs::create_hard_link(dir.file("out"), dir.file("other"));
  writeFileAtomically(dir.file("out"), "new");
  EXPECT_EQ(contentOf(dir.file("out")), "new");
  EXPECT_EQ(contentOf(dir.file("other")), "old");
}

TEST(ReplacingFileTest, AFifoIsWrittenIntoAndStays) {
  const TempDirectory dir;
  const fs::path fifo = dir.file("out.csv");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string received;
  std::thread reader([&] { received = contentOf(fifo); });
  writeFileAtomically(fifo, "every byte\n");
  reader.join();
  EXPECT_EQ(received, "every byte\n");
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_EQ(listing(dir.path()), "out.csv ");
}

TEST(ReplacingFileTest, ADescriptorNameIsWrittenThroughTheDescriptorItself) {
  const TempDirectory dir;
  // Not reopened: what the descriptor already wrote stays, and the output follows it.
  const int fd = ::open(dir.file("log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, "head ", 5), 5);
  for (const std::string& name : {"/dev/fd/" + std::to_string(fd), "/proc/self/fd/" + std::to_string(fd)}) {
    writeFileAtomically(name, "body ");
  }
  ::close(fd);
  EXPECT_EQ(contentOf(dir.file("log")), "head body body ");
  EXPECT_EQ(listing(dir.path()), "log ");
  EXPECT_EQ(vaxo::util::namedDescriptor("/dev/stdout"), 1);
  EXPECT_EQ(vaxo::util::namedDescriptor("/dev/./stderr"), 2);
  EXPECT_EQ(vaxo::util::namedDescriptor("/dev/fdx/1"), -1);
  // A ".." is the kernel's to resolve: after a link it leads elsewhere.
  EXPECT_EQ(vaxo::util::namedDescriptor("/dev/x/../stdout"), -1);
  EXPECT_EQ(vaxo::util::namedDescriptor("/tmp/../dev/fd/1"), -1);
}

// Two names compare by where their links lead, the file made or not yet.
TEST(ReplacingFileTest, OutputsCompareByTheFinalTargetOfTheirLinks) {
  const TempDirectory dir;
  fs::create_directory(dir.file("out"));
  fs::create_symlink("../shared", dir.file("out/a"));
  fs::create_symlink("../shared", dir.file("out/b"));
  fs::create_symlink("a", dir.file("out/c"));
  fs::create_symlink("../hop", dir.file("out/d"));
  fs::create_symlink("shared", dir.file("hop"));
  const fs::path shared = vaxo::util::outputTarget(dir.file("shared"));
  for (const char* name : {"out/a", "out/b", "out/c", "out/d", "out/../shared"}) {
    EXPECT_EQ(vaxo::util::outputTarget(dir.file(name)), shared) << name;
  }
  EXPECT_NE(vaxo::util::outputTarget(dir.file("out/e")), shared);
  std::ofstream(dir.file("shared")) << "made";
  EXPECT_EQ(vaxo::util::outputTarget(dir.file("out/d")), shared);
}

// Where a name leads before anything stands there, told by the kernel once
// a file is made through it: chains of one to three links, each placed
// in one of three folders and spelling its next hop relatively, absolutely,
// through a link to its own folder or by a detour through "..", ends where
// open(O_CREAT) makes the file, and the run's inputs know the name by it.
TEST(ReplacingFileTest, ANameLeadsWhereTheKernelMakesItsFile) {
  const TempDirectory dir;
  const fs::path root = fs::canonical(dir.path());
  const std::vector<fs::path> folders = {"", "a", "a/b"};
  int cases = 0;
  // Each hop: the folder its link stands in, and how it spells the next.
  for (int hops = 1; hops <= 3; ++hops) {
    int combinations = 1;
    for (int i = 0; i < hops; ++i) combinations *= 3 * 4;
    // Every chain of one or two links; of three, one in eleven, every
    // folder and spelling at each hop among them.
    for (int combination = 0; combination < combinations; combination += hops == 3 ? 11 : 1) {
      const fs::path place = root / ("case" + std::to_string(cases++));
      for (const fs::path& folder : folders) {
        fs::create_directories(place / folder);
        fs::create_symlink(".", place / folder / "self");
      }
      // The links from the last hop back, each naming the one after it.
      fs::path next = place / "a" / "t";  // nothing stands there
      int code = combination;
      for (int hop = hops - 1; hop >= 0; --hop) {
        const fs::path& within = folders[static_cast<std::size_t>(code % 3)];
        const fs::path folder = within.empty() ? place : place / within;
        const int spelling = code / 3 % 4;
        code /= 12;
        const fs::path link = folder / ("l" + std::to_string(hop));
        const fs::path relative = next.lexically_relative(folder);
        const fs::path target = spelling == 0   ? relative
                                : spelling == 1 ? next
                                : spelling == 2 ? fs::path("self") / relative
                                                : fs::path("..") / folder.filename() / relative;
        fs::create_symlink(target, link);
        next = link;
      }
      const fs::path name = next;
      const fs::path lead = vaxo::util::leadPath(name);
      vaxo::util::RunInputs inputs;
      inputs.add(name);
      const int fd = ::open(name.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
      ASSERT_GE(fd, 0) << name << ": " << std::strerror(errno);
      ::close(fd);
      EXPECT_EQ(lead, fs::canonical(name)) << name;
      EXPECT_TRUE(inputs.contains(place / "a" / "t")) << name;
      EXPECT_EQ(vaxo::util::outputTarget(name), lead) << name;
    }
  }
  EXPECT_EQ(cases, 12 + 144 + 158);
  // Forty links are followed as the kernel follows them; past those, and in
  // a loop, a name leads nowhere and is its own.
  for (const int length : {40, 41}) {
    const fs::path place = root / ("chain" + std::to_string(length));
    fs::create_directories(place);
    for (int i = 0; i < length; ++i) fs::create_symlink("l" + std::to_string(i + 1), place / ("l" + std::to_string(i)));
    const fs::path lead = vaxo::util::leadPath(place / "l0");
    const int fd = ::open((place / "l0").c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
    if (length == 40) {
      ASSERT_GE(fd, 0) << std::strerror(errno);
      ::close(fd);
      EXPECT_EQ(lead, place / "l40");
    } else {
      EXPECT_EQ(fd, -1);
      EXPECT_EQ(errno, ELOOP);
      EXPECT_EQ(lead, place / "l0");
    }
  }
  fs::create_symlink("loop2", root / "loop1");
  fs::create_symlink("loop1", root / "loop2");
  EXPECT_EQ(vaxo::util::leadPath(root / "loop1"), root / "loop1");
}

struct Refusal {
  const char* what;
  std::function<void(const fs::path&)> setUp;
  const char* output;  // below the test's folder; "/dev/fd/999" as it stands
  OutputAccess access;
  const char* message;  // after the folder's path + "/" where it names the output
};

void PrintTo(const Refusal& refusal, std::ostream* out) { *out << refusal.what; }

class RefusalTest : public ::testing::TestWithParam<Refusal> {};

TEST_P(RefusalTest, NamesTheOutputAndLeavesNothing) {
  const Refusal& refusal = GetParam();
  const TempDirectory dir;
  refusal.setUp(dir.path());
  const std::string before = listing(dir.path());
  const bool absolute = refusal.output[0] == '/';
  const fs::path output = absolute ? fs::path(refusal.output) : dir.path() / refusal.output;
  std::string message = refusal.message;
  for (std::size_t at = message.find('@'); at != std::string::npos; at = message.find('@', at)) {
    message.replace(at, 1, dir.path().string() + "/");
  }
  try {
    vaxo::util::ReplacingFile file(output, refusal.access);
    FAIL() << refusal.what << ": not refused";
  } catch (const IoError& e) {
    EXPECT_EQ(std::string(e.what()), message) << refusal.what;
  }
  EXPECT_EQ(listing(dir.path()), before) << refusal.what;
}

const Refusal kRefusals[] = {
    {"a name ending in /", [](const fs::path&) {}, "new/", OutputAccess::Sequential, "Output @new/ names a folder"},
    {"a folder", [](const fs::path& d) { fs::create_directory(d / "store"); }, "store", OutputAccess::Sequential,
     "Could not write @store (Is a directory)"},
    {"a link to a folder",
     [](const fs::path& d) {
       fs::create_directory(d / "store");
       fs::create_symlink("store", d / "latest");
     },
     "latest", OutputAccess::Sequential, "Could not write @latest (Is a directory)"},
    {"a socket", [](const fs::path& d) { makeSocket(d / "sock"); }, "sock", OutputAccess::Sequential,
     "Output @sock is a socket, not a file"},
    {"a link into a missing folder", [](const fs::path& d) { fs::create_symlink("gone/x", d / "link"); }, "link",
     OutputAccess::Sequential, "Output @link is a link to @gone/x, whose folder does not exist"},
    {"a link loop",
     [](const fs::path& d) {
       fs::create_symlink("b", d / "a");
       fs::create_symlink("a", d / "b");
     },
     "a", OutputAccess::Sequential, "Could not write @a (Too many levels of symbolic links)"},
    {"a FIFO where the file is patched", [](const fs::path& d) { ::mkfifo((d / "f").c_str(), 0600); }, "f",
     OutputAccess::Seeking,
     "Output @f is not a regular file, and this format is written out of order: give a regular file"},
    {"a descriptor where the file is patched", [](const fs::path&) {}, "/dev/stdout", OutputAccess::Seeking,
     "Output /dev/stdout is not a regular file, and this format is written out of order: give a regular file"},
    {"a closed descriptor", [](const fs::path&) {}, "/dev/fd/999", OutputAccess::Sequential,
     "Could not write /dev/fd/999 (Bad file descriptor)"},
};

INSTANTIATE_TEST_SUITE_P(Places, RefusalTest, ::testing::ValuesIn(kRefusals));

TEST(ReplacingFileTest, InAStickySharedFolderOnlyALinkOfTheUserOrTheFolderOwnerIsFollowed) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a link to another user takes root";
  const TempDirectory dir;
  const fs::path shared = dir.file("shared");
  fs::create_directory(shared);
  ::chmod(shared.c_str(), 01777);
  ::chown(shared.c_str(), 4242, 4242);
  std::ofstream(dir.file("target")) << "old";
  fs::create_symlink(dir.file("target"), shared / "stranger");
  fs::create_symlink(dir.file("target"), shared / "owner");
  fs::create_symlink(dir.file("target"), shared / "mine");
  ASSERT_EQ(::lchown((shared / "stranger").c_str(), 4343, 4343), 0);
  ASSERT_EQ(::lchown((shared / "owner").c_str(), 4242, 4242), 0);
  try {
    writeFileAtomically(shared / "stranger", "new");
    FAIL() << "a stranger's link was followed";
  } catch (const IoError& e) {
    EXPECT_EQ(std::string(e.what()), "Output " + (shared / "stranger").string() +
                                         " is a link in a sticky world-writable folder (" +
                                         (shared / "stranger").string() +
                                         ") that belongs to neither you nor the folder's owner: not followed");
  }
  EXPECT_EQ(contentOf(dir.file("target")), "old");
  writeFileAtomically(shared / "owner", "owner's");
  EXPECT_EQ(contentOf(dir.file("target")), "owner's");
  writeFileAtomically(shared / "mine", "mine");
  EXPECT_EQ(contentOf(dir.file("target")), "mine");
}

TEST(ReplacingFileTest, ForRootAReplacedFileKeepsItsOwner) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user takes root";
  const TempDirectory dir;
  const fs::path file = dir.file("theirs");
  std::ofstream(file) << "old";
  ASSERT_EQ(::chown(file.c_str(), 4242, 4343), 0);
  ::chmod(file.c_str(), 0640);
  writeFileAtomically(file, "new");
  struct stat status {};
  ASSERT_EQ(::stat(file.c_str(), &status), 0);
  EXPECT_EQ(status.st_uid, 4242u);
  EXPECT_EQ(status.st_gid, 4343u);
  EXPECT_EQ(status.st_mode & 07777, 0640u);
}

TEST(ReplacingFileTest, LocatingChangesNothing) {
  const TempDirectory dir;
  ASSERT_EQ(::mkfifo(dir.file("f").c_str(), 0600), 0);
  // Only looked at: a FIFO without a reader would block an open.
  EXPECT_EQ(locateOutput(dir.file("f")).kind, vaxo::util::OutputPlace::Kind::Stream);
  EXPECT_EQ(locateOutput(dir.file("new/x")).kind, vaxo::util::OutputPlace::Kind::NewFile);
  EXPECT_FALSE(fs::exists(dir.file("new")));
}

}  // namespace
