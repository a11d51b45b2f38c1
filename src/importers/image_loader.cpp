#include "importers/image_loader.hpp"

#include <fmt/format.h>

#include <cmath>
#include <cstdint>
#include <exception>
#include <new>
#include <string>
#include <string_view>

#include "importers/bmp_reader.hpp"
#include "importers/gif_reader.hpp"
#include "importers/image_header.hpp"
#include "importers/jpeg_reader.hpp"
#include "importers/png_reader.hpp"
#include "util/report.hpp"
#include "util/shown.hpp"

namespace vaxo::importers {

namespace {

std::shared_ptr<const Image> empty(std::string_view name, std::string_view reason) {
  vaxo::util::report::err(fmt::format("[Warning]: image {} not loaded: {}\n", vaxo::util::shown(name), reason));
  return std::make_shared<const Image>();
}

// "8192 x 8192" for a square count, the count itself otherwise.
std::string pixelCount(std::uint64_t pixels) {
  auto side = static_cast<std::uint64_t>(std::sqrt(static_cast<double>(pixels)));
  while (side * side > pixels) --side;
  while ((side + 1) * (side + 1) <= pixels) ++side;
  return side * side == pixels ? fmt::format("{} x {}", side, side) : fmt::format("{}", pixels);
}

// Why an image of this size, whose bytes fall short as `shortfall` says,
// is not decoded; empty when it may be. A header too short or too odd to
// give a size says so first; then the limits, which need no more than the
// size, then the bytes, then what the model's images have left.
std::string refusal(std::uint32_t width, std::uint32_t height, std::string_view shortfall, std::uint32_t maxSide,
                    const ImageBudget& budget) {
  if (width == 0 || height == 0) {
    return shortfall.empty() ? fmt::format("{} x {} pixels: its header declares no pixels", width, height)
                             : std::string(shortfall);
  }
  if (width > maxSide || height > maxSide) {
    return fmt::format("{} x {} pixels: larger than {} pixels a side", width, height, maxSide);
  }
  const std::uint64_t pixels = std::uint64_t{width} * height;
  if (pixels > budget.perImage()) {
    return fmt::format("{} x {} pixels: more than {} pixels", width, height, pixelCount(budget.perImage()));
  }
  if (!shortfall.empty()) return std::string(shortfall);
  if (pixels > budget.left()) return pastModelPixels(width, height, budget);
  return {};
}

// Room for the picture's pixels, or none when memory is short.
std::shared_ptr<Image> withRoomFor(std::uint32_t width, std::uint32_t height) noexcept {
  try {
    auto image = std::make_shared<Image>();
    image->width = width;
    image->height = height;
    image->pixelsArgb.resize(std::size_t{width} * height);
    return image;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// The library reads the header and, for a file of several scans, all of
// them (bounded in number) before room is made for the pixels.
std::shared_ptr<const Image> decodeJpeg(std::string_view bytes, const ImageHeader& header, std::string_view name,
                                        std::uint32_t maxSide, ImageBudget& budget) {
  JpegReader jpeg(bytes, header.jpegFrame);
  if (!jpeg.readHeader()) return empty(name, jpeg.failure());
  // Data too short for the pixels is cut where the file ends inside it,
  // corrupt where a marker the library refuses ends it, and else short of
  // what the header declares.
  std::string_view shortfall;
  if (!jpeg.dataCanHoldPixels(header.imageData)) {
    shortfall = header.reachedEnd && !header.endsWhole ? kCutData
                : header.jpegBadMarker || header.reachedEnd ? kCorruptData
                                                            : kDeclaresMoreThanItHolds;
  }
  const std::string reason = refusal(jpeg.width(), jpeg.height(), shortfall, maxSide, budget);
  if (!reason.empty()) return empty(name, reason);
  if (!jpeg.startDecoding()) return empty(name, jpeg.failure());
  const std::shared_ptr<Image> image = withRoomFor(jpeg.width(), jpeg.height());
  if (image == nullptr) return empty(name, kNoMemory);
  if (!jpeg.decodeInto(image->pixelsArgb.data())) return empty(name, jpeg.failure());
  budget.charge(image->pixelsArgb.size());
  return image;
}

std::shared_ptr<const Image> decodePng(std::string_view bytes, const ImageHeader& header, std::string_view name,
                                       std::uint32_t maxSide, ImageBudget& budget) {
  const std::string reason = refusal(header.width, header.height, header.shortfall, maxSide, budget);
  if (!reason.empty()) return empty(name, reason);
  const std::shared_ptr<Image> image = withRoomFor(header.width, header.height);
  if (image == nullptr) return empty(name, kNoMemory);
  PngReader png(bytes);
  if (!png.decodeInto(image->pixelsArgb.data(), header.width, header.height)) return empty(name, png.failure());
  budget.charge(image->pixelsArgb.size());
  return image;
}

// BMP and GIF by readers that check the size they read against the bytes
// they will decode it from, before room is made for it.
template <typename Reader>
std::shared_ptr<const Image> decodeChecked(Reader& reader, std::string_view name, std::uint32_t maxSide,
                                           ImageBudget& budget) {
  if (!reader.readHeader()) return empty(name, reader.failure());
  const std::string reason = refusal(reader.width(), reader.height(), reader.shortfall(), maxSide, budget);
  if (!reason.empty()) return empty(name, reason);
  const std::shared_ptr<Image> image = withRoomFor(reader.width(), reader.height());
  if (image == nullptr) return empty(name, kNoMemory);
  if (!reader.decodeInto(image->pixelsArgb.data())) return empty(name, reader.failure());
  budget.charge(image->pixelsArgb.size());
  return image;
}

}  // namespace

std::shared_ptr<const Image> decodeImage(std::string_view bytes, std::string_view name, std::uint32_t maxSide) {
  ImageBudget budget;
  return decodeImage(bytes, name, maxSide, budget);
}

std::shared_ptr<const Image> decodeImage(std::string_view bytes, std::string_view name, std::uint32_t maxSide,
                                         ImageBudget& budget) {
  if (bytes.size() > kMaxImageFileBytes) return empty(name, kFileTooLarge);
  const ImageHeader header = readImageHeader(bytes);
  switch (header.format) {
    case ImageFormat::kJpeg:
      return decodeJpeg(bytes, header, name, maxSide, budget);
    case ImageFormat::kPng:
      return decodePng(bytes, header, name, maxSide, budget);
    case ImageFormat::kBmp: {
      BmpReader bmp(bytes);
      return decodeChecked(bmp, name, maxSide, budget);
    }
    case ImageFormat::kGif: {
      GifReader gif(bytes);
      return decodeChecked(gif, name, maxSide, budget);
    }
    case ImageFormat::kUnknown:
      break;
  }
  return empty(name, header.shortfall.empty() ? std::string_view("unknown image type") : header.shortfall);
}

std::shared_ptr<const Image> notLoaded(std::string_view name, std::string_view reason) { return empty(name, reason); }

std::string pastModelPixels(std::uint32_t width, std::uint32_t height, const ImageBudget& budget) {
  return fmt::format("{} x {} pixels would take the model's images past {} pixels", width, height, budget.total());
}

}  // namespace vaxo::importers
