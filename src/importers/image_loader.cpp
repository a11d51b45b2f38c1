#include "importers/image_loader.hpp"

#include <fmt/format.h>

#include <climits>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include "core/util/report.hpp"
#include "importers/resource_url.hpp"
#include "importers/text_file.hpp"

extern "C" {
#include <stb_image.h>
}

namespace vaxo::importers {

namespace {

std::shared_ptr<const Image> empty(std::string_view name, std::string_view reason) {
  core::util::report::err(fmt::format("[Warning]: image {} not loaded: {}\n", name, reason));
  return std::make_shared<const Image>();
}

struct StbPixels {
  explicit StbPixels(stbi_uc* p) noexcept : pixels(p) {}
  ~StbPixels() { stbi_image_free(pixels); }
  StbPixels(const StbPixels&) = delete;
  StbPixels& operator=(const StbPixels&) = delete;
  stbi_uc* pixels;
};

// stb_image 2.27 builds a JPEG Huffman table from its 16 counts without
// checking that they add up to at most 256 symbols, and writes past the
// table when they do not. Such a table is malformed, so a JPEG holding one
// is refused here, before stb sees it. Rather than follow stb's walk over
// the markers, every FF C4 (a DHT marker; in valid entropy-coded data an FF
// is followed by 00 or a restart marker) anywhere in the file is read as a
// DHT segment and checked, past-the-end bytes reading 0 as they do for stb.
bool jpegHuffmanTablesFit(std::string_view bytes) {
  const auto byte = [&](std::size_t i) -> std::size_t {
    return i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : 0u;
  };
  // stb takes a JPEG for one that starts with FF, any further FF bytes, D8.
  std::size_t at = 0;
  if (byte(0) != 0xFF) return true;
  while (at < bytes.size() && byte(at) == 0xFF) ++at;
  if (at >= bytes.size() || byte(at) != 0xD8) return true;
  for (std::size_t i = at; i + 1 < bytes.size(); ++i) {
    if (byte(i) != 0xFF || byte(i + 1) != 0xC4) continue;
    const std::size_t length = byte(i + 2) << 8 | byte(i + 3);
    std::size_t t = i + 4;
    const std::size_t end = i + 2 + length;
    while (t < end) {
      std::size_t symbols = 0;
      for (std::size_t k = 0; k < 16; ++k) symbols += byte(t + 1 + k);
      if (symbols > 256) return false;
      t += 17 + symbols;
    }
  }
  return true;
}

// stb_image reserves room for a PNG chunk's data from the length the chunk
// declares, before it reads the data: an 84-byte file declaring a chunk of
// a gigabyte made it reserve two. So each chunk's length is checked against
// the bytes the file still holds, from the first chunk to IEND, where stb
// stops reading. A chunk header or checksum cut by the end of the file is
// left to stb, which then fails without reserving anything. Each step moves
// at least 12 bytes on, so the walk ends within size / 12 steps, and no sum
// can pass the file's size.
bool pngChunksFit(std::string_view bytes) {
  constexpr std::string_view kSignature("\x89PNG\r\n\x1a\n", 8);
  constexpr std::size_t kChunkHeader = 8;  // length, type
  constexpr std::size_t kChecksum = 4;
  if (!bytes.starts_with(kSignature)) return true;
  const auto word = [&](std::size_t i) {
    return std::uint32_t{static_cast<unsigned char>(bytes[i])} << 24 |
           std::uint32_t{static_cast<unsigned char>(bytes[i + 1])} << 16 |
           std::uint32_t{static_cast<unsigned char>(bytes[i + 2])} << 8 |
           std::uint32_t{static_cast<unsigned char>(bytes[i + 3])};
  };
  std::size_t at = kSignature.size();
  while (bytes.size() - at >= kChunkHeader) {
    const std::uint32_t length = word(at);
    const std::string_view type = bytes.substr(at + 4, 4);
    at += kChunkHeader;
    if (length > bytes.size() - at) return false;
    if (type == "IEND") return true;
    at += length;
    if (bytes.size() - at < kChecksum) return true;
    at += kChecksum;
  }
  return true;
}

}  // namespace

std::shared_ptr<const Image> decodeImage(std::string_view bytes, std::string_view name, std::uint32_t maxSide) {
  ImageBudget budget;
  return decodeImage(bytes, name, maxSide, budget);
}

std::shared_ptr<const Image> decodeImage(std::string_view bytes, std::string_view name, std::uint32_t maxSide,
                                         ImageBudget& budget) {
  if (bytes.size() > static_cast<std::size_t>(INT_MAX)) return empty(name, "file too large");
  const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
  const int length = static_cast<int>(bytes.size());
  // Before stb reads any of it: its header reader builds the tables too.
  if (!jpegHuffmanTablesFit(bytes)) return empty(name, "a JPEG Huffman table holds more than 256 codes");
  if (!pngChunksFit(bytes)) return empty(name, "a PNG chunk declares more bytes than the file holds");
  int width = 0;
  int height = 0;
  int channels = 0;
  if (stbi_info_from_memory(data, length, &width, &height, &channels) == 0) {
    return empty(name, stbi_failure_reason() != nullptr ? stbi_failure_reason() : "unknown format");
  }
  if (width <= 0 || height <= 0 || static_cast<std::uint32_t>(width) > maxSide ||
      static_cast<std::uint32_t>(height) > maxSide) {
    return empty(name, fmt::format("{} x {} pixels exceeds {} on a side", width, height, maxSide));
  }
  const std::uint64_t pixels = std::uint64_t{static_cast<std::uint32_t>(width)} * static_cast<std::uint32_t>(height);
  if (pixels > budget.perImage()) {
    return empty(name, fmt::format("{} x {} pixels exceeds {} pixels in one image", width, height, budget.perImage()));
  }
  if (pixels > budget.left()) {
    return empty(name, fmt::format("{} x {} pixels would take the model's images past {} pixels", width, height,
                                   budget.total()));
  }
  const StbPixels rgba(stbi_load_from_memory(data, length, &width, &height, &channels, 4));
  if (rgba.pixels == nullptr) {
    return empty(name, stbi_failure_reason() != nullptr ? stbi_failure_reason() : "undecodable");
  }
  budget.charge(pixels);
  auto image = std::make_shared<Image>();
  image->width = static_cast<std::uint32_t>(width);
  image->height = static_cast<std::uint32_t>(height);
  const std::size_t count = std::size_t{image->width} * image->height;
  image->pixelsArgb.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    const stbi_uc* p = rgba.pixels + 4 * i;
    image->pixelsArgb[i] = (std::uint32_t{p[3]} << 24) | (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) |
                           std::uint32_t{p[2]};
  }
  return image;
}

std::shared_ptr<const Image> loadImage(std::string_view url) {
  ImageBudget budget;
  return loadImage(url, budget);
}

std::shared_ptr<const Image> loadImage(std::string_view url, ImageBudget& budget) {
  const std::optional<std::filesystem::path> path = pathOfUrl(url);
  if (!path) return empty(url, "not a file URL");
  std::string bytes;
  try {
    bytes = readFileBytes(*path);
  } catch (const std::exception& e) {
    return empty(url, e.what());
  }
  return decodeImage(bytes, url, kMaxImageSide, budget);
}

}  // namespace vaxo::importers
