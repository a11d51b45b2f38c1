// `vaxo kinml compile-mesh` as a user meets it: the built launcher runs
// each scenario of compile_mesh_e2e.py, which decodes every .fxobj with
// python3-protobuf and checks it against the OBJ text and Pillow. The
// full-disk scenario runs in a mount namespace of its own with a small
// tmpfs as the mesh folder. The costly images are bounded in time in every
// build and in peak memory where no sanitizer's allocator keeps freed
// memory and shadows it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sanitized.hpp"
#include "subprocess.hpp"
#include "temp_directory.hpp"

namespace {

using vaxo::testing::ProcessResult;
using vaxo::testing::runProcess;
using vaxo::testing::TempDirectory;

const std::string kVaxo = VAXO_BINARY;
const std::string kScript = std::string(VAXO_TEST_SOURCE) + "/compile_mesh_e2e.py";

class CompileMeshE2eTest : public ::testing::TestWithParam<const char*> {};

TEST_P(CompileMeshE2eTest, PythonFindsTheMeshes) {
  const TempDirectory work;
  const ProcessResult result = runProcess({"/usr/bin/python3", kScript, kVaxo, GetParam(), work.path().string()},
                                          {"VAXO_TEST_SAME_INODE=" + std::string(VAXO_SAME_INODE)},
                                          std::chrono::seconds(120));
  EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
}

INSTANTIATE_TEST_SUITE_P(Scenarios, CompileMeshE2eTest,
                         ::testing::Values("compile", "failures", "hostile", "folders", "same-file", "layouts",
                                           "named-output", "same-output", "safety", "across-models",
                                           "hostile-image", "image-table", "many-models", "reused-inode",
                                           "dangling-links"));

TEST(CompileMeshE2eCostTest, ImagesCostWhatTheirBytesHold) {
  const TempDirectory work;
  const std::vector<std::string> env =
      vaxo::testing::kSanitized ? std::vector<std::string>{} : std::vector<std::string>{"VAXO_TEST_PEAK_MB=200"};
  const ProcessResult result = runProcess({"/usr/bin/python3", kScript, kVaxo, "costly-images", work.path().string()},
                                          env, std::chrono::seconds(240));
  EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
}

// One texture of 8192 x 8192 pixels costs its 256 MiB of pixels once: the
// decoder writes them into the model, and the model is written out from
// there. They were held three times, a peak of 790 MB.
TEST(CompileMeshE2eCostTest, ALargeTexturesPixelsAreHeldOnce) {
  const TempDirectory work;
  const std::vector<std::string> env =
      vaxo::testing::kSanitized ? std::vector<std::string>{} : std::vector<std::string>{"VAXO_TEST_PEAK_MB=400"};
  const ProcessResult result = runProcess({"/usr/bin/python3", kScript, kVaxo, "large-texture", work.path().string()},
                                          env, std::chrono::seconds(240));
  EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
}

// GIF and BMP files read by their decoders alone; the 4096 x 4096 GIF of
// long LZW strings under a stack of 128 KB where no sanitizer's frames need
// more.
TEST(CompileMeshE2eCostTest, GifAndBmpAreReadOnceByTheirDecoders) {
  const TempDirectory work;
  const std::vector<std::string> env =
      vaxo::testing::kSanitized ? std::vector<std::string>{} : std::vector<std::string>{"VAXO_TEST_STACK_KB=128"};
  const ProcessResult result = runProcess({"/usr/bin/python3", kScript, kVaxo, "one-reading", work.path().string()},
                                          env, std::chrono::seconds(240));
  EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
}

// Each JPEG kind of 8192 x 8192 pixels, of one scan or several, baseline or
// progressive, 4:2:0, 4:4:4 or CMYK, and four progressive CMYK files in one
// model, peaks as doc/files.md's table says, within the margin stated
// beside it: memory alone, which a sanitizer's allocator and shadow would
// distort, so not under one.
TEST(CompileMeshE2eCostTest, EachJpegKindPeaksAsDocumented) {
  if (vaxo::testing::kSanitized) GTEST_SKIP() << "peak memory under a sanitizer's allocator";
  if (std::string(VAXO_JPEG_KINDS).empty()) GTEST_SKIP() << "no libjpeg to write the files with";
  const TempDirectory work;
  const ProcessResult result =
      runProcess({"/usr/bin/python3", kScript, kVaxo, "jpeg-peaks", work.path().string()},
                 {"VAXO_TEST_JPEG_KINDS=" + std::string(VAXO_JPEG_KINDS), "VAXO_TEST_PEAKS=1"}, std::chrono::seconds(300));
  EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
}

// An image file named by many materials of one model is read once, by
// whatever name: 300 names of a PNG refused once room is made for its
// 8192 x 8192 pixels (20 s of processor time were not enough for them),
// 100 of a GIF whose frame of that size ends at once.
TEST(CompileMeshE2eCostTest, AnImageNamedByManyMaterialsIsReadOnce) {
  const TempDirectory work;
  const ProcessResult result = runProcess({"/usr/bin/python3", kScript, kVaxo, "shared-refusals", work.path().string()},
                                          {}, std::chrono::seconds(240));
  EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
}

// Four materials of a 4096 x 4096 texture hold its 64 MiB of pixels once,
// below twice that at the peak where no sanitizer's allocator keeps freed
// memory; each material still carries them in the compiled model.
TEST(CompileMeshE2eCostTest, ATextureOfManyMaterialsIsHeldOnce) {
  const TempDirectory work;
  const std::vector<std::string> env =
      vaxo::testing::kSanitized ? std::vector<std::string>{} : std::vector<std::string>{"VAXO_TEST_PEAK_MB=128"};
  const ProcessResult result = runProcess({"/usr/bin/python3", kScript, kVaxo, "shared-texture", work.path().string()},
                                          env, std::chrono::seconds(240));
  EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
}

TEST(CompileMeshE2eDiskTest, AFullDiskFailsTheFileAndKeepsTheEarlierOutput) {
  const TempDirectory work;
  std::filesystem::create_directories(work.file("disk"));
  const std::string inner =
      "mount -t tmpfs -o size=1m tmpfs \"$1/disk\" && exec /usr/bin/python3 \"$2\" \"$3\" full-disk \"$1\"";
  const ProcessResult result = runProcess(
      {"/usr/bin/unshare", "-rm", "/bin/sh", "-c", inner, "sh", work.path().string(), kScript, kVaxo}, {},
      std::chrono::seconds(120));
  EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
}

}  // namespace
