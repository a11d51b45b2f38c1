/*
 * Feeds name, version, architecture and platform texts to OsInfo::fromTexts and checks the family,
 * unix flag and architecture derived from them. Unsupported texts must surface as an
 * UnsupportedOperationError when the value is asked for. The static OS values are checked against
 * the running process, so that part passes on a Linux host alone.
 */
#include "util/os.hpp"

#include <gtest/gtest.h>

#include "util/errors.hpp"

namespace vaxo::util {
namespace {

// The unix flag and the family are separate answers: AIX is unix and falls under Linux, while
// FreeBSD is not unix here and has no family.
struct FamilyCase {
  const char* name;
  const char* platform;
  bool unix;
  std::optional<OS::Family> family;  // empty: unsupported
};

TEST(OsTest, FamilyAndUnix) {
  // The platform text outranks the name: "SunOS" on "android" gives Android, and "Unknown" on
  // "iOS" gives iOS.
  const FamilyCase cases[] = {
      {"Linux", "Desktop", true, OS::Family::Linux},
      {"Mac OS X", "Desktop", false, OS::Family::MacOS},
      {"Windows 10", "Desktop", false, OS::Family::Windows},
      {"AIX", "Desktop", true, OS::Family::Linux},
      {"SunOS", "android", false, OS::Family::Android},
      {"Darwin", "Desktop", false, OS::Family::Windows},  // "darwin" holds "win"
      {"Unknown", "iOS", false, OS::Family::iOS},
      {"FreeBSD", "Desktop", false, std::nullopt},
  };
  for (const auto& c : cases) {
    const OsInfo info = OsInfo::fromTexts(c.name, "6.1", "aarch64", c.platform);
    EXPECT_EQ(info.isUnix(), c.unix) << c.name;
    if (c.family) {
      EXPECT_EQ(info.family(), *c.family) << c.name;
    } else {
      try {
        (void)info.family();
        ADD_FAILURE() << c.name;
      } catch (const UnsupportedOperationError& e) {
        // The name comes back in lower case. The literal fits the one unsupported row, so a second
        // such row would need its own expected text.
        EXPECT_EQ(std::string(e.what()), "Unsupported OS: freebsd");
      }
    }
  }
  EXPECT_EQ(OS::displayName(OS::Family::MacOS), "macOS");
  EXPECT_EQ(OS::constantName(OS::Family::MacOS), "MacOS");
}

TEST(OsTest, Architecture) {
  const std::pair<const char*, OS::Architecture> accepted[] = {
      {"aarch64", OS::Architecture::aarch_64}, {"arm", OS::Architecture::aarch_32},
      {"AMD64", OS::Architecture::x86_64},     {"x86_64", OS::Architecture::x86_64},
      {"ia64", OS::Architecture::x86_64},      {"i686", OS::Architecture::x86_32},
      {"x86", OS::Architecture::x86_32},
  };
  for (const auto& [text, arch] : accepted) {
    EXPECT_EQ(OsInfo::fromTexts("linux", "", text, "desktop").architecture(), arch) << text;
  }
  // "arm64" and "armv7l" begin with the accepted "arm" and are still refused, so a prefix is not
  // enough to match.
  for (const char* text : {"arm64", "armv7l", "riscv64"}) {
    try {
      (void)OsInfo::fromTexts("linux", "", text, "desktop").architecture();
      ADD_FAILURE() << text;
    } catch (const UnsupportedOperationError& e) {
      EXPECT_EQ(std::string(e.what()), std::string("Unsupported arch: ") + text);
    }
  }
  EXPECT_EQ(OS::constantName(OsInfo::fromTexts("Linux", "", "aarch64", "x").architecture()), "aarch_64");
}

TEST(OsTest, ProcessValuesComeFromTheKernel) {
  EXPECT_EQ(OS::NAME(), "linux");
  EXPECT_EQ(OS::PLATFORM(), "desktop");
  EXPECT_TRUE(OS::isUnix());
  EXPECT_EQ(OS::getFamily(), OS::Family::Linux);
  EXPECT_FALSE(OS::VERSION().empty());
  // Passes where the host's architecture is one that the mapping accepts.
  EXPECT_NO_THROW((void)OS::getArch());
}

TEST(OsTest, FeedbackViewsInOrder) {
  // ASSERT, not EXPECT, so that front and back are not reached with a wrong size.
  ASSERT_EQ(kFeedbackViews.size(), 5u);
  EXPECT_EQ(name(kFeedbackViews.front()), "Simple");
  EXPECT_EQ(name(kFeedbackViews.back()), "Mobile");
}

}  // namespace
}  // namespace vaxo::util
