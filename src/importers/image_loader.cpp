#include "importers/image_loader.hpp"

#include <fmt/format.h>

#include <climits>
#include <exception>
#include <string>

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

}  // namespace

std::shared_ptr<const Image> decodeImage(std::string_view bytes, std::string_view name) {
  if (bytes.size() > static_cast<std::size_t>(INT_MAX)) return empty(name, "file too large");
  const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
  const int length = static_cast<int>(bytes.size());
  int width = 0;
  int height = 0;
  int channels = 0;
  if (stbi_info_from_memory(data, length, &width, &height, &channels) == 0) {
    return empty(name, stbi_failure_reason() != nullptr ? stbi_failure_reason() : "unknown format");
  }
  if (width <= 0 || height <= 0 || static_cast<std::uint32_t>(width) > kMaxImageSide ||
      static_cast<std::uint32_t>(height) > kMaxImageSide) {
    return empty(name, fmt::format("{} x {} pixels exceeds {} on a side", width, height, kMaxImageSide));
  }
  const StbPixels rgba(stbi_load_from_memory(data, length, &width, &height, &channels, 4));
  if (rgba.pixels == nullptr) {
    return empty(name, stbi_failure_reason() != nullptr ? stbi_failure_reason() : "undecodable");
  }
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
  const std::optional<std::filesystem::path> path = pathOfUrl(url);
  if (!path) return empty(url, "not a file URL");
  std::string bytes;
  try {
    bytes = readFileBytes(*path);
  } catch (const std::exception& e) {
    return empty(url, e.what());
  }
  return decodeImage(bytes, url);
}

}  // namespace vaxo::importers
