// Images decoded by our loader against Pillow: every ARGB word of the PNG,
// BMP and GIF files it wrote, and of the JPEG files as it decodes them; and
// the cases that give the empty image.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "captured_reports.hpp"
#include "importers/image_loader.hpp"
#include "importers/model_images.hpp"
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
  EXPECT_EQ(files, 7);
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

// A PNG chunk that declares more bytes than the file still holds is never
// given room by its length (the file of the first case made a decoder
// reserve 2 GB): in a file that ends with IEND it is corrupt, refused
// before decoding; in another the file was cut, and the decoder reads what
// there is (the first file's data is corrupt before its end). Chunks that
// fit load as before, also with the last checksum cut or bytes after IEND.
TEST(ImageLoaderTest, APngChunkLongerThanTheFileIsRefusedBeforeDecoding) {
  vaxo::testing::TempDirectory dir;
  const auto made = vaxo::testing::runProcess(
      {"/usr/bin/python3", std::string(VAXO_IMPORTERS_TESTS) + "/make_images.py", dir.path().string()});
  ASSERT_EQ(made.exitCode, 0) << made.err;
  std::ifstream in(dir.file("rgba.png"), std::ios::binary);
  const std::string rgba((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t idat = rgba.find("IDAT");
  ASSERT_NE(idat, std::string::npos);
  ASSERT_TRUE(rgba.ends_with(std::string("IEND\xAE\x42\x60\x82", 8)));
  const auto withIdatLength = [&](std::uint32_t length) {
    const char word[4] = {static_cast<char>(length >> 24), static_cast<char>(length >> 16),
                          static_cast<char>(length >> 8), static_cast<char>(length)};
    return rgba.substr(0, idat - 4) + std::string(word, 4) + rgba.substr(idat);
  };
  // The bytes after the image data's length and type.
  const auto left = static_cast<std::uint32_t>(rgba.size() - idat - 4);
  constexpr char kIssued[] =
      "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x03\0\0\0\x02\x08\x06\0\0\0\x9dt2\x1a\0\0\0\x1fIDATx\rN\x9cP\nG"
      "\x89\x1a\n\0\0\0\rI\x0c\xc0 \x0c\xc0ND\xaa" "ByID\x0f\0\0\0\x9dtf\x1aIE)\x1fIDAT";
  const std::string issued(kIssued, sizeof kIssued - 1);
  ASSERT_EQ(issued.size(), 84u);
  struct Case {
    const char* what;
    std::string bytes;
    const char* reason;  // none for a file that loads
  };
  const Case cases[] = {
      {"a chunk of 1229269279 bytes at the end of 84", issued, "its data is corrupt"},
      {"the image data's length near 2^31", withIdatLength(0x7FFFFFF0u), "its data is corrupt"},
      {"the image data's length one past the end", withIdatLength(left + 1), "its data is corrupt"},
      {"the last chunk cut inside its data", rgba.substr(0, idat + 8), "its data is cut short"},
      {"the last checksum cut", rgba.substr(0, rgba.size() - 4), nullptr},
      {"bytes after IEND", rgba + std::string("\0\0\0\xffjunk", 8), nullptr},
      {"a chunk after the image data cut inside its data",
       rgba.substr(0, rgba.size() - 12) + std::string("\0\0\x10\0tEXtcut", 11), nullptr},
      {"the whole file", rgba, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vaxo::testing::CapturedReports reports;
    const auto image = decodeImage(c.bytes, "x.png");
    if (c.reason == nullptr) {
      EXPECT_EQ(image->width, 5u);
      EXPECT_EQ(image->pixelsArgb.size(), 15u);
      EXPECT_EQ(reports.err(), "");
    } else {
      EXPECT_EQ(image->width, 0u);
      EXPECT_TRUE(image->pixelsArgb.empty());
      EXPECT_EQ(reports.err(), std::string("[Warning]: image x.png not loaded: ") + c.reason + "\n");
    }
  }
}

// A compressed stream that goes on after the picture's last row (flushed,
// never ended, then IEND or another chunk, or bytes that do not inflate)
// loads with Pillow's pixels wherever its image data is cut into chunks,
// and so wherever the slices handed to libpng end: once the last row has
// come nothing after it is read. Pillow loads every one of these files.
TEST(ImageLoaderTest, APngWhoseDataGoesOnAfterItsLastRowLoadsWhereverTheDataIsCut) {
  vaxo::testing::TempDirectory dir;
  const auto made = vaxo::testing::runProcess(
      {"/usr/bin/python3", "-c",
       "import sys, struct, zlib\n"
       "sys.path.insert(0, sys.argv[1])\n"
       "import hostile_images as h\n"
       "data = h.stream_going_on()\n"
       "at = data.index(b'IDAT') - 4\n"
       "n = struct.unpack('>I', data[at:at + 4])[0]\n"
       "idat = data[at + 8:at + 8 + n]\n"
       "head = data[:at]\n"
       "tails = [h.png_chunk(b'IEND', b''), h.png_chunk(b'tEXt', b'k\\0v') + h.png_chunk(b'IEND', b''),\n"
       "         h.png_chunk(b'IDAT', b'\\xff' * 40) + h.png_chunk(b'IEND', b''), b'']\n"
       "count = 0\n"
       "for cut in list(range(1, n, 61)) + [n - 4, n - 1, n]:\n"
       "    for t, tail in enumerate(tails):\n"
       "        parts = h.png_chunk(b'IDAT', idat[:cut]) + (h.png_chunk(b'IDAT', idat[cut:]) if cut < n else b'')\n"
       "        open('%s/%d-%d.png' % (sys.argv[2], cut, t), 'wb').write(head + parts + tail)\n"
       "        count += 1\n"
       "print(count, ' '.join('%08x' % p for p in h.pillow_argb(data)))\n",
       VAXO_IMPORTERS_TESTS, dir.path().string()});
  ASSERT_EQ(made.exitCode, 0) << made.err;
  std::istringstream words(made.out);
  std::size_t files = 0;
  words >> files;
  std::vector<std::uint32_t> expected;
  for (std::string word; words >> word;) expected.push_back(static_cast<std::uint32_t>(std::stoul(word, nullptr, 16)));
  ASSERT_EQ(expected.size(), 48u * 48u);
  ASSERT_GT(files, 100u);
  vaxo::testing::CapturedReports reports;
  std::size_t loaded = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    SCOPED_TRACE(entry.path().filename().string());
    const auto image = loadImage(fileUrl(entry.path()));
    EXPECT_EQ(image->pixelsArgb, expected);
    if (image->pixelsArgb == expected) ++loaded;
  }
  EXPECT_EQ(loaded, files);
  EXPECT_EQ(reports.err(), "");
}

// Data at deflate's best compression (zeros by zlib at level 9, about
// 1030 to 1) holds what it declares and loads; the same header over a
// tenth of that data cannot, and is refused before anything is decoded.
TEST(ImageLoaderTest, APngAtDeflatesBestLoadsAndOneDeclaringMoreIsRefused) {
  vaxo::testing::TempDirectory dir;
  const auto made = vaxo::testing::runProcess(
      {"/usr/bin/python3", "-c",
       "import struct, sys, zlib\n"
       "def chunk(t, d):\n"
       "    return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d))\n"
       "w = h = 4096\n"
       "data = zlib.compress(bytes((w + 1) * h), 9)\n"
       "head = b'\\x89PNG\\r\\n\\x1a\\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 0, 0, 0, 0))\n"
       "for name, idat in (('best.png', data), ('short.png', data[:len(data) // 10])):\n"
       "    open(sys.argv[1] + '/' + name, 'wb').write(head + chunk(b'IDAT', idat) + chunk(b'IEND', b''))\n",
       dir.path().string()});
  ASSERT_EQ(made.exitCode, 0) << made.err;
  vaxo::testing::CapturedReports reports;
  const auto best = loadImage(fileUrl(dir.file("best.png")));
  EXPECT_EQ(best->width, 4096u);
  ASSERT_EQ(best->pixelsArgb.size(), 4096u * 4096u);
  EXPECT_EQ(best->pixelsArgb.front(), 0xFF000000u);
  EXPECT_EQ(reports.err(), "");
  const std::string url = fileUrl(dir.file("short.png"));
  EXPECT_EQ(loadImage(url)->width, 0u);
  EXPECT_EQ(reports.err(), "[Warning]: image " + url + " not loaded: its header declares more pixels than its data can hold\n");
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
    ModelImages images(ImageBudget(14, 100));
    EXPECT_EQ(images.load(url)->width, 0u);
    EXPECT_EQ(reports.err(), "[Warning]: image " + url + " not loaded: 5 x 3 pixels: more than 14 pixels\n");
    EXPECT_EQ(images.budget().left(), 100u);
  }
  {
    vaxo::testing::CapturedReports reports;
    ModelImages images(ImageBudget(15, 40));
    EXPECT_EQ(images.load(url)->pixelsArgb.size(), 15u);
    EXPECT_EQ(images.load(url)->pixelsArgb.size(), 15u);
    EXPECT_EQ(reports.err(), "");
    const auto third = images.load(url);
    EXPECT_EQ(third->width, 0u);
    EXPECT_TRUE(third->pixelsArgb.empty());
    EXPECT_EQ(reports.err(),
              "[Warning]: image " + url + " not loaded: 5 x 3 pixels would take the model's images past 40 pixels\n");
    EXPECT_EQ(images.budget().left(), 10u);
  }
  {
    vaxo::testing::CapturedReports reports;
    std::ofstream(dir.file("a.mtl")) << "newmtl a\nmap_Kd rgba.png\nmap_Ks rgba.png\n";
    std::ofstream(dir.file("b.mtl")) << "newmtl b\nmap_Kd rgba.png\n";
    ModelImages images(ImageBudget(15, 30));
    const MtlReader a("a.mtl", fileUrl(dir.file("model.obj")), images);
    const MtlReader b("b.mtl", fileUrl(dir.file("model.obj")), images);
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
