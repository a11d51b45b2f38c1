// The images of one model, each file read once: every name of a file
// shares its one reading, pixels or refusal, and the model's budget counts
// every map that carries the pixels.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "captured_reports.hpp"
#include "importers/model_images.hpp"
#include "importers/resource_url.hpp"
#include "subprocess.hpp"
#include "temp_directory.hpp"

namespace vaxo::importers {
namespace {

class ModelImagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto made = vaxo::testing::runProcess(
        {"/usr/bin/python3", std::string(VAXO_IMPORTERS_TESTS) + "/make_images.py", dir.path().string()});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    std::filesystem::create_directories(dir.file("sub"));
  }

  // The URL texts of one file: its name, two other spellings, a hard link
  // and a symbolic link.
  std::vector<std::string> namesOf(const std::string& name) {
    std::filesystem::create_hard_link(dir.file(name), dir.file("hard-" + name));
    std::filesystem::create_symlink(name, dir.file("soft-" + name));
    return {fileUrl(dir.file(name)), "file:" + dir.path().string() + "/./" + name,
            "file:" + dir.path().string() + "/sub/../" + name, fileUrl(dir.file("hard-" + name)),
            fileUrl(dir.file("soft-" + name))};
  }

  vaxo::testing::TempDirectory dir;
};

TEST_F(ModelImagesTest, EveryNameOfAFileGetsItsOneReading) {
  vaxo::testing::CapturedReports reports;
  ModelImages images(ImageBudget(15, 100));
  const std::vector<std::string> names = namesOf("rgba.png");  // 5 x 3 pixels
  const std::shared_ptr<const Image> first = images.load(names[0]);
  ASSERT_EQ(first->pixelsArgb.size(), 15u);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    EXPECT_EQ(images.load(name), first);
  }
  EXPECT_EQ(reports.err(), "");
  EXPECT_EQ(images.budget().left(), 100u - 6 * 15);
  // Rewritten in place, it is no longer the file that was read: read anew,
  // once for all its names, its refusal told once.
  std::ofstream(dir.file("rgba.png"), std::ios::trunc) << "not an image any more";
  const std::shared_ptr<const Image> rewritten = images.load(names[0]);
  EXPECT_EQ(rewritten->width, 0u);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    EXPECT_EQ(images.load(name), rewritten);
  }
  const std::string told = reports.err();
  EXPECT_EQ(std::count(told.begin(), told.end(), '\n'), 1) << told;
  EXPECT_EQ(images.budget().left(), 100u - 6 * 15);
  // Another model reads the file anew.
  EXPECT_EQ(loadImage(names[0])->width, 0u);
}

TEST_F(ModelImagesTest, ARefusalIsToldOnceWhateverTheNamesOfItsFile) {
  std::ofstream(dir.file("text.png")) << "not an image";
  struct Case {
    const char* what;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"an undecodable file", namesOf("text.png")},
      {"a folder", {fileUrl(dir.file("sub")), fileUrl(dir.file("sub/")), fileUrl(dir.file("sub/../sub"))}},
      {"a missing file", {fileUrl(dir.file("none.png")), fileUrl(dir.file("sub/../none.png"))}},
      {"no file URL", {"relative/name.png", "relative/name.png"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vaxo::testing::CapturedReports reports;
    ModelImages images;
    const std::shared_ptr<const Image> first = images.load(c.names[0]);
    EXPECT_EQ(first->width, 0u);
    EXPECT_TRUE(first->pixelsArgb.empty());
    for (const std::string& name : c.names) EXPECT_EQ(images.load(name), first) << name;
    const std::string told = reports.err();
    EXPECT_TRUE(told.starts_with("[Warning]: image " + c.names[0] + " not loaded: ")) << told;
    EXPECT_EQ(std::count(told.begin(), told.end(), '\n'), 1) << told;
    EXPECT_EQ(images.budget().left(), images.budget().total());
  }
}

// Each map carries its own copy into the compiled model, so the budget
// counts each; past it a map is empty, told once for the file.
TEST_F(ModelImagesTest, TheBudgetCountsEveryMapAndTellsOncePerFile) {
  vaxo::testing::CapturedReports reports;
  ModelImages images(ImageBudget(15, 40));
  const std::string rgba = fileUrl(dir.file("rgba.png"));  // 5 x 3
  const std::string bmp = fileUrl(dir.file("rgb.bmp"));    // 5 x 3
  EXPECT_EQ(images.load(rgba)->pixelsArgb.size(), 15u);
  EXPECT_EQ(images.load(bmp)->pixelsArgb.size(), 15u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(images.load(rgba)->pixelsArgb.empty());
    EXPECT_TRUE(images.load(bmp)->pixelsArgb.empty());
  }
  EXPECT_EQ(reports.err(),
            "[Warning]: image " + rgba + " not loaded: 5 x 3 pixels would take the model's images past 40 pixels\n"
            "[Warning]: image " + bmp + " not loaded: 5 x 3 pixels would take the model's images past 40 pixels\n");
  EXPECT_EQ(images.budget().left(), 10u);
}

}  // namespace
}  // namespace vaxo::importers
