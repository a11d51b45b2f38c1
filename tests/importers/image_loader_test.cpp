// Images decoded by our loader against what Pillow wrote into them: every
// ARGB word of PNG, BMP and GIF files, the size of a JPEG; and the cases
// that give the empty image.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "captured_reports.hpp"
#include "importers/image_loader.hpp"
#include "importers/mtl_reader.hpp"
#include "importers/resource_url.hpp"
#include "subprocess.hpp"
#include "temp_directory.hpp"

namespace vaxo::importers {
namespace {

TEST(ImageLoaderTest, PillowImagesDecodeToTheirPixels) {
  vaxo::testing::TempDirectory dir;
  const auto made = vaxo::testing::runProcess(
      {"/usr/bin/python3", std::string(VAXO_IMPORTERS_TESTS) + "/make_images.py", dir.path().string()});
  ASSERT_EQ(made.exitCode, 0) << made.err;
  std::istringstream lines(made.out);
  std::string line;
  int files = 0;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string name;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    words >> name >> width >> height;
    SCOPED_TRACE(name);
    const auto image = loadImage(fileUrl(dir.file(name)));
    EXPECT_EQ(image->width, width);
    EXPECT_EQ(image->height, height);
    EXPECT_FALSE(image->smooth);
    EXPECT_FALSE(image->preserveRatio);
    std::vector<std::uint32_t> expected;
    for (std::string word; words >> word;) expected.push_back(static_cast<std::uint32_t>(std::stoul(word, nullptr, 16)));
    if (!expected.empty()) {
      EXPECT_EQ(image->pixelsArgb, expected);
    }
    EXPECT_EQ(image->pixelsArgb.size(), std::size_t{width} * height);
    ++files;
  }
  EXPECT_EQ(files, 4);
}

TEST(ImageLoaderTest, UnloadableImagesAreEmptyWithAWarning) {
  vaxo::testing::TempDirectory dir;
  vaxo::testing::CapturedReports reports;
  std::ofstream(dir.file("text.png")) << "not an image";
  // A PNG header claiming 20000 x 1 pixels: refused from the header.
  const unsigned char wide[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                                0, 0, 0x4E, 0x20, 0, 0, 0, 1, 8, 6, 0, 0, 0, 0, 0, 0, 0};
  std::ofstream(dir.file("wide.png"), std::ios::binary).write(reinterpret_cast<const char*>(wide), sizeof wide);
  std::filesystem::create_directories(dir.file("folder.png"));
  for (const char* name : {"missing.png", "text.png", "wide.png", "folder.png"}) {
    SCOPED_TRACE(name);
    const auto image = loadImage(fileUrl(dir.file(name)));
    EXPECT_EQ(image->width, 0u);
    EXPECT_EQ(image->height, 0u);
    EXPECT_TRUE(image->pixelsArgb.empty());
    EXPECT_NE(reports.err().find(name), std::string::npos);
  }
  EXPECT_EQ(loadImage("relative/name.png")->width, 0u);
}

// The pixel limits, small here so that small Pillow images reach them: one
// image over its own limit, then images that one by one use up the limit
// of the model, which two libraries of one model draw on together.
TEST(ImageLoaderTest, PixelLimitsLeaveImagesEmptyWithAWarningNamingSizeAndLimit) {
  vaxo::testing::TempDirectory dir;
  const auto made = vaxo::testing::runProcess(
      {"/usr/bin/python3", std::string(VAXO_IMPORTERS_TESTS) + "/make_images.py", dir.path().string()});
  ASSERT_EQ(made.exitCode, 0) << made.err;
  const std::string url = fileUrl(dir.file("rgba.png"));  // 5 x 3 pixels
  {
    vaxo::testing::CapturedReports reports;
    ImageBudget budget(14, 100);
    EXPECT_EQ(loadImage(url, budget)->width, 0u);
    EXPECT_EQ(reports.err(), "[Warning]: image " + url + " not loaded: 5 x 3 pixels exceeds 14 pixels in one image\n");
    EXPECT_EQ(budget.left(), 100u);
  }
  {
    vaxo::testing::CapturedReports reports;
    ImageBudget budget(15, 40);
    EXPECT_EQ(loadImage(url, budget)->pixelsArgb.size(), 15u);
    EXPECT_EQ(loadImage(url, budget)->pixelsArgb.size(), 15u);
    EXPECT_EQ(reports.err(), "");
    const auto third = loadImage(url, budget);
    EXPECT_EQ(third->width, 0u);
    EXPECT_TRUE(third->pixelsArgb.empty());
    EXPECT_EQ(reports.err(),
              "[Warning]: image " + url + " not loaded: 5 x 3 pixels would take the model's images past 40 pixels\n");
    EXPECT_EQ(budget.left(), 10u);
  }
  {
    vaxo::testing::CapturedReports reports;
    std::ofstream(dir.file("a.mtl")) << "newmtl a\nmap_Kd rgba.png\nmap_Ks rgba.png\n";
    std::ofstream(dir.file("b.mtl")) << "newmtl b\nmap_Kd rgba.png\n";
    ImageBudget budget(15, 30);
    const MtlReader a("a.mtl", fileUrl(dir.file("model.obj")), budget);
    const MtlReader b("b.mtl", fileUrl(dir.file("model.obj")), budget);
    EXPECT_EQ(a.materials().at("a")->specularMap->width, 5u);
    EXPECT_EQ(b.materials().at("b")->diffuseMap->width, 0u);
    EXPECT_NE(reports.err().find("past 30 pixels"), std::string::npos) << reports.err();
  }
  // The limits of a model: a picture of more than 8192 x 8192 pixels, four
  // of those in all.
  EXPECT_EQ(kMaxImagePixels, 8192u * 8192u);
  EXPECT_EQ(kMaxModelImagePixels, 4 * kMaxImagePixels);
}

}  // namespace
}  // namespace vaxo::importers
