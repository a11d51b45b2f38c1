// Every way in which a reader's library refuses a file, one small file
// each (hostile_images.py refusals): the image is empty and its one
// warning says what is true of the file, in the loader's words.

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "captured_reports.hpp"
#include "importers/model_images.hpp"
#include "importers/resource_url.hpp"
#include "subprocess.hpp"
#include "temp_directory.hpp"

namespace vaxo::importers {
namespace {

TEST(ImageRefusalTest, EachRefusalSaysWhatIsTrueOfTheFile) {
  vaxo::testing::TempDirectory dir;
  const auto made = vaxo::testing::runProcess({"/usr/bin/python3",
                                               std::string(VAXO_IMPORTERS_TESTS) + "/hostile_images.py",
                                               dir.path().string(), "refusals"});
  ASSERT_EQ(made.exitCode, 0) << made.err;
  std::istringstream lines(made.out);
  int files = 0;
  for (std::string line; std::getline(lines, line);) {
    const std::size_t tab = line.find('\t');
    ASSERT_NE(tab, std::string::npos) << line;
    const std::string name = line.substr(0, tab);
    SCOPED_TRACE(name);
    const std::string url = fileUrl(dir.file(name));
    vaxo::testing::CapturedReports reports;
    const auto image = loadImage(url);
    EXPECT_EQ(image->width, 0u);
    EXPECT_TRUE(image->pixelsArgb.empty());
    EXPECT_EQ(reports.err(), "[Warning]: image " + url + " not loaded: " + line.substr(tab + 1) + "\n");
    ++files;
  }
  EXPECT_GE(files, 60);
}

}  // namespace
}  // namespace vaxo::importers
