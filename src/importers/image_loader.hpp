#pragma once
// Images of the MTL maps: JPEG decoded by libjpeg-turbo (jpeg_reader.hpp),
// PNG by libpng (png_reader.hpp), GIF (first frame) by giflib
// (gif_reader.hpp), BMP by our own reader (bmp_reader.hpp), to packed ARGB
// words row by row from the top-left, not premultiplied;
// `smooth` and `preserveRatio` stay false. A file that is missing, not a
// regular file, larger than any picture within the limits can be
// (refused from its size, unread), undecodable, larger than kMaxSide pixels
// on a side, or whose image data cannot hold the pixels its header declares
// (image_header.hpp and the readers; all refused before any room is made
// for pixels) gives
// the 0 × 0 image and one warning line through the report sink, its reason
// in the words image_header.hpp lists; loading never fails.
//
// Pixels are bounded as well, from the header too: one image holds at most
// kMaxImagePixels, and the images of one model together at most
// kMaxModelImagePixels, counted by the ImageBudget of the model's images
// (model_images.hpp) for every map that carries them. A small file can name
// a huge picture; refusing it keeps a compiled model from holding gigabytes
// of pixels that nobody shows.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "importers/scene_model.hpp"

namespace vaxo::importers {

inline constexpr std::uint32_t kMaxImageSide = 16384;
inline constexpr std::uint64_t kMaxImagePixels = std::uint64_t{64} << 20;        // 8192 x 8192
inline constexpr std::uint64_t kMaxModelImagePixels = std::uint64_t{256} << 20;  // four of those
// No file of a picture within the limit is larger: nine bytes a pixel hold
// the largest, a PNG of 16-bit RGBA samples stored uncompressed (eight
// bytes a pixel and its framing), with room for its other chunks. A larger
// file is refused from its size, unread.
inline constexpr std::size_t kMaxImageFileBytes = 9 * kMaxImagePixels;
inline constexpr std::string_view kFileTooLarge = "file too large";

// The pixels that the images of one model may still take. An image is
// charged when it is decoded, and again for every further map that carries
// the same pixels; a refused one costs nothing.
class ImageBudget {
 public:
  explicit ImageBudget(std::uint64_t perImage = kMaxImagePixels, std::uint64_t total = kMaxModelImagePixels) noexcept
      : perImage_(perImage), total_(total) {}

  std::uint64_t perImage() const noexcept { return perImage_; }
  std::uint64_t total() const noexcept { return total_; }
  std::uint64_t left() const noexcept { return total_ - used_; }
  void charge(std::uint64_t pixels) noexcept { used_ += pixels; }

 private:
  std::uint64_t perImage_;
  std::uint64_t total_;
  std::uint64_t used_ = 0;
};

// The image of the bytes of one file, charged to the budget when it is
// decoded; without one, to a budget of its own. `name` only labels
// warnings. A smaller `maxSide` bounds the work (the fuzz target's). Files
// are read by ModelImages (model_images.hpp), once per model.
std::shared_ptr<const Image> decodeImage(std::string_view bytes, std::string_view name,
                                         std::uint32_t maxSide = kMaxImageSide);
std::shared_ptr<const Image> decodeImage(std::string_view bytes, std::string_view name, std::uint32_t maxSide,
                                         ImageBudget& budget);

// The 0 x 0 image, its reason told in one warning line naming the image.
std::shared_ptr<const Image> notLoaded(std::string_view name, std::string_view reason);
// The reason an image of that size is not loaded when it would take the
// model's images past what the budget allows in all.
std::string pastModelPixels(std::uint32_t width, std::uint32_t height, const ImageBudget& budget);

}  // namespace vaxo::importers
